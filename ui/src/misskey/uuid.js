/**
 * A random version-4 UUID in lower-case hyphenated form. Built on
 * getRandomValues, which pages have even where crypto.randomUUID is withheld
 * (it needs a secure context, which a custom app scheme may not count as).
 */
export function randomUuid(random = (bytes) => crypto.getRandomValues(bytes)) {
  const bytes = random(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

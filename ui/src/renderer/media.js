/** A server may give an address without its origin ("/files/x.webp"): it means one on the server. */
function onServer(url, origin) {
  if (!origin) return url;
  try {
    return new URL(url, origin).href;
  } catch {
    return url;
  }
}

/** Custom emojis from an "emojis" answer: entries with a name, url or null; addresses resolved against `origin`. */
export function parseEmojis(value, origin = null) {
  if (!Array.isArray(value)) return [];
  return value
    .filter((entry) => entry && typeof entry === 'object' && typeof entry.name === 'string' && entry.name)
    .map((entry) => ({ name: entry.name, url: typeof entry.url === 'string' ? onServer(entry.url, origin) : null }));
}

/** origin: the server's, which addresses without one are resolved against. */
export async function fetchEmojis(api, signal, origin = null) {
  const answer = await api('emojis', {}, signal);
  return parseEmojis(answer?.emojis, origin);
}

export function parseStickers(value) {
  if (!Array.isArray(value)) return [];
  return value
    .filter((entry) => entry && typeof entry === 'object' && typeof entry.key === 'string' && entry.key && entry.file && typeof entry.file === 'object')
    .map((entry) => ({ key: entry.key, file: entry.file }));
}

export function stickerResolver(stickers) {
  const byKey = new Map();
  for (const sticker of stickers ?? []) if (sticker?.file) byKey.set(sticker.key, sticker.file);
  return (key) => byKey.get(key);
}

export function buildEmojiMap(list) {
  return new Map(parseEmojis(list).map((emoji) => [emoji.name, emoji]));
}

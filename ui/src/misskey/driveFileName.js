// Misskey refuses a drive file name of more than 200 characters (UTF-16 units) or one holding
// "/", "\" or "..": such a name is made acceptable before the upload instead of failing it.

export const DRIVE_NAME_LIMIT = 200;
const FALLBACK_STEM = 'image';
// An extension worth keeping when the name is cut: a dot and a few letters or digits.
const EXTENSION = /\.[0-9A-Za-z]{1,16}$/;

/** Cuts text to at most `limit` UTF-16 units without splitting a surrogate pair. */
function cutTo(text, limit) {
  if (text.length <= limit) return text;
  const cut = text.slice(0, limit);
  return /[\uD800-\uDBFF]$/.test(cut) ? cut.slice(0, -1) : cut;
}

/** The name as the server will take it; the same name when it already does. */
export function driveFileName(name) {
  const cleaned = String(name ?? '')
    .replace(/[/\\]/g, '_')
    .replace(/\.{2,}/g, '.')
    .trim();
  const extension = EXTENSION.exec(cleaned)?.[0] ?? '';
  let stem = cleaned.slice(0, cleaned.length - extension.length);
  stem = cutTo(stem, DRIVE_NAME_LIMIT - extension.length)
    .replace(/\.+$/, '')
    .trim();
  return `${stem || FALLBACK_STEM}${extension}`;
}

/** Custom emojis from an "emojis" answer: entries with a name, url or null. */
export function parseEmojis(value) {
  if (!Array.isArray(value)) return [];
  return value
    .filter((entry) => entry && typeof entry === 'object' && typeof entry.name === 'string' && entry.name)
    .map((entry) => ({ name: entry.name, url: typeof entry.url === 'string' ? entry.url : null }));
}

export async function fetchEmojis(api, signal) {
  const answer = await api('emojis', {}, signal);
  return parseEmojis(answer?.emojis);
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

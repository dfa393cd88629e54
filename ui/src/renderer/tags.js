import { safeImageUrl } from './escape.js';

const STICKER_SOURCE = String.raw`\[\[agent_sticker\s+key=([A-Za-z0-9_-]{1,32})\s*\]\]`;
// The description may span lines but ends before the next "[[", so no attempt runs past it.
const DRAW_SOURCE = String.raw`\[\[agent_draw(?:\s+size=(portrait|landscape|square))?\s+tag=((?:(?!\[\[)[\s\S])*?)\]\]`;
const EMOJI_SOURCE = String.raw`:([A-Za-z0-9_]+):`;
const MEDIA_SOURCE = [STICKER_SOURCE, DRAW_SOURCE, EMOJI_SOURCE].join('|');
const PAGE_MEDIA_SOURCE = [STICKER_SOURCE, EMOJI_SOURCE].join('|');
const HEART_RATE = /\[\[heart_rate:\s*(\d+)\s*,\s*(\d+)\s*\]\]/g;

/** The emoji only when it has a picture the renderer may show. */
export function usableEmoji(resolveEmoji, name) {
  const emoji = typeof resolveEmoji === 'function' ? resolveEmoji(name) : undefined;
  return emoji && safeImageUrl(emoji.url) ? emoji : undefined;
}

export function extractHeartRate(text) {
  let range;
  const stripped = text.replace(HEART_RATE, (_, a, b) => {
    const toRate = (digits) => {
      const value = Number(digits);
      return Math.min(300, Number.isFinite(value) && value >= 0 ? value : 0);
    };
    const first = toRate(a);
    const second = toRate(b);
    range = first > second ? { min: second, max: first } : { min: first, max: second };
    return '';
  });
  return { text: stripped.trim(), range };
}

// Every media form holds "[[" or ":"; most lines of a reply hold neither.
const mayHoldMedia = (text) => text.includes(':') || text.includes('[[');

/**
 * Runs over text for the media forms; accept(match) decides whether a match
 * becomes a token. An emoji code that stays text gives its closing colon back,
 * so "a:b:c:" can still yield ":c:".
 */
function scanMedia(text, source, accept) {
  if (!mayHoldMedia(text)) return [{ type: 'text', start: 0, end: text.length }];
  const pattern = new RegExp(source, 'g');
  const tokens = [];
  let textStart = 0;
  let match;
  while ((match = pattern.exec(text))) {
    const token = accept(match);
    if (!token) {
      if (match[0].startsWith(':')) pattern.lastIndex = match.index + match[0].length - 1;
      continue;
    }
    if (match.index > textStart) tokens.push({ type: 'text', start: textStart, end: match.index });
    tokens.push({ ...token, start: match.index, end: match.index + match[0].length });
    textStart = match.index + match[0].length;
  }
  if (textStart < text.length || tokens.length === 0) tokens.push({ type: 'text', start: textStart, end: text.length });
  return tokens;
}

/** Groups: 1 sticker key, 2 draw size, 3 draw tag, 4 emoji name. */
export function tokenizeMedia(text, options = {}) {
  const { role, stickersEnabled, resolveEmoji, drawEnabled, drawIndexOffset = 0 } = options;
  let draws = 0;
  return scanMedia(text, MEDIA_SOURCE, (m) => {
    if (m[1] !== undefined) return stickersEnabled && role === 'assistant' ? { type: 'sticker', key: m[1] } : null;
    if (m[4] !== undefined) return usableEmoji(resolveEmoji, m[4]) ? { type: 'emoji', name: m[4] } : null;
    if (!drawEnabled) return null;
    const token = { type: 'draw', index: drawIndexOffset + draws, size: m[2] ?? 'portrait', tag: m[3].trim() };
    draws += 1;
    return token;
  });
}

/** Cuts a line at stickers and known emoji codes; answers the pieces in order. */
export function splitAtMedia(line, emojiKnown) {
  if (!mayHoldMedia(line)) return line ? [line] : [];
  return scanMedia(line, PAGE_MEDIA_SOURCE, (m) => (m[1] !== undefined || emojiKnown(m[2]) ? { type: 'media' } : null))
    .map((token) => line.slice(token.start, token.end).trim())
    .filter(Boolean);
}

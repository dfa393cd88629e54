// U+0000 marks the renderer's placeholders; escaped text never carries one.
const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;', '\u0000': '\uFFFD' };

export function escapeHtml(text) {
  return String(text ?? '').replace(/[&<>"'\u0000]/g, (c) => HTML_ESCAPES[c]);
}

export function escapeAttr(text) {
  return escapeHtml(text).replace(/`/g, '&#96;');
}

/** Escapes only what a state text needs inside an element. */
export function escapeText(text) {
  return withoutNul(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function unescapeHtml(text) {
  return String(text ?? '')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, '&');
}

export function safeLinkHref(text) {
  const href = unescapeHtml(text).trim();
  return /^(https?|mailto|tel):/i.test(href) ? href : '';
}

export function safeImageUrl(text) {
  const url = String(text ?? '').trim();
  return /^https?:\/\//i.test(url) ? url : '';
}

/** U+0000 marks the renderer's own placeholders, so input never carries it. */
export function withoutNul(text) {
  return String(text ?? '').replace(/\u0000/g, '\uFFFD');
}

export function normalizeBreaks(text) {
  return text.replace(/\r\n?/g, '\n');
}

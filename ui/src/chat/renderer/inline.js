import { escapeAttr, escapeHtml, safeLinkHref, unescapeHtml, withoutNul } from './escape.js';

const MAX_MFM_PASSES = 8;
const MFM_CLASSES = new Set(['x2', 'x3', 'x4', 'blur', 'center', 'flip', 'jelly', 'tada', 'jump', 'bounce', 'spin', 'shake', 'rainbow', 'sparkle']);
// Escaped entities count as one character, so a match never ends inside one.
const ENTITY = '&(?:amp|lt|gt|quot|#39);';
// "<", ">" and quotes were escaped before this runs; addresses stop at them.
const BARE_URL = /(^|[\s(])(https?:\/\/(?:(?!&lt;|&gt;|&quot;)[^\s<\u0000])+)/g;
const URL_TRAILER = /[),，。！？!?]+$/;
const MENTION = /(^|[\s(])(@[A-Za-z0-9_.-]+(?:@[A-Za-z0-9_.-]+)?)/g;
// A hashtag never runs into markup made by the steps before it.
const HASHTAG = new RegExp(String.raw`(^|[\s(])(#(?:${ENTITY}|[^\s#.,!?，。！？、<&\u0000])+)`, 'g');
const EMOJI_TEXT = /:[A-Za-z0-9_+-]{2,}:/g;
const MFM = /\$\[([A-Za-z0-9_]+)(?:\.([^\s\]]*))?\s+([^[\]]*)\]/g;

function setAside(pieces, html) {
  pieces.push(html);
  return `\u0000${pieces.length - 1}\u0000`;
}

function restore(text, pieces) {
  return text.replace(/\u0000(\d+)\u0000/g, (_, n) => restore(pieces[Number(n)] ?? '', pieces));
}

function link(href, content) {
  return `<a class="msk-link" href="${escapeAttr(href)}" target="_blank" rel="noopener noreferrer">${content}</a>`;
}

function mfmColour(args) {
  const value = String(args ?? '').replace(/^color=/, '').trim();
  if (/^#?[0-9a-fA-F]{3,8}$/.test(value)) return `#${value.replace(/^#/, '')}`;
  if (/^[A-Za-z]+$/.test(value)) return value;
  return null;
}

export function applyMfm(text) {
  let current = text;
  for (let pass = 0; pass < MAX_MFM_PASSES; pass += 1) {
    const next = current.replace(MFM, (_, rawName, args, content) => {
      const name = rawName.toLowerCase();
      if (name === 'fg' || name === 'bg') {
        const colour = mfmColour(args);
        if (!colour) return content;
        const property = name === 'fg' ? 'color' : 'background-color';
        return `<span class="mfm mfm-${name}" style="${escapeAttr(`${property}:${colour}`)}">${content}</span>`;
      }
      return MFM_CLASSES.has(name) ? `<span class="mfm mfm-${name}">${content}</span>` : content;
    });
    if (next === current) break;
    current = next;
  }
  return current;
}

function emphasis(text) {
  return text
    .replace(/\*\*([^\n*]+)\*\*/g, '<strong>$1</strong>')
    .replace(/__([^\n_]+)__/g, '<strong>$1</strong>')
    .replace(/~~([^\n~]+)~~/g, '<s>$1</s>')
    .replace(/(^|[^*])\*([^\n*]+)\*/g, '$1<em>$2</em>')
    .replace(/(^|[^_])_([^\n_]+)_/g, '$1<em>$2</em>');
}

/** Steps after the links, on text that is already escaped. */
function decorate(text) {
  return applyMfm(emphasis(text))
    .replace(MENTION, '$1<span class="mfm-mention">$2</span>')
    .replace(HASHTAG, '$1<span class="mfm-hashtag">$2</span>')
    .replace(EMOJI_TEXT, '<span class="mfm-emoji">$&</span>');
}

export function renderInline(text) {
  const pieces = [];
  let html = escapeHtml(withoutNul(text));
  html = html.replace(/`([^`\n]+)`/g, (_, code) => setAside(pieces, `<code>${code}</code>`));
  html = html.replace(/\[([^\]\n]*)\]\(([^)\s]+)\)/g, (_, label, address) => {
    if (!safeLinkHref(address)) return label;
    // The label keeps its set-aside code; a bare address inside it is not linked again.
    return setAside(pieces, link(unescapeHtml(address), decorate(label)));
  });
  html = html.replace(BARE_URL, (_, lead, address) => {
    const trailer = URL_TRAILER.exec(address)?.[0] ?? '';
    const bare = address.slice(0, address.length - trailer.length);
    return `${lead}${setAside(pieces, link(unescapeHtml(bare), bare))}${trailer}`;
  });
  return restore(decorate(html), pieces);
}

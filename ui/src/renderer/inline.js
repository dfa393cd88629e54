import { BARE_ADDRESS, addressLength } from './bareAddress.js';
import { escapeAttr, escapeHtml, safeLinkHref, unescapeHtml } from './escape.js';

const MAX_MFM_PASSES = 8;
const MFM_CLASSES = new Set(['x2', 'x3', 'x4', 'blur', 'center', 'flip', 'jelly', 'tada', 'jump', 'bounce', 'spin', 'shake', 'rainbow', 'sparkle']);
// Escaped entities count as one character, so a match never ends inside one.
const ENTITY = '&(?:amp|lt|gt|quot|#39);';
// Every pattern stops at its next opener or the line end, so no attempt runs over the whole text.
// A link's address never takes in a set-aside piece.
const LINK = /\[([^[\]\n]*)\]\(([^)\s[\u0000]+)\)/g;
const MENTION = /(^|[\s(])(@[A-Za-z0-9_.-]+(?:@[A-Za-z0-9_.-]+)?)/g;
// A hashtag never runs into markup made by the steps before it.
const HASHTAG = new RegExp(String.raw`(^|[\s(])(#(?:${ENTITY}|[^\s#.,!?，。！？、<&\u0000])+)`, 'g');
const EMOJI_TEXT = /:[A-Za-z0-9_+-]{2,}:/g;
const MFM = /\$\[([A-Za-z0-9_]+)(?:\.([^\s[\]]*))?\s+([^[\]]*)\]/g;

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
  const value = String(args ?? '')
    .replace(/^color=/, '')
    .trim();
  if (/^#?[0-9a-fA-F]{3,8}$/.test(value)) return `#${value.replace(/^#/, '')}`;
  if (/^[A-Za-z]+$/.test(value)) return value;
  return null;
}

function applyMfm(text) {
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

// Each step as [a text every match holds, the pattern, its replacement]: most lines of a reply hold
// none of these texts, and a look for one costs far less than a pass of the pattern.
const EMPHASIS = [
  ['**', /\*\*([^\n*]+)\*\*/g, '<strong>$1</strong>'],
  ['__', /__([^\n_]+)__/g, '<strong>$1</strong>'],
  ['~~', /~~([^\n~]+)~~/g, '<s>$1</s>'],
  ['*', /(^|[^*])\*([^\n*]+)\*/g, '$1<em>$2</em>'],
  ['_', /(^|[^_])_([^\n_]+)_/g, '$1<em>$2</em>'],
];
const MARKERS = [
  ['@', MENTION, '$1<span class="mfm-mention">$2</span>'],
  ['#', HASHTAG, '$1<span class="mfm-hashtag">$2</span>'],
  [':', EMOJI_TEXT, '<span class="mfm-emoji">$&</span>'],
];

function replaceSteps(text, steps) {
  let out = text;
  for (const [needle, pattern, replacement] of steps) if (out.includes(needle)) out = out.replace(pattern, replacement);
  return out;
}

/** Steps after the links, on text that is already escaped. */
function decorate(text) {
  const emphasised = replaceSteps(text, EMPHASIS);
  return replaceSteps(emphasised.includes('$[') ? applyMfm(emphasised) : emphasised, MARKERS);
}

/** Links each bare address; what follows its end is scanned again, so "(a)(b)" links both. */
function linkBareAddresses(html, pieces) {
  let out = '';
  let from = 0;
  BARE_ADDRESS.lastIndex = 0;
  let match;
  while ((match = BARE_ADDRESS.exec(html))) {
    const [, lead, candidate] = match;
    const start = match.index + lead.length;
    const address = candidate.slice(0, addressLength(candidate));
    if (!/^https?:\/\/./.test(address)) {
      BARE_ADDRESS.lastIndex = start + 1;
      continue;
    }
    out += html.slice(from, start) + setAside(pieces, link(unescapeHtml(address), address));
    from = start + address.length;
    BARE_ADDRESS.lastIndex = from;
  }
  return out + html.slice(from);
}

export function renderInline(text) {
  const pieces = [];
  // Escaping takes out U+0000 too, so no marker comes from the text.
  let html = escapeHtml(text);
  if (html.includes('`')) html = html.replace(/`([^`\n]+)`/g, (_, code) => setAside(pieces, `<code>${code}</code>`));
  if (html.includes('](')) {
    html = html.replace(LINK, (_, label, address) => {
      if (!safeLinkHref(address)) return label;
      // The label keeps its set-aside code; a bare address inside it is not linked again.
      return setAside(pieces, link(unescapeHtml(address), decorate(label)));
    });
  }
  if (html.includes('://')) html = linkBareAddresses(html, pieces);
  const decorated = decorate(html);
  return pieces.length ? restore(decorated, pieces) : decorated;
}

import { normalizeBreaks } from './escape.js';
import { fenceEnd, fenceOf, isBlank, isListItem, isQuote, isRule, listEnd, mayOpenBlock, startsTable, tableEnd } from './markdown.js';
import { splitAtMedia } from './tags.js';

const PAGE_MAX_CHARS = 72;

const VOID_ELEMENTS = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
const TAG = /<!--[\s\S]*?(?:-->|$)|<\/([A-Za-z][A-Za-z0-9_:-]*)\s*>|<([A-Za-z][A-Za-z0-9_:-]*)(?:\s[^<>]*)?>/g;
const TERMINATORS = '。！？!?；;…';
// A run of terminators alone (say, a reply that opens with "……") is a sentence too.
const SENTENCE = new RegExp(`[^${TERMINATORS}]+[${TERMINATORS}]*|[${TERMINATORS}]+`, 'g');
const UNSPLITTABLE = /[`*_~[\]<>]|https?:\/\//i;

/**
 * The tags of one text, looked for from a position on. A search that found its tag at q (or none)
 * answers every later search from a position up to q too, so a reply of many lines with a "<"
 * that opens no tag is searched once, not once per line.
 */
class TagSearch {
  constructor(text) {
    this.text = text;
    this.pattern = new RegExp(TAG.source, 'g');
    this.from = -1;
    this.match = null;
  }

  /** The first tag that starts at or after position. */
  at(position) {
    const known = this.from >= 0 && position >= this.from && (this.match === null || position <= this.match.index);
    if (!known) {
      this.pattern.lastIndex = position;
      this.from = position;
      this.match = this.pattern.exec(this.text);
    }
    return this.match;
  }
}

/**
 * End (exclusive) of the block that starts at line i and runs while its lines
 * leave an HTML element or comment open. Tags are read lazily from line i on
 * (offsets[i] is where line i starts in the text): a tag counts once the block
 * reaches its end, an unclosed comment keeps the block open.
 */
function openTagsEnd(tags, offsets, lines, i) {
  if (!lines[i].includes('<')) return i + 1;
  const open = [];
  let match = tags.at(offsets[i]);
  for (let j = i; j < lines.length; j += 1) {
    const blockEnd = offsets[j] + lines[j].length;
    let commentOpen = false;
    while (match && match.index < blockEnd) {
      const [whole, closing, opening] = match;
      if (whole.startsWith('<!--')) {
        if (!whole.endsWith('-->') || match.index + whole.length > blockEnd) {
          commentOpen = true;
          break;
        }
      } else if (match.index + whole.length > blockEnd) {
        break;
      } else if (closing) {
        const index = open.lastIndexOf(closing.toLowerCase());
        if (index >= 0) open.length = index;
      } else if (!whole.endsWith('/>') && !VOID_ELEMENTS.has(opening.toLowerCase())) {
        open.push(opening.toLowerCase());
      }
      match = tags.at(match.index + whole.length);
    }
    if (!commentOpen && open.length === 0) return j + 1;
  }
  return lines.length;
}

/** Cuts at most max code units, never between the halves of a surrogate pair. */
function headLength(text, max) {
  const code = text.charCodeAt(max - 1);
  return code >= 0xd800 && code <= 0xdbff ? max - 1 : max;
}

/** Adds the pages of one piece of a line, cut at sentence ends, to pages. */
function addSentencePages(pages, piece) {
  const text = piece.trim();
  if (text.length <= PAGE_MAX_CHARS || UNSPLITTABLE.test(text)) {
    pages.push(text);
    return;
  }
  let current = '';
  for (const raw of text.match(SENTENCE) ?? []) {
    let sentence = raw.trim();
    if (!sentence) continue;
    if (sentence.length > PAGE_MAX_CHARS) {
      if (current) pages.push(current);
      current = '';
      while (sentence.length > PAGE_MAX_CHARS) {
        const cut = headLength(sentence, PAGE_MAX_CHARS);
        pages.push(sentence.slice(0, cut));
        sentence = sentence.slice(cut);
      }
    }
    if (current && current.length + sentence.length > PAGE_MAX_CHARS) {
      pages.push(current);
      current = '';
    }
    current += sentence;
  }
  if (current) pages.push(current);
}

function drawTagEnd(lines, i) {
  const line = lines[i];
  if (!line.includes('[[agent_draw') || line.indexOf(']]', line.indexOf('[[agent_draw')) >= 0) return -1;
  let j = i + 1;
  while (j < lines.length && !lines[j].includes(']]')) j += 1;
  return Math.min(j + 1, lines.length);
}

/** What line i starts: the first rule of the page split that applies. */
function pageBlockAt(lines, i) {
  const line = lines[i];
  const opens = mayOpenBlock(line);
  if (opens && (isBlank(line) || isRule(line))) return 'skip';
  if (opens && fenceOf(line)) return 'fence';
  if (drawTagEnd(lines, i) >= 0) return 'draw';
  if (startsTable(lines, i)) return 'table';
  if (opens && isListItem(line)) return 'list';
  if (opens && isQuote(line)) return 'quote';
  return 'line';
}

/** Splits an assistant reply into the pages the chat view plays one by one. */
export function splitReplyPages(text, emojiKnown = () => false) {
  const normalized = normalizeBreaks(text);
  const lines = normalized.split('\n');
  const offsets = [];
  let offset = 0;
  for (const line of lines) {
    offsets.push(offset);
    offset += line.length + 1;
  }
  const tags = new TagSearch(normalized);
  const pages = [];
  // Lines from..to-1 as they stand in the text.
  const block = (from, to) => {
    const page = normalized.slice(offsets[from], to < lines.length ? offsets[to] - 1 : normalized.length).trim();
    if (page) pages.push(page);
    return to;
  };
  let i = 0;
  while (i < lines.length) {
    const kind = pageBlockAt(lines, i);
    if (kind === 'skip') {
      i += 1;
    } else if (kind === 'fence') {
      i = block(i, fenceEnd(lines, i));
    } else if (kind === 'draw') {
      i = block(i, drawTagEnd(lines, i));
    } else if (kind === 'table') {
      i = block(i, tableEnd(lines, i));
    } else if (kind === 'list') {
      i = block(i, listEnd(lines, i));
    } else if (kind === 'quote') {
      let j = i;
      while (j < lines.length && isQuote(lines[j])) j += 1;
      i = block(i, j);
    } else {
      const j = openTagsEnd(tags, offsets, lines, i);
      if (j - i > 1) {
        i = block(i, j);
      } else {
        for (const piece of splitAtMedia(lines[i].trim(), emojiKnown)) addSentencePages(pages, piece);
        i = j;
      }
    }
  }
  if (!pages.length && text.trim()) pages.push(text.trim());
  return pages;
}

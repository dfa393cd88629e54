import { escapeHtml, normalizeBreaks, withoutNul } from './escape.js';
import { renderInline } from './inline.js';

// Deeper quotes render as text: a reply of many ">" cannot exhaust the stack.
const MAX_QUOTE_DEPTH = 8;

const FENCE_OPEN = /^\s*(`{3,}|~{3,})(.*)$/;
// No two white-space runs touch, so a long line of spaces is read once.
const TABLE_SEPARATOR = /^\s*(?:\|\s*)?:?-{3,}:?\s*(?:\|\s*:?-{3,}:?\s*)+(?:\|\s*)?$/;
const RULE = /^ {0,3}(?:-{3,}|_{3,}|\*{3,})\s*$/;
const HEADING = /^ {0,3}(#{1,6})\s+(.*)$/;
const QUOTE = /^\s*>/;
const LIST_ITEM = /^\s*([-+*]|\d+[.)])\s+(.*)$/;
const CONTINUATION = /^\s{2,}\S/;
const BR_ELEMENT = /<br\s*\/?\s*>/gi;
// What every blank line and every line that opens a block other than a table starts with.
const BLOCK_OPENER = /^\s*(?:[`~\-_*#>+\d]|$)/;

export const isBlank = (line) => /^\s*$/.test(line);
export const isRule = (line) => RULE.test(line);
export const isListItem = (line) => LIST_ITEM.test(line);
const isContinuation = (line) => CONTINUATION.test(line);
export const isQuote = (line) => QUOTE.test(line);
export const fenceOf = (line) => FENCE_OPEN.exec(line);
/** False for a line that can only be part of a paragraph (or the first line of a table). */
export const mayOpenBlock = (line) => BLOCK_OPENER.test(line);

function closesFence(line, fence) {
  const match = /^\s*(`+|~+)\s*$/.exec(line);
  return Boolean(match) && match[1][0] === fence[1][0] && match[1].length >= fence[1].length;
}

export function startsTable(lines, i) {
  return lines[i].includes('|') && i + 1 < lines.length && TABLE_SEPARATOR.test(lines[i + 1]);
}

/** Index after the fenced block opened at i (its closing line included). */
export function fenceEnd(lines, i) {
  const fence = fenceOf(lines[i]);
  let j = i + 1;
  while (j < lines.length && !closesFence(lines[j], fence)) j += 1;
  return Math.min(j + 1, lines.length);
}

export function tableEnd(lines, i) {
  let j = i + 2;
  while (j < lines.length && !isBlank(lines[j]) && lines[j].includes('|')) j += 1;
  return j;
}

export function listEnd(lines, i) {
  let j = i + 1;
  while (j < lines.length && !isBlank(lines[j]) && (isListItem(lines[j]) || isContinuation(lines[j]))) j += 1;
  return j;
}

function splitLines(text) {
  const written = normalizeBreaks(text).split('\n');
  // Only a <br> element written in the text adds lines.
  if (!text.includes('<')) return written;
  const lines = [];
  let fence = null;
  for (const line of written) {
    if (fence) {
      if (closesFence(line, fence)) fence = null;
      lines.push(line);
    } else if ((fence = fenceOf(line))) {
      lines.push(line);
    } else if (line.includes('<')) {
      lines.push(...line.replace(BR_ELEMENT, '\n').split('\n'));
    } else {
      lines.push(line);
    }
  }
  return lines;
}

/** One table row; the outer "|" of a line are no cells. */
function tableRow(line, tag) {
  const cells = line.trim().split('|');
  const from = cells.length && isBlank(cells[0]) ? 1 : 0;
  const to = cells.length > from && isBlank(cells[cells.length - 1]) ? cells.length - 1 : cells.length;
  let html = '<tr>';
  for (let i = from; i < to; i += 1) html += `<${tag}>${renderInline(cells[i].trim())}</${tag}>`;
  return `${html}</tr>`;
}

// Rows are added one by one: a long table is thousands of short strings.
function renderTable(lines) {
  let body = '';
  for (let i = 2; i < lines.length; i += 1) body += tableRow(lines[i], 'td');
  return `<div class="message-table-wrap"><table><thead>${tableRow(lines[0], 'th')}</thead><tbody>${body}</tbody></table></div>`;
}

// The first line is an item; a line that is none continues the item before it.
function renderList(lines) {
  const tag = /\d/.test(LIST_ITEM.exec(lines[0])[1]) ? 'ol' : 'ul';
  let items = '';
  let item = null;
  for (const line of lines) {
    const marker = LIST_ITEM.exec(line);
    if (!marker) {
      item += `<br>${renderInline(line.trimStart())}`;
      continue;
    }
    if (item !== null) items += `<li>${item}</li>`;
    item = renderInline(marker[2]);
  }
  return `<${tag}>${items}<li>${item}</li></${tag}>`;
}

/** The kind of block that line i opens: the first rule that applies. */
function blockAt(lines, i, quotes) {
  const line = lines[i];
  if (!mayOpenBlock(line)) return startsTable(lines, i) ? 'table' : 'paragraph';
  if (isBlank(line)) return 'blank';
  if (fenceOf(line)) return 'fence';
  if (startsTable(lines, i)) return 'table';
  if (isRule(line)) return 'rule';
  if (HEADING.test(line)) return 'heading';
  if (quotes && isQuote(line)) return 'quote';
  if (isListItem(line)) return 'list';
  return 'paragraph';
}

function renderFence(lines) {
  const fence = fenceOf(lines[0]);
  const closed = lines.length > 1 && closesFence(lines[lines.length - 1], fence);
  const body = lines.slice(1, closed ? -1 : lines.length);
  const word = fence[2].trim().split(/\s+/)[0];
  const language = /^[A-Za-z0-9_-]+$/.test(word) ? ` class="language-${word}"` : '';
  return `<pre><code${language}>${body.map(escapeHtml).join('\n')}</code></pre>`;
}

function renderHeading(line) {
  const [, marks, title] = HEADING.exec(line);
  const level = Math.min(6, marks.length + 2);
  return `<h${level}>${renderInline(title.trim())}</h${level}>`;
}

function renderQuote(lines, depth) {
  const inner = lines.map((l) => l.replace(/^\s*>\s?/, ''));
  return `<blockquote>${renderMarkdown(inner.join('\n'), depth + 1)}</blockquote>`;
}

/** Lines from..to-1 as one paragraph. */
function renderParagraph(lines, from, to) {
  let html = renderInline(lines[from]);
  for (let i = from + 1; i < to; i += 1) html += `<br>${renderInline(lines[i])}`;
  return `<p>${html}</p>`;
}

export function renderMarkdown(text, depth = 0) {
  const lines = splitLines(withoutNul(text));
  const quotes = depth < MAX_QUOTE_DEPTH;
  let html = '';
  let i = 0;
  while (i < lines.length) {
    const kind = blockAt(lines, i, quotes);
    let end = i + 1;
    if (kind === 'fence') {
      end = fenceEnd(lines, i);
      html += renderFence(lines.slice(i, end));
    } else if (kind === 'table') {
      end = tableEnd(lines, i);
      html += renderTable(lines.slice(i, end));
    } else if (kind === 'rule') {
      html += '<hr>';
    } else if (kind === 'heading') {
      html += renderHeading(lines[i]);
    } else if (kind === 'quote') {
      while (end < lines.length && isQuote(lines[end])) end += 1;
      html += renderQuote(lines.slice(i, end), depth);
    } else if (kind === 'list') {
      end = listEnd(lines, i);
      html += renderList(lines.slice(i, end));
    } else if (kind === 'paragraph') {
      while (end < lines.length && blockAt(lines, end, quotes) === 'paragraph') end += 1;
      html += renderParagraph(lines, i, end);
    }
    i = end;
  }
  return html;
}

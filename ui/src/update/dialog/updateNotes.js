// The small markup of release notes: headings (#, ##, ###), bulleted lists
// (- or *), paragraphs, **strong** and `code`. The notes come from the update
// service, so they are parsed into blocks of plain text runs and never handed
// to an HTML parser: the dialog builds its nodes from the blocks, and the
// HTML text form escapes every character that HTML would read.

const HEADING = /^(#{1,3})[ \t]+(.+)$/;
const LIST_ITEM = /^[-*][ \t]+(.+)$/;
// Leftmost first; a strong text may hold code, a code text is taken literally.
const INLINE = /\*\*([^*\n]+)\*\*|`([^`\n]+)`/g;
const CODE = /`([^`\n]+)`/g;

// Inline runs: plain strings, or {tag: 'strong' | 'code', children}.
function splitRuns(text, pattern, runOf) {
  const runs = [];
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    if (match.index > last) runs.push(text.slice(last, match.index));
    runs.push(runOf(match));
    last = match.index + match[0].length;
  }
  if (last < text.length) runs.push(text.slice(last));
  return runs;
}

const code = (text) => ({ tag: 'code', children: [text] });
const codeRuns = (text) => splitRuns(text, CODE, (match) => code(match[1]));
const inline = (text) => splitRuns(text, INLINE, (match) => (match[1] !== undefined ? { tag: 'strong', children: codeRuns(match[1]) } : code(match[2])));

/**
 * Blocks: {type: 'heading', level (3-5), runs}, {type: 'list', items: [runs]},
 * {type: 'paragraph', lines: [runs]}.
 */
export function parseUpdateNotes(text) {
  const blocks = [];
  let paragraph = null;
  let list = null;
  const endParagraph = () => (paragraph = null);
  const endList = () => (list = null);
  for (const raw of String(text ?? '').split(/\r\n|\r|\n/)) {
    const line = raw.trim();
    const heading = HEADING.exec(line);
    const item = LIST_ITEM.exec(line);
    if (line === '') {
      endParagraph();
      endList();
    } else if (heading) {
      endParagraph();
      endList();
      blocks.push({ type: 'heading', level: heading[1].length + 2, runs: inline(heading[2]) });
    } else if (item) {
      endParagraph();
      if (!list) blocks.push((list = { type: 'list', items: [] }));
      list.items.push(inline(item[1]));
    } else {
      endList();
      if (!paragraph) blocks.push((paragraph = { type: 'paragraph', lines: [] }));
      paragraph.lines.push(inline(line));
    }
  }
  return blocks;
}

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const escapeHtml = (text) => text.replace(/[&<>"']/g, (ch) => ENTITIES[ch]);

const runsHtml = (runs) => runs.map((run) => (typeof run === 'string' ? escapeHtml(run) : `<${run.tag}>${runsHtml(run.children)}</${run.tag}>`)).join('');

function blockHtml(block) {
  if (block.type === 'heading') return `<h${block.level}>${runsHtml(block.runs)}</h${block.level}>`;
  if (block.type === 'list') return `<ul>${block.items.map((item) => `<li>${runsHtml(item)}</li>`).join('')}</ul>`;
  return `<p>${block.lines.map(runsHtml).join('<br>')}</p>`;
}

/** The notes as HTML text, every character of the notes escaped. */
export function renderUpdateNotes(text) {
  return parseUpdateNotes(text).map(blockHtml).join('');
}

function appendRuns(parent, runs, doc) {
  for (const run of runs) {
    if (typeof run === 'string') {
      parent.append(doc.createTextNode(run));
    } else {
      const element = doc.createElement(run.tag);
      appendRuns(element, run.children, doc);
      parent.append(element);
    }
  }
}

function blockNode(block, doc) {
  if (block.type === 'heading') {
    const heading = doc.createElement(`h${block.level}`);
    appendRuns(heading, block.runs, doc);
    return heading;
  }
  if (block.type === 'list') {
    const list = doc.createElement('ul');
    for (const item of block.items) {
      const li = doc.createElement('li');
      appendRuns(li, item, doc);
      list.append(li);
    }
    return list;
  }
  const paragraph = doc.createElement('p');
  block.lines.forEach((line, index) => {
    if (index > 0) paragraph.append(doc.createElement('br'));
    appendRuns(paragraph, line, doc);
  });
  return paragraph;
}

/** Appends the blocks' elements to container; text only ever goes in as text nodes. */
export function appendUpdateNotes(container, blocks, doc = container.ownerDocument) {
  for (const block of blocks) container.append(blockNode(block, doc));
}

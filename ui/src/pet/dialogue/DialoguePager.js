// Cuts a line into the short pages of the speech bubble.

const DEFAULT_MAX_CHARS = 18;
const DEFAULT_MAX_PAGES = 3;
const PUNCTUATION = new Set(['，', '。', '？', '！', '、', '；', '：', '…', '～', '·', '?', '!', ',', ';', ':', '.']);
const WORD_CHAR = /^[A-Za-z0-9]$/;

// An absent (or non-numeric) limit takes the default; a given one is at least 1.
const pageLimit = (value, fallback) => (Number.isFinite(value) ? Math.max(1, value) : fallback);

// Punctuation marks stand alone, runs of ASCII letters and digits stay whole, everything else is one
// character each (a surrogate pair stays together and counts as two).
function tokenizeDialogue(text) {
  const tokens = [];
  let word = '';
  for (const ch of text) {
    if (WORD_CHAR.test(ch)) {
      word += ch;
      continue;
    }
    if (word) tokens.push({ text: word, punctuation: false });
    word = '';
    tokens.push({ text: ch, punctuation: PUNCTUATION.has(ch) });
  }
  if (word) tokens.push({ text: word, punctuation: false });
  return tokens;
}

// Fills each page up to the limit and ends it after its last punctuation mark where it has one.
function greedyPages(tokens, limit) {
  const pages = [];
  let start = 0;
  while (start < tokens.length) {
    let length = 0;
    let next = start;
    let afterMark = -1;
    while (next < tokens.length && length + tokens[next].text.length <= limit) {
      length += tokens[next].text.length;
      if (tokens[next].punctuation) afterMark = next + 1;
      next++;
    }
    let end = next;
    if (next < tokens.length) {
      if (afterMark > start) end = afterMark;
      // A mark that only just missed the page closes it rather than opening the next one.
      else if (tokens[next].punctuation && length + tokens[next].text.length <= limit + 2) end = next + 1;
    }
    if (end === start) end = start + 1;
    const page = tokens
      .slice(start, end)
      .map((t) => t.text)
      .join('')
      .trim();
    if (page) pages.push(page);
    start = end;
  }
  return pages.length > 0 ? pages : [''];
}

// Spreads the text evenly over at most maxPages pages; pages may exceed the usual limit.
function balancedPages(text, maxPages) {
  const tokens = tokenizeDialogue(text);
  const total = tokens.reduce((sum, t) => sum + t.text.length, 0);
  const pages = greedyPages(tokens, Math.max(1, Math.ceil(total / maxPages)));
  while (pages.length > maxPages) {
    const last = pages.pop();
    pages[pages.length - 1] += last;
  }
  return pages;
}

export class DialoguePager {
  // A backslash in the text is an explicit page break.
  paginate(text, maxChars, maxPages) {
    const limit = pageLimit(maxChars, DEFAULT_MAX_CHARS);
    const most = pageLimit(maxPages, DEFAULT_MAX_PAGES);
    const source = typeof text === 'string' ? text : '';
    let pages;
    if (source.trim() === '') {
      pages = [''];
    } else {
      const pieces = source
        .split('\\')
        .map((p) => p.trim())
        .filter((p) => p !== '');
      if (pieces.length > 1) {
        pages = pieces.length <= most ? pieces : balancedPages(pieces.join(''), most);
      } else {
        pages = greedyPages(tokenizeDialogue(source), limit);
        if (pages.length > most) pages = balancedPages(source, most);
      }
    }
    return pages.map((page, index) => ({ index, text: page }));
  }
}

// Where a bare web address in escaped text ends, as common linkifiers judge it.

// CJK text and full-width punctuation never belong to an address written in running text.
const CJK = String.raw`\u2014\u2018-\u201f\u2026\u2e80-\u2fff\u3000-\u30ff\u3100-\u31ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef`;
// "<", ">" and quotes were escaped before this runs; addresses stop at them and at set-aside markers.
export const BARE_ADDRESS = new RegExp(String.raw`(^|[\s(])(https?:\/\/(?:(?!&lt;|&gt;|&quot;)[^\s<\u0000${CJK}])+)`, 'g');

const OPENERS = { ')': '(', ']': '[', '}': '{' };
const TRAILING = '.,;:!?';
// An escaped "&" or "'" ends in ";" that is part of the character, not punctuation after it.
const ENDS_IN_ENTITY = /&(?:amp|#39);$/;

/** Length of the address at the start of text: up to a closing bracket it did not open, without trailing punctuation. */
export function addressLength(text) {
  const depth = { '(': 0, '[': 0, '{': 0 };
  let end = text.length;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (c in depth) depth[c] += 1;
    else if (c in OPENERS) {
      if (depth[OPENERS[c]] === 0) {
        end = i;
        break;
      }
      depth[OPENERS[c]] -= 1;
    }
  }
  while (end > 0 && TRAILING.includes(text[end - 1]) && !ENDS_IN_ENTITY.test(text.slice(Math.max(0, end - 6), end))) end -= 1;
  return end;
}

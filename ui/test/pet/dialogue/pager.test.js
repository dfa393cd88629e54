import { test, expect } from 'vitest';
import { DialoguePager } from '../../../src/pet/dialogue/DialoguePager.js';

const han = (n) => '星'.repeat(n);
const pages = (text, maxChars, maxPages) => new DialoguePager().paginate(text, maxChars, maxPages).map((p) => p.text);

test.each([
  ['40 characters: full pages, then the rest', han(40), undefined, undefined, [han(18), han(18), han(4)]],
  ['60 characters: balanced over three pages', han(60), undefined, undefined, [han(20), han(20), han(20)]],
  ['breaks after the last mark that fits', `${han(3)}，${han(26)}`, undefined, undefined, [`${han(3)}，`, han(18), han(8)]],
  ['a mark that just missed closes the full page', `${han(18)}。${han(5)}`, undefined, undefined, [`${han(18)}。`, han(5)]],
  ['ellipsis and ASCII marks are breaks too', `${han(10)}……${han(10)}!${han(10)}`, undefined, undefined, [`${han(10)}……`, `${han(10)}!`, han(10)]],
  ['an ASCII word is never split', `${han(15)}Nuvel${han(3)}`, undefined, undefined, [han(15), `Nuvel${han(3)}`]],
  ['an over-long word stands alone', `我看${'A'.repeat(20)}好`, undefined, undefined, ['我看', 'A'.repeat(20), '好']],
  ['explicit pieces stay whole at up to three', `${han(20)}\\  ${han(5)} `, undefined, undefined, [han(20), han(5)]],
  ['a doubled break is one break', `${han(3)}\\\\${han(4)}`, undefined, undefined, [han(3), han(4)]],
  ['four pieces are joined and re-cut', '一\\二\\三\\四', undefined, undefined, ['一二', '三四']],
  ['four long pieces are balanced past the limit', [10, 10, 10, 10].map(han).join('\\'), undefined, undefined, [han(14), han(14), han(12)]],
  ['page text is trimmed', '  你好  ', undefined, undefined, ['你好']],
  ['blank text is one empty page', ' \n ', undefined, undefined, ['']],
  ['absent text is one empty page', undefined, undefined, undefined, ['']],
  ['limits below 1 count as 1', '一二三', 0, 5, ['一', '二', '三']],
  ['given limits replace the defaults', han(10), 4, 5, [han(4), han(4), han(2)]],
  ['too many pages at a given limit are balanced', han(10), 2, 2, [han(5), han(5)]],
])('%s', (_name, text, maxChars, maxPages, expected) => {
  expect(pages(text, maxChars, maxPages)).toEqual(expected);
});

test('pages are numbered from 0', () => {
  expect(new DialoguePager().paginate(han(40))).toEqual([
    { index: 0, text: han(18) },
    { index: 1, text: han(18) },
    { index: 2, text: han(4) },
  ]);
});

// @vitest-environment jsdom
import { describe, test, expect } from 'vitest';
import { fitBubble } from '../../../src/pet/bubble/DialogueBubble.js';

// A small layout model in place of the browser's: every character is one font size wide, plus a fixed
// padding; a px width or max width wraps the text into lines of 1.6 font sizes, unless it cannot break.
function layout({ pad = 0, breaks = true } = {}) {
  return (el) => {
    const font = parseFloat(el.style.fontSize);
    const natural = el.textContent.length * font + pad;
    const fixed = el.style.width.endsWith('px') ? parseFloat(el.style.width) : null;
    const limit = el.style.maxWidth.endsWith('px') ? parseFloat(el.style.maxWidth) : Infinity;
    const width = fixed ?? (breaks ? Math.min(natural, limit) : natural);
    const lines = Math.max(1, Math.ceil((natural - pad) / Math.max(1, width - pad)));
    return { width, height: Math.round(lines * 16 * font) / 10 };
  };
}

function fit(text, options, model = layout()) {
  const el = document.createElement('div');
  el.textContent = text;
  const result = fitBubble(el, { measure: model, ...options });
  return { ...result, style: { font: el.style.fontSize, width: el.style.width, maxWidth: el.style.maxWidth } };
}

const chars = (n) => '喵'.repeat(n);
const wide = { viewportWidth: 1200, viewportHeight: 800, baseFont: 20 };
const narrow = { viewportWidth: 300, viewportHeight: 800, baseFont: 20 };

describe('fitting the bubble', () => {
  test.each([
    ['a short line stays one line', chars(10), wide, { width: 200, height: 32, font: 20, wrapped: false }, { width: 'max-content', maxWidth: '250px' }],
    [
      'a 300 px line stays one line 300 px wide',
      chars(15),
      wide,
      { width: 300, height: 32, font: 20, wrapped: false },
      { width: 'max-content', maxWidth: '374px' },
    ],
    ['a line over 374 px wraps at 250 px', chars(20), wide, { width: 250, height: 64, font: 20, wrapped: true }, { width: '250px', maxWidth: 'none' }],
    [
      'a little too long for a narrow window: the font shrinks',
      chars(15),
      narrow,
      { width: 247.5, height: 26.4, font: 16.5, wrapped: false },
      { width: 'max-content', maxWidth: '250px' },
    ],
    [
      'too long to shrink above the smallest font: it wraps',
      chars(16),
      narrow,
      { width: 250, height: 64, font: 20, wrapped: true },
      { width: '250px', maxWidth: 'none' },
    ],
    [
      'a smallest font above the base counts as the base',
      chars(15),
      { ...narrow, minFont: 30 },
      { width: 250, height: 64, font: 20, wrapped: true },
      { width: '250px', maxWidth: 'none' },
    ],
    [
      'a given max width sets where a long line wraps',
      chars(20),
      { ...wide, maxWidth: 150 },
      { width: 150, height: 96, font: 20, wrapped: true },
      { width: '150px', maxWidth: 'none' },
    ],
    [
      'too tall for the viewport: the font shrinks once more',
      chars(20),
      { ...wide, viewportHeight: 100 },
      { width: 250, height: 60.8, font: 19, wrapped: true },
      { width: '250px', maxWidth: 'none' },
    ],
    [
      'far too tall: the font stops at the smallest',
      chars(20),
      { ...wide, viewportHeight: 10 },
      { width: 250, height: 51.2, font: 16, wrapped: true },
      { width: '250px', maxWidth: 'none' },
    ],
    [
      'more than 1.35 times too long wraps even where a smaller font would do',
      chars(17),
      { ...narrow, minFont: 12 },
      { width: 250, height: 64, font: 20, wrapped: true },
      { width: '250px', maxWidth: 'none' },
    ],
    [
      'a tiny window still wraps at four font sizes',
      chars(5),
      { ...narrow, viewportWidth: 50 },
      { width: 80, height: 64, font: 20, wrapped: true },
      { width: '80px', maxWidth: 'none' },
    ],
    [
      'a tall bubble at the smallest font stays',
      chars(20),
      { ...wide, viewportHeight: 100, minFont: 20 },
      { width: 250, height: 64, font: 20, wrapped: true },
      { width: '250px', maxWidth: 'none' },
    ],
  ])('%s', (_, text, options, result, style) => {
    const got = fit(text, options);
    expect({ width: got.width, height: got.height, font: got.font, wrapped: got.wrapped }).toEqual(result);
    expect(got.style).toEqual({ font: `${result.font}px`, ...style });
  });

  test('text that cannot break shrinks half a pixel at a time, then wraps at the smallest font', () => {
    const unbreakable = (pad) => layout({ pad, breaks: false });
    const options = { ...narrow, minFont: 12 };
    expect(fit('abcdefghijklmno', options, unbreakable(30))).toMatchObject({ width: 247.5, font: 14.5, wrapped: false });
    expect(fit('abcdefghijklmn', { ...narrow, minFont: 14.5 }, unbreakable(50))).toMatchObject({
      width: 250,
      font: 14.5,
      wrapped: true,
      style: { width: '250px' },
    });
  });

  test('fitting starts from a clean element wherever the last placement left it', () => {
    const el = document.createElement('div');
    el.textContent = chars(10);
    Object.assign(el.style, { transform: 'scale(2)', transformOrigin: 'left', margin: '0px', left: '300px', right: 'auto', fontSize: '12px' });
    fitBubble(el, { ...wide, measure: layout() });
    expect([el.style.transform, el.style.transformOrigin, el.style.margin, el.style.left, el.style.right, el.style.fontSize]).toEqual([
      '',
      '',
      '',
      '',
      '',
      '20px',
    ]);
  });

  test('the base font is 20 px and the smallest 0.8 of the base, not below 11 px', () => {
    expect(fit(chars(15), { viewportWidth: 300, viewportHeight: 800 })).toMatchObject({ font: 16.5 });
    // 10 px would fit the line, but at a 12 px base the smallest font is still 11 px.
    expect(fit(chars(9), { viewportWidth: 100, viewportHeight: 800, baseFont: 12 })).toMatchObject({ width: 94, font: 12, wrapped: true });
  });
});

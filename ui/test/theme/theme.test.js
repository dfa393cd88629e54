import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const read = (path) => readFileSync(new URL(path, import.meta.url), 'utf8');
const theme = read('../../src/theme/theme.css');
const fonts = read('../../src/theme/fonts.css');

function codePoints(range) {
  const points = new Set();
  for (const part of range.split(',')) {
    const [first, last = first] = part.trim().replace(/^U\+/i, '').split('-');
    for (let c = parseInt(first, 16); c <= parseInt(last, 16); c++) points.add(c);
  }
  return points;
}

// The 6,763 ideographs of GB 2312 (rows B0..F7), decoded by the platform's own
// GBK table, which agrees with GB 2312 there; GBK fills GB 2312's empty cells
// of those rows with private-use characters, which are left out.
function gb2312Ideographs() {
  const decoder = new TextDecoder('gbk', { fatal: true });
  const chars = new Set();
  for (let lead = 0xb0; lead <= 0xf7; lead++) {
    for (let trail = 0xa1; trail <= 0xfe; trail++) {
      const c = decoder.decode(new Uint8Array([lead, trail])).codePointAt(0);
      if (c < 0xe000 || c > 0xf8ff) chars.add(c);
    }
  }
  return chars;
}

describe('theme', () => {
  it('declares the 59 tokens once each', () => {
    const root = theme.slice(theme.indexOf(':root'), theme.indexOf('}', theme.indexOf(':root')));
    const names = [...root.matchAll(/(--nv-[a-z0-9-]+)\s*:/g)].map((m) => m[1]);
    expect(names).toHaveLength(59);
    expect(new Set(names).size).toBe(59);
  });

  it('carries the six keyframes', () => {
    const frames = [...theme.matchAll(/@keyframes\s+([a-z-]+)/g)].map((m) => m[1]);
    expect(frames).toEqual(['nv-rise-in', 'nv-sink-out', 'nv-fade-in', 'nv-pulse-ring', 'nv-spin', 'nv-breathe']);
  });

  it('starts with the two font faces, the full one first', () => {
    expect(theme.indexOf("@import './fonts.css'")).toBeLessThan(theme.indexOf(':root'));
    const sources = [...fonts.matchAll(/src:\s*url\("([^"]+)"\)\s*format\("([^"]+)"\)/g)].map((m) => [m[1], m[2]]);
    expect(sources).toEqual([
      ['/fonts/NotoSerifSC-var.ttf', 'truetype-variations'],
      ['/fonts/NotoSerifSC-common.woff2', 'woff2-variations'],
    ]);
  });

  describe('common subset range', () => {
    const range = codePoints(/unicode-range:\s*([^;]+);/.exec(fonts)[1]);
    const has = (text) => [...text].every((ch) => range.has(ch.codePointAt(0)));

    it('holds exactly 7,735 code points', () => {
      expect(range.size).toBe(7735);
    });

    it('covers printable ASCII and the GB 2312 ideographs', () => {
      for (let c = 0x20; c <= 0x7e; c++) expect(range.has(c)).toBe(true);
      const ideographs = gb2312Ideographs();
      expect(ideographs.size).toBe(6763);
      expect([...ideographs].filter((c) => !range.has(c))).toEqual([]);
    });

    it.each([
      ['common text', '你好，世界！今天天气不错。Nuvel Pet 0.2.0', true],
      ['full-width forms and brackets', '「测试」『引号』【注意】～', true],
      ['a rare ideograph', '䶮', false],
      ['Latin with diacritics outside pinyin', 'ß', false],
    ])('%s: %s is inside: %s', (_name, text, inside) => {
      expect(has(text)).toBe(inside);
    });
  });

  it('reduced motion shortens every animation and transition', () => {
    const block = theme.slice(theme.indexOf('@media (prefers-reduced-motion: reduce)'));
    expect(block).toMatch(/\*,\s*\*::before,\s*\*::after/);
    for (const rule of ['transition-duration: 0.01ms !important', 'animation-duration: 0.01ms !important', 'animation-iteration-count: 1 !important']) {
      expect(block).toContain(rule);
    }
  });
});

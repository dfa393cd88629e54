import { readdirSync, readFileSync, statSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const read = (path) => readFileSync(new URL(path, import.meta.url), 'utf8');
const theme = read('../../src/theme/theme.css');
const fonts = read('../../src/theme/fonts.css');
const FONT_DIR = new URL('../../public/fonts/', import.meta.url);

function codePoints(range) {
  const points = new Set();
  for (const part of range.split(',')) {
    const [first, last = first] = part.trim().replace(/^U\+/i, '').split('-');
    for (let c = parseInt(first, 16); c <= parseInt(last, 16); c++) points.add(c);
  }
  return points;
}

// The ideographs of GB 2312 rows firstLead..lastLead (level 1 is B0..D7, level
// 2 D8..F7), decoded by the platform's own GBK table, which agrees with GB 2312
// there; GBK fills GB 2312's empty cells of those rows with private-use
// characters, which are left out.
function gb2312Ideographs(firstLead = 0xb0, lastLead = 0xf7) {
  const decoder = new TextDecoder('gbk', { fatal: true });
  const chars = new Set();
  for (let lead = firstLead; lead <= lastLead; lead++) {
    for (let trail = 0xa1; trail <= 0xfe; trail++) {
      const c = decoder.decode(new Uint8Array([lead, trail])).codePointAt(0);
      if (c < 0xe000 || c > 0xf8ff) chars.add(c);
    }
  }
  return chars;
}

const faces = fonts
  .split('@font-face')
  .slice(1)
  .map((block) => ({
    block,
    url: /src:\s*url\("([^"]+)"\)/.exec(block)[1],
    format: /format\("([^"]+)"\)/.exec(block)[1],
    range: /unicode-range:\s*([^;]+);/.exec(block)?.[1],
  }));
const slices = faces.slice(1).map((face) => ({
  name: /^\/fonts\/NotoSerifSC-common-([\w-]+)\.woff2$/.exec(face.url)?.[1],
  points: codePoints(face.range),
}));
const SLICE_NAMES = ['latin', 'symbols', ...[1, 2, 3, 4, 5, 6, 7, 8].map((i) => `hanzi1-${i}`), ...[1, 2, 3, 4].map((i) => `hanzi2-${i}`)];
const union = (sets) => new Set(sets.flatMap((set) => [...set]));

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

  it('starts with the font faces: the full one first, without a range, then one variable face per slice', () => {
    expect(theme.indexOf("@import './fonts.css'")).toBeLessThan(theme.indexOf(':root'));
    expect(faces[0]).toMatchObject({ url: '/fonts/NotoSerifSC-var.ttf', format: 'truetype-variations', range: undefined });
    expect(slices.map((s) => s.name)).toEqual(SLICE_NAMES);
    for (const face of faces) {
      for (const line of ['font-family: "Nuvel Serif";', 'font-weight: 100 900;', 'font-style: normal;', 'font-display: swap;']) {
        expect(face.block).toContain(line);
      }
    }
    expect(faces.slice(1).every((face) => face.format === 'woff2-variations')).toBe(true);
  });

  it('ships exactly the files the faces name, each slice a small fraction of the old 2.7 MB subset', () => {
    const shipped = readdirSync(FONT_DIR).filter((name) => /\.(ttf|woff2)$/.test(name));
    expect(shipped.map((name) => `/fonts/${name}`).sort()).toEqual(faces.map((face) => face.url).sort());
    const sizes = faces.slice(1).map((face) => statSync(new URL(face.url.slice('/fonts/'.length), FONT_DIR)).size);
    expect(sizes[SLICE_NAMES.indexOf('latin')]).toBeLessThan(100_000);
    expect(Math.max(...sizes)).toBeLessThan(400_000);
  });

  describe('common subset range', () => {
    const range = union(slices.map((s) => s.points));
    const has = (text) => [...text].every((ch) => range.has(ch.codePointAt(0)));
    const slicesOf = (text) => slices.filter((s) => [...text].some((ch) => s.points.has(ch.codePointAt(0)))).map((s) => s.name);

    it('holds exactly 7,735 code points, each in one slice', () => {
      expect(range.size).toBe(7735);
      expect(slices.reduce((sum, s) => sum + s.points.size, 0)).toBe(7735);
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

    it('cuts each GB 2312 level into slices of equal size in GB 2312 order', () => {
      for (const [prefix, first, last, count] of [
        ['hanzi1-', 0xb0, 0xd7, 8],
        ['hanzi2-', 0xd8, 0xf7, 4],
      ]) {
        const level = slices.filter((s) => s.name.startsWith(prefix));
        expect(level).toHaveLength(count);
        expect(union(level.map((s) => s.points))).toEqual(gb2312Ideographs(first, last));
        const sizes = level.map((s) => s.points.size);
        expect(Math.max(...sizes) - Math.min(...sizes)).toBeLessThanOrEqual(1);
      }
    });

    it.each([
      ['the product name and pinyin', 'Nuvel Pet 0.2.0 nǚ lǜ ā', ['latin']],
      ['punctuation, full-width forms, kana and Greek', '，。！「」～ひらがなカタカナαβ', ['symbols']],
      ['the first and last level 1 ideographs (B0A1, D7F9)', '啊座', ['hanzi1-1', 'hanzi1-8']],
      ['the first and last level 2 ideographs (D8A1, F7FE)', '亍齄', ['hanzi2-1', 'hanzi2-4']],
    ])('%s: %s falls in %j', (_name, text, names) => {
      expect(slicesOf(text)).toEqual(names);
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

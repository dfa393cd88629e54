import { describe, expect, it } from 'vitest';
import { chatHitMaskCells, chatHitMaskKey, chatHitMaskRows } from '../../../src/chat/page/hitMaskGrid.js';

// The set cells as runs "row:first-last", row by row.
function runs(data, cols = 64) {
  const out = [];
  for (let row = 0; row * cols < data.length; row++) {
    for (let col = 0; col < cols; col++) {
      if (!data[row * cols + col]) continue;
      const first = col;
      while (col + 1 < cols && data[row * cols + col + 1]) col++;
      out.push(`${row}:${first}-${col}`);
    }
  }
  return out;
}

const rowsOf = (first, last, span) => Array.from({ length: last - first + 1 }, (_, i) => `${first + i}:${span}`);

describe('chat hit-mask grid', () => {
  it.each([
    [560, 380, 43],
    [380, 560, 94],
    [640, 4, 1],
    [0, 10, 640],
  ])('a %i x %i viewport has %i rows', (iw, ih, rows) => {
    expect(chatHitMaskRows(iw, ih)).toBe(rows);
  });

  it.each([
    ['a panel reaching the right edge ends in column 63', [{ left: 280, top: 0, width: 280, height: 10 }], rowsOf(0, 1, '32-63')],
    ['the composer alone marks only its own cells', [{ left: 90, top: 300, width: 380, height: 52 }], rowsOf(33, 39, '10-53')],
    [
      'panel and composer',
      [
        { left: 98, top: 120, width: 364, height: 170 },
        { left: 90, top: 300, width: 380, height: 52 },
      ],
      [...rowsOf(13, 32, '11-52'), ...rowsOf(33, 39, '10-53')],
    ],
    ['a box hanging over the top-left corner is clipped', [{ left: -20, top: -5, width: 30, height: 10 }], ['0:0-1']],
    ['a box outside the viewport marks nothing', [{ left: 600, top: 400, width: 50, height: 50 }], []],
  ])('%s', (_, rects, expected) => {
    const { rows, data } = chatHitMaskCells(rects, 560, 380);
    expect(rows).toBe(43);
    expect(data).toHaveLength(64 * 43);
    expect(runs(data)).toEqual(expected);
  });

  it('keys on the outer geometry, the viewport and the whole-pixel boxes', () => {
    const at = { x: 100, y: 200, w: 560, h: 380 };
    const box = { left: 90.2, top: 300.7, width: 380.4, height: 52.9 };
    const key = chatHitMaskKey(at, 560, 380, [box]);
    expect(key).toBe('[100,200,560,380,560,380,[[90,300,380,52]]]');
    expect(chatHitMaskKey(at, 560, 380, [{ ...box, left: 90.9 }])).toBe(key);
    expect(chatHitMaskKey({ ...at, x: 101 }, 560, 380, [box])).not.toBe(key);
    expect(chatHitMaskKey(at, 560, 380, [])).not.toBe(key);
  });
});

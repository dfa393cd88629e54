import { describe, expect, test } from 'vitest';
import {
  BASE_HEIGHT,
  capacity,
  centredTarget,
  characterBox,
  cssScale,
  cycledScale,
  firstRunScale,
  footPoint,
  modelFrame,
  rectFeet,
  scaleFromCss,
  scaleLimitsFrom,
  shiftIntoArea,
  stageOnFeet,
  stageRect,
  windowBox,
  windowSize,
  windowTarget,
} from '../../../src/pet/stage/geometry.js';
import { snapAxis, snapTarget } from '../../../src/pet/stage/snap.js';
import { MODEL_BOUNDS, monitor, readyModel } from './windowHarness.js';

const none = modelFrame(null);
const model = modelFrame(readyModel());
const mirrored = modelFrame(readyModel(), true);

describe('stage rectangle', () => {
  test.each([
    ['no model', none, 0.5, 1000, 1200, 1],
    ['model', model, 0.5, 1000, 1200, 1],
    ['mirrored model', mirrored, 0.5, 1000, 1200, 1],
    ['physical at 1.5', model, 0.7, 1500, 1800, 1.5],
  ])("%s: the stage stands on the window's bottom edge, centred across it", (_, frame, s, W, H, unit) => {
    const rect = stageRect(s, W, H, unit, frame);
    expect(rect.height).toBeCloseTo(BASE_HEIGHT * s * unit, 9);
    expect(rect.width / rect.height).toBeCloseTo(frame.aspect, 9);
    expect(rect.top + rect.height).toBeCloseTo(H, 9);
    expect(rect.left + rect.width / 2).toBeCloseTo(W / 2, 9);
  });

  test.each([
    ['smaller', 0.3],
    ['larger', 0.9],
    ['the same', 0.6],
  ])('a stage %s than the one laid out stands on its feet', (_, s) => {
    for (const frame of [model, mirrored]) {
      const laid = stageRect(0.6, 1000, 1200, 1.5, frame);
      const shown = stageOnFeet(s, laid, 1.5, frame);
      expect(shown.height).toBeCloseTo(BASE_HEIGHT * s * 1.5, 9);
      const a = rectFeet(laid, frame);
      const b = rectFeet(shown, frame);
      expect(b.x).toBeCloseTo(a.x, 9);
      expect(b.y).toBeCloseTo(a.y, 9);
    }
  });

  test('feet of the unit box without a model sit at the bottom centre of the drawn character', () => {
    expect(footPoint(100, 130, none)).toEqual({ x: 50, y: 65 + 50 });
    const k = 130 / 1.3 / (MODEL_BOUNDS.maxY - MODEL_BOUNDS.minY);
    const cx = (MODEL_BOUNDS.minX + MODEL_BOUNDS.maxX) / 2;
    expect(footPoint(100, 130, model).x).toBeCloseTo(50 + cx * k, 9);
    expect(footPoint(100, 130, mirrored).x).toBeCloseTo(50 - cx * k, 9);
  });

  test.each([
    ['too tall for the box', 8],
    ['zero scale', 0],
    ['not a number', NaN],
  ])('%s: the whole box', (_, s) => {
    expect(stageRect(s, 400, 600, 1, model)).toEqual({ left: 0, top: 0, width: 400, height: 600 });
  });
});

describe("the window: the stage and the bubble's room, no more", () => {
  const base = { width: BASE_HEIGHT * model.aspect, height: BASE_HEIGHT };
  // Above the head of a stage h high: 0.15 of it, less the model's top margin.
  const headTop = (h) => h / 2 - (MODEL_BOUNDS.maxY * h) / 1.3 / (MODEL_BOUNDS.maxY - MODEL_BOUNDS.minY);
  test.each([
    ['no room asked', 0.5, { width: 0, height: 0 }, base.width * 0.5, base.height * 0.5],
    ['room above the head enough', 0.5, { width: 100, height: headTop(base.height * 0.5) }, base.width * 0.5, base.height * 0.5],
    ['a wider bubble widens it', 0.1, { width: 160, height: 0 }, 160, base.height * 0.1],
    ['a taller bubble adds headroom', 0.1, { width: 0, height: 60 }, base.width * 0.1, base.height * 0.1 + 60 - headTop(base.height * 0.1)],
  ])('%s', (_, s, room, width, height) => {
    const box = windowBox(s, model, room);
    expect(box.width).toBeCloseTo(width, 9);
    expect(box.height).toBeCloseTo(height, 9);
  });

  test('whole physical pixels, never empty', () => {
    expect(windowSize({ width: 100.4, height: 200.6 }, 1)).toEqual({ width: 100, height: 201 });
    expect(windowSize({ width: 100.4, height: 200.6 }, 2)).toEqual({ width: 201, height: 401 });
    expect(windowSize({ width: 0, height: 0 }, 2)).toEqual({ width: 1, height: 1 });
  });
});

describe('scales and sizes', () => {
  test('limits follow the work area in CSS pixels and the model aspect', () => {
    const base = { width: BASE_HEIGHT * model.aspect, height: BASE_HEIGHT };
    const a = scaleLimitsFrom(monitor(), model);
    expect(a.maxS).toBeCloseTo(Math.min(1920 / base.width, 1040 / base.height), 12);
    expect(a.minS).toBeCloseTo(Math.max(56 / base.width, 72 / base.height), 12);
    expect(scaleLimitsFrom(monitor({ width: 3840, height: 2160, bottom: 80, scaleFactor: 2 }), model)).toEqual(a);
    expect(scaleLimitsFrom(null, model)).toBeNull();
  });

  test('the CSS scale turns back into the scale; capacity is the CSS scale that fills the height', () => {
    for (const s of [0.1, 0.4, 1.3]) expect(scaleFromCss(cssScale(s, model), model)).toBeCloseTo(s, 12);
    expect(cssScale(1, model)).toBeCloseTo(capacity(BASE_HEIGHT, model), 12);
  });

  test.each([
    ['1920 x 1040 work area', monitor(), 0.50336],
    ['the same area at 150 %', monitor({ width: 2880, height: 1620, bottom: 60, scaleFactor: 1.5 }), 0.50336],
  ])('first-run scale on a %s', (_, m, expected) => {
    const minS = 56 / 548;
    const maxS = 1040 / 796.5;
    expect(firstRunScale(m)).toBeCloseTo(minS + (maxS - minS) / 3, 9);
    expect(firstRunScale(m)).toBeCloseTo(expected, 4);
  });

  test('no first-run scale without a usable work area', () => {
    expect(firstRunScale(null)).toBeNull();
    expect(firstRunScale(monitor({ height: 40, bottom: 40 }))).toBeNull();
  });

  test("size cycling steps through the monitor's range, or a fixed one without a monitor", () => {
    const limits = { minS: 0.10219, maxS: 1.30571 };
    expect(cycledScale(0.4, limits)).toBeCloseTo(0.70395, 4);
    expect(cycledScale(1.30571, limits)).toBeCloseTo(0.10219, 5);
    expect(cycledScale(0.15, null)).toBeCloseTo(0.15 + (2 - 0.15) * 0.5, 9);
  });
});

describe('window placement', () => {
  test("a saved point puts the stage's top-left on it", () => {
    const box = { width: 1100, height: 1600 };
    const t = windowTarget({ saved: { x: 100, y: 200 }, feet: null, box, scale: 0.4, scaleFactor: 1.25, frame: model });
    const rect = stageRect(0.4, box.width, box.height, 1.25, model);
    expect(t.x + Math.round(rect.left)).toBe(100);
    expect(t.y + Math.round(rect.top)).toBe(200);
  });

  test('without one the feet stay within half a pixel', () => {
    const feet = { x: 812.37, y: 901.9 };
    for (const box of [
      { width: 400, height: 600 },
      { width: 1333, height: 1777 },
    ]) {
      const t = windowTarget({ saved: null, feet, box, scale: 0.4, scaleFactor: 1, frame: model });
      const f = rectFeet(stageRect(0.4, box.width, box.height, 1, model), model);
      expect(Math.abs(t.x + f.x - feet.x)).toBeLessThanOrEqual(0.5);
      expect(Math.abs(t.y + f.y - feet.y)).toBeLessThanOrEqual(0.5);
    }
  });

  test('reset centres the stage in the work area, not the screen', () => {
    const area = monitor({ x: -1920, bottom: 48 }).workArea;
    expect(centredTarget(area, { left: 100, top: 50, width: 300, height: 400 })).toEqual({ x: -1920 + 710, y: Math.round((1032 - 400) / 2 - 50) });
  });
});

describe('keeping the character on the work area', () => {
  test("the character's box sits on the feet, 1 / 1.3 of the stage high, mirrored about them", () => {
    const rect = { left: 100, top: 50, width: 600, height: 1020 };
    for (const frame of [model, mirrored]) {
      const box = characterBox(rect, frame);
      const feet = footPoint(rect.width, rect.height, frame);
      expect(box.left + box.width / 2).toBeCloseTo(rect.left + feet.x, 9);
      expect(box.top + box.height).toBeCloseTo(rect.top + feet.y, 9);
      expect(box.height).toBeCloseTo(1020 / 1.3, 9);
      expect(box.width).toBeCloseTo((box.height * 1) / 1.7, 9);
    }
  });

  const reaching = readyModel(MODEL_BOUNDS, { ...MODEL_BOUNDS, minY: -1, minX: -0.5 });
  test.each([
    ['as the model stands', readyModel(), false, { left: 0, right: 1000, top: 200, bottom: 1900 }],
    ['reaching below her feet and past her side', reaching, false, { left: -100, right: 1000, top: 200, bottom: 2000 }],
    ['the same, mirrored', reaching, true, { left: -200, right: 900, top: 200, bottom: 2000 }],
  ])("her box holds her reach %s, about the model's origin", (_, m, mirror, edges) => {
    // 1000 px to a model unit, the origin at (400, 1000).
    const rect = { left: -100, top: -105, width: 1000, height: 1.3 * 1.7 * 1000 };
    const box = characterBox(rect, modelFrame(m, mirror));
    const got = { left: box.left, right: box.left + box.width, top: box.top, bottom: box.top + box.height };
    for (const side of Object.keys(edges)) expect(got[side], side).toBeCloseTo(edges[side], 6);
  });

  const area = { position: { x: 1920, y: 40 }, size: { width: 1280, height: 1000 } };
  test.each([
    ['inside', { left: 2000, top: 100, width: 300, height: 500 }, { x: 0, y: 0 }],
    ['above the top, by a fraction', { left: 2000, top: 39.5, width: 300, height: 500 }, { x: 0, y: 1 }],
    ['past the right and bottom', { left: 3000, top: 700, width: 300, height: 500 }, { x: -100, y: -160 }],
    ['left of the area', { left: 1800.2, top: 100, width: 300, height: 500 }, { x: 120, y: 0 }],
    ["taller than the area: its top on the area's", { left: 2000, top: 100, width: 300, height: 1200 }, { x: 0, y: -60 }],
  ])('%s', (_, box, shift) => {
    expect(shiftIntoArea(box, area)).toEqual(shift);
  });
});

describe('snapping', () => {
  test.each([
    ['30 px from the low edge', 30, 0, 1000, 48, 0, 'min'],
    ['at the zone', 48, 0, 1000, 48, 0, 'min'],
    ['just outside the zone', 49, 0, 1000, 48, 49, null],
    ['100 px beyond the high edge', 1100, 0, 1000, 48, 1000, 'max'],
    ['at the high zone', 952, 0, 1000, 48, 1000, 'max'],
    ['beyond the low edge', -70, 0, 1000, 48, 0, 'min'],
    ['flush with the low edge', 0, 0, 1000, 48, 0, 'min'],
    ['narrow area, equally far: low wins', 30, 0, 60, 48, 0, 'min'],
    ['narrow area, nearer the high edge', 31, 0, 60, 48, 60, 'max'],
    ['high limit below the low one', 5, 0, -10, 48, 0, 'min'],
  ])('%s', (_, v, min, max, zone, value, edge) => {
    expect(snapAxis(v, min, max, zone)).toEqual({ value, edge });
  });

  const stage = { left: 100, top: 80, width: 300, height: 400 };

  test('a corner lists x first; the limits put the stage flush with the work area', () => {
    const m = monitor();
    const flushRight = 1920 - 400;
    const flushBottom = 1040 - 480;
    expect(snapTarget({ x: flushRight - 10, y: flushBottom + 20 }, stage, m)).toEqual({ x: flushRight, y: flushBottom, sides: ['right', 'bottom'] });
    expect(snapTarget({ x: 500, y: 300 }, stage, m)).toEqual({ x: 500, y: 300, sides: [] });
  });

  test('the zone scales with the monitor: 72 physical px at 1.5', () => {
    const m = monitor({ width: 2880, height: 1620, scaleFactor: 1.5 });
    expect(snapTarget({ x: -100 + 72, y: 500 }, stage, m).sides).toEqual(['left']);
    expect(snapTarget({ x: -100 + 73, y: 500 }, stage, m).sides).toEqual([]);
  });
});

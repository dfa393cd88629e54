import { describe, expect, it } from 'vitest';
import {
  DEFAULT_PET_PREFS,
  PET_PREFS_KEY,
  clampScale,
  hasPetPrefs,
  loadPetPrefs,
  nextSizeStep,
  percentToScale,
  savePetPrefs,
  scaleLimits,
  scaleToPercent,
  workAreaCss,
} from '../../src/platform/pet-prefs.js';
import { memoryStorage } from '../support/storage.js';

const broken = {
  getItem() {
    throw new Error('SecurityError');
  },
  setItem() {
    throw new Error('QuotaExceededError');
  },
};

const stored = (value) => memoryStorage({ [PET_PREFS_KEY]: typeof value === 'string' ? value : JSON.stringify(value) });

describe('loadPetPrefs', () => {
  it('answers the defaults, with scale 0.4, when nothing is stored', () => {
    const storage = memoryStorage();
    expect(loadPetPrefs(storage)).toEqual({ ...DEFAULT_PET_PREFS, scale: 0.4 });
    expect(hasPetPrefs(storage)).toBe(false);
  });

  it.each([
    ['not JSON', '{scale: 2'],
    ['empty', ''],
    ['null', 'null'],
    ['a number', '3'],
    ['a text', '"scale"'],
    ['an array', '[1, 2]'],
    ['true', 'true'],
  ])('a stored value that is %s loads the defaults', (_name, text) => {
    expect(loadPetPrefs(stored(text))).toEqual(DEFAULT_PET_PREFS);
  });

  it('a stored value that is not JSON still counts as stored', () => {
    expect(hasPetPrefs(stored('{oops'))).toBe(true);
  });

  it('unreadable storage reads as absent', () => {
    expect(loadPetPrefs(broken)).toEqual(DEFAULT_PET_PREFS);
    expect(hasPetPrefs(broken)).toBe(false);
    expect(loadPetPrefs(null)).toEqual(DEFAULT_PET_PREFS);
  });

  it.each([
    ['scale', {}, 1],
    ['scale', { scale: null }, 1],
    ['scale', { scale: 'big' }, 1],
    ['scale', { scale: '0.75' }, 0.75],
    ['scale', { scale: 20 }, 8],
    ['scale', { scale: 0.01 }, 0.1],
    ['scale', { scale: 0.6 }, 0.6],
    ['randomSpeechMinutes', { randomSpeechMinutes: 0 }, 1],
    ['randomSpeechMinutes', { randomSpeechMinutes: 500 }, 120],
    ['randomSpeechMinutes', {}, 5],
    ['randomSpeechMinutes', { randomSpeechMinutes: null }, 5],
    ['randomSpeechMinutes', { randomSpeechMinutes: '30' }, 5],
    ['randomSpeechMinutes', { randomSpeechMinutes: 12.5 }, 12.5],
    ['chatBackground', { chatBackground: 'aurora' }, 'aurora'],
    ['chatBackground', { chatBackground: 3 }, 'none'],
    ['chatBackground', {}, 'none'],
    ['chatBackgroundDim', { chatBackgroundDim: null }, 0],
    ['chatBackgroundDim', {}, 0.35],
    ['chatBackgroundDim', { chatBackgroundDim: 'dark' }, 0.35],
    ['chatBackgroundDim', { chatBackgroundDim: '0.5' }, 0.5],
    ['chatBackgroundDim', { chatBackgroundDim: 2 }, 0.8],
    ['chatBackgroundDim', { chatBackgroundDim: -1 }, 0],
    ['posX', {}, null],
    ['posX', { posX: -1200 }, -1200],
    ['mirror', { mirror: true }, true],
    ['alwaysOnTop', { alwaysOnTop: 'yes' }, 'yes'],
  ])('%s of %j loads %j', (key, record, expected) => {
    expect(loadPetPrefs(stored(record))[key]).toEqual(expected);
  });

  it('keeps keys of other platforms and fills in every known key', () => {
    const prefs = loadPetPrefs(stored({ chatBackgroundRev: 7, snapEdges: false }));
    expect(prefs.chatBackgroundRev).toBe(7);
    expect(prefs.snapEdges).toBe(false);
    expect(Object.keys(prefs)).toEqual(expect.arrayContaining(Object.keys(DEFAULT_PET_PREFS)));
  });

  it('answers a new record each time', () => {
    const storage = memoryStorage();
    const first = loadPetPrefs(storage);
    first.scale = 3;
    expect(loadPetPrefs(storage).scale).toBe(0.4);
  });
});

describe('savePetPrefs', () => {
  it('writes the whole record, which reads back the same', () => {
    const storage = memoryStorage();
    const record = { ...DEFAULT_PET_PREFS, posX: 10, posY: 20, scale: 1.2, chatBackgroundRev: 2 };
    savePetPrefs(record, storage);
    expect(JSON.parse(storage.getItem(PET_PREFS_KEY))).toEqual(record);
    expect(loadPetPrefs(storage)).toEqual(record);
    expect(hasPetPrefs(storage)).toBe(true);
  });

  it('drops a failed write silently', () => {
    expect(() => savePetPrefs(DEFAULT_PET_PREFS, broken)).not.toThrow();
  });
});

describe('scale conversions', () => {
  const { minS, maxS } = scaleLimits(1920, 1040);

  it('derives the limits from the model box and the work area', () => {
    expect(minS).toBe(0.10218978102189781);
    expect(maxS).toBeCloseTo(1.30571, 5);
    expect(scaleLimits(40, 50)).toEqual({ minS, maxS: minS });
  });

  it('takes another base box where the caller knows the model its own', () => {
    expect(scaleLimits(1000, 800, { width: 500, height: 800 })).toEqual({ minS: 0.112, maxS: 1 });
    expect(scaleLimits(1000, 800, { width: 1000, height: 100 })).toEqual({ minS: 0.72, maxS: 1 });
  });

  it.each([
    [
      { workArea: { size: { width: 3840, height: 2080 } }, scaleFactor: 2 },
      { width: 1920, height: 1040 },
    ],
    [{ workArea: { size: { width: 0, height: 2080 } }, scaleFactor: 2 }, null],
    [{ workArea: { size: { width: 3840, height: 2080 } }, scaleFactor: 0 }, null],
    [{ scaleFactor: 1 }, null],
    [null, null],
  ])('reads the work area of %j in CSS pixels: %j', (monitor, area) => {
    expect(workAreaCss(monitor)).toEqual(area);
  });

  it.each([
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    [9, 8],
    [0.05, 0.1],
    [2.5, 2.5],
  ])('clampScale(%s) is %s', (s, expected) => {
    expect(clampScale(s)).toBe(expected);
  });

  it('maps the limits to 10 and 100 percent and back', () => {
    expect(scaleToPercent(minS, minS, maxS)).toBeCloseTo(10, 10);
    expect(scaleToPercent(maxS, minS, maxS)).toBeCloseTo(100, 10);
    expect(scaleToPercent(0.4, minS, maxS)).toBeCloseTo(32.27, 2);
    expect(scaleToPercent(20, minS, maxS)).toBe(100);
    expect(percentToScale(55, minS, maxS)).toBeCloseTo(0.70395, 5);
    expect(percentToScale(0, minS, maxS)).toBe(minS);
    expect(percentToScale(150, minS, maxS)).toBe(maxS);
  });

  it('degenerate limits answer 100 percent and the largest scale', () => {
    expect(scaleToPercent(0.3, 0.5, 0.5)).toBe(100);
    expect(percentToScale(40, 0.5, 0.5)).toBe(0.5);
  });

  // The tray's size cycle on a 1920 x 1040 work area.
  it.each([
    ['0.4 (32.27 %)', 0.4, 0.70395],
    ['55 %', percentToScale(55, minS, maxS), 1.30571],
    ['100 %', maxS, 0.10219],
    ['10 %', minS, 0.70395],
    ['54.6 %', percentToScale(54.6, minS, maxS), 1.30571],
    ['54.4 %', percentToScale(54.4, minS, maxS), 0.70395],
    ['99.6 %', percentToScale(99.6, minS, maxS), 0.10219],
  ])('from %s the next step is %s', (_name, scale, expected) => {
    expect(nextSizeStep(scale, minS, maxS)).toBeCloseTo(expected, 5);
  });
});

import { describe, test, expect } from 'vitest';
import { StrokeRecognizer } from '../../../src/pet/interaction/StrokeRecognizer.js';
import { rubX, pathContexts, pointsContexts, sweep } from './strokeFixtures.js';

const START = { pxX: 100, pxY: 200, dtSeconds: 0.016, normX: 0.5, normY: 0.2, isSecondary: true };

function run(contexts, start = START) {
  const r = new StrokeRecognizer();
  r.startGesture(start);
  const results = contexts.map((c) => {
    const { isValid, smoothedVelX } = r.update(c);
    return { isValid, v: smoothedVelX };
  });
  return { r, results, firstValid: results.findIndex((x) => x.isValid) };
}

describe('stroke recognition', () => {
  test.each([
    ['a steady back-and-forth of 30 px at 200 px/s', (t) => [rubX(t), 200], true],
    ['a back-and-forth slanted 45 degrees', (t) => [rubX(t), 200 + (rubX(t) - 100)], true],
    ['a back-and-forth of 60 px at 400 px/s', (t) => [rubX(t, { amp: 60, speed: 400 }), 200], true],
    ['one sweep of 120 px without turning', (t) => [100 + Math.min(120, t * 200), 200], false],
    ['jitter of 3 px', (t) => [100 + (Math.round(t * 60) % 2 ? 3 : 0), 200], false],
    ['moving only vertically', (t) => [100, rubX(t)], false],
    ['a back-and-forth steeper than 53 degrees', (t) => [rubX(t, { amp: 20 }), 200 + 1.5 * (rubX(t, { amp: 20 }) - 100)], false],
    ['strokes of 100 px, longer than a pat', (t) => [rubX(t, { amp: 100, speed: 300 }), 200], false],
    ['strokes of 12 px, shorter than a pat', (t) => [rubX(t, { amp: 12, speed: 100 }), 200], false],
    ['too slow: 30 px at 30 px/s', (t) => [rubX(t, { speed: 30 }), 200], false],
  ])('%s', (_name, at, recognised) => {
    const { results, firstValid } = run(pathContexts(at, 3));
    expect(firstValid >= 0).toBe(recognised);
    if (recognised) expect(firstValid).toBeLessThan(60);
    if (recognised) expect(results.slice(-60).filter((x) => x.isValid).length).toBeGreaterThan(30);
  });

  test.each([
    ['turns 0.133 s apart', 4, true],
    ['turns 0.1 s apart, inside the debounce', 5, false],
  ])('a first swipe over 80 px does not count; the next 30 px stroke does when its reversal comes %s', (_name, step, counted) => {
    const xs = [...sweep(100, 190, step), ...sweep(190, 160, step), ...sweep(160, 185, step)];
    const valid = run(pointsContexts(xs)).results.map((x) => x.isValid);
    // Leftwards from 190 the first reversal closes a 90 px stroke; rightwards from
    // 160 the second closes one of 30 px once the pointer is 18 px past the turn.
    const secondReversal = xs.findIndex((x, i) => i > xs.lastIndexOf(160) && x >= 178);
    expect(valid.slice(0, secondReversal).some(Boolean)).toBe(false);
    expect(valid.slice(secondReversal).every(Boolean)).toBe(counted);
    expect(valid.slice(secondReversal).some(Boolean)).toBe(counted);
  });

  test('a smoothed speed of 600 px/s is not valid until it settles below 500 px/s', () => {
    // Strokes of 80 px at 10 px per 1/60 s, ending on the way right.
    const xs = [];
    for (let i = 0; i < 6; i++) xs.push(...sweep(100, 180, 10), ...sweep(180, 100, 10));
    xs.push(...sweep(100, 150, 10));
    const fast = pointsContexts(xs);
    // Then carry on rightwards at 300 px/s: the smoothed speed decays.
    const slow = pointsContexts(sweep(150, 180, 5));
    const { results } = run([...fast, ...slow]);
    const fastPart = results.slice(0, fast.length);
    expect(fastPart.some((x) => x.isValid)).toBe(false);
    expect(Math.max(...fastPart.map((x) => Math.abs(x.v)))).toBeGreaterThan(500);
    const settled = results.slice(fast.length).find((x) => x.isValid);
    expect(Math.abs(settled.v)).toBeLessThanOrEqual(500);
  });

  test('velocity smoothing, withheld samples, the clamp and the snap on a turn', () => {
    const r = new StrokeRecognizer();
    r.startGesture({ pxX: 0, pxY: 0 });
    const step = (pxX, dtSeconds) => {
      const { isValid, smoothedVelX } = r.update({ pxX, pxY: 0, dtSeconds });
      return [isValid, +smoothedVelX.toFixed(4)];
    };
    expect(step(5, 0.02)).toEqual([false, 75]); // 250 px/s from rest: 0.3 x 250
    // Samples closer than about 1/60 s to the last are withheld; their time joins the next one.
    expect(step(6, 0.005)).toEqual([false, 75]);
    expect(step(7, 0.005)).toEqual([false, 75]);
    expect(step(10, 0.01)).toEqual([false, 127.5]); // 5 px over 0.02 s
    expect(step(40, 0.02)).toEqual([false, 329.25]); // 1500 px/s is clamped to 800
    expect(step(30, 0.02)).toEqual([false, -500]); // a turn of 4 px or more takes the new speed at once
    expect(r.smoothedVelXPxPerSec).toBe(-500);
    r.endGesture();
    expect(r.smoothedVelXPxPerSec).toBe(0);
    expect(step(50, 0.02)).toEqual([false, 0]);
  });

  test('without a starting context the first update is the first sample', () => {
    const r = new StrokeRecognizer();
    r.startGesture();
    const results = pathContexts((t) => [rubX(t), 200], 2).map((c) => r.update(c).isValid);
    expect(results.some(Boolean)).toBe(true);
  });

  test('a long gesture keeps only the last second: an old sweep does not vouch for later jitter', () => {
    const rub = pathContexts((t) => [rubX(t), 200], 1);
    const still = pathContexts(() => [rub.at(-1).pxX, 200 + 0], 1.2);
    const { results } = run([...rub, ...still]);
    expect(results.slice(0, rub.length).some((x) => x.isValid)).toBe(true);
    expect(results.at(-1).isValid).toBe(false);
  });
});

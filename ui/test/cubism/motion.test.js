import { describe, test, expect } from 'vitest';
import { CubismMotion, evaluateCurve, parseSegments } from '../../src/cubism/motion.js';
import { CubismMotionManager } from '../../src/cubism/motionQueue.js';
import { fakeModel, motionJson } from './fixtures.js';

describe('motion3 curve segments', () => {
  // [segments, restricted, time, expected]
  const cases = [
    ['linear midpoint', [0, 0, 0, 2, 10], true, 1, 5],
    ['linear before start holds first value', [1, 3, 0, 2, 10], true, 0, 3],
    ['linear after end holds last value', [0, 0, 0, 2, 10], true, 5, 10],
    ['stepped keeps the start value', [0, 1, 2, 2, 9], true, 1.99, 1],
    ['inverse stepped jumps to the end value', [0, 1, 3, 2, 9], true, 0.01, 9],
    ['bezier restricted at its middle', [0, 0, 1, 1, 0, 1, 10, 2, 10], true, 1, 5],
    ['bezier eases in', [0, 0, 1, 1, 0, 1, 10, 2, 10], true, 0.5, 1.5625],
    ['bezier by solving x', [0, 0, 1, 0.5, 0, 1.5, 10, 2, 10], false, 1, 5],
    ['second segment after a first', [0, 0, 0, 1, 4, 0, 2, 8], true, 1.5, 6],
  ];
  test.each(cases)('%s', (_, segs, restricted, t, want) => {
    expect(evaluateCurve(parseSegments(segs), t, restricted)).toBeCloseTo(want, 4);
  });

  test('a malformed segment list is rejected', () => {
    expect(() => parseSegments([0, 0, 7, 1, 1])).toThrow();
    expect(() => CubismMotion.create('{"Meta":{}}')).toThrow();
  });
});

describe('motion fades and the motion manager', () => {
  const rows = [['P', -10, 10, 0]];
  const make = (fadeIn, fadeOut, value = 10, duration = 2) => {
    const m = CubismMotion.create(motionJson(duration, [{ Target: 'Parameter', Id: 'P', Segments: [0, value, 0, duration, value] }]));
    m.setFadeInTime(fadeIn);
    m.setFadeOutTime(fadeOut);
    return m;
  };

  test('fade-in is a sine ease over the fade-in time', () => {
    const model = fakeModel(rows);
    const mgr = new CubismMotionManager();
    mgr.startMotionPriority(make(1, 0), false, 2);
    mgr.updateMotion(model, 0); // starts at t = 0
    model.setParameterValueById('P', 0);
    mgr.updateMotion(model, 0.5);
    expect(model.getParameterValueById('P')).toBeCloseTo(5, 4);
  });

  test('fade-out towards the end and the priority returns to 0 when finished', () => {
    const model = fakeModel(rows);
    const mgr = new CubismMotionManager();
    mgr.startMotionPriority(make(0, 1), false, 2);
    expect(mgr.getCurrentPriority()).toBe(2);
    mgr.updateMotion(model, 0);
    model.setParameterValueById('P', 0);
    mgr.updateMotion(model, 1.5); // 0.5 s before the end: weight 0.5
    expect(model.getParameterValueById('P')).toBeCloseTo(5, 4);
    expect(mgr.updateMotion(model, 0.6)).toBe(true);
    expect(mgr.isFinished()).toBe(true);
    expect(mgr.getCurrentPriority()).toBe(0);
    expect(mgr.updateMotion(model, 0.1)).toBe(false);
  });

  test('a new motion makes the playing one fade out over its own fade-out time', () => {
    const model = fakeModel(rows);
    const mgr = new CubismMotionManager();
    mgr.startMotionPriority(make(0, 0.4, 10, 5), false, 2);
    mgr.updateMotion(model, 1);
    mgr.startMotionPriority(make(0, 1, -10, 5), false, 2);
    const first = mgr.getCubismMotionQueueEntries()[0];
    expect(first.getEndTime()).toBeCloseTo(1.4, 6);
    mgr.updateMotion(model, 0.5);
    expect(mgr.getCubismMotionQueueEntries()).toHaveLength(1);
  });

  test('per-curve fades override the motion fades', () => {
    const model = fakeModel(rows);
    const m = CubismMotion.create(motionJson(2, [{ Target: 'Parameter', Id: 'P', FadeInTime: 0, Segments: [0, 8, 0, 2, 8] }], { FadeInTime: 1 }));
    const mgr = new CubismMotionManager();
    mgr.startMotionPriority(m, false, 2);
    mgr.updateMotion(model, 0);
    expect(model.getParameterValueById('P')).toBeCloseTo(8, 4);
  });
});

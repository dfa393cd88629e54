import { describe, test, expect } from 'vitest';
import { fakeModel } from '../../cubism/fixtures.js';
import { InteractionOffsetChannel } from '../../../src/pet/model/InteractionOffsetChannel.js';
import { EyeOverrideChannel } from '../../../src/pet/model/EyeOverrideChannel.js';
import { EarChannel } from '../../../src/pet/model/EarChannel.js';
import { CheekChannel } from '../../../src/pet/model/CheekChannel.js';
import { HandRaiseChannel } from '../../../src/pet/model/HandRaiseChannel.js';
import { applyFaceOverride } from '../../../src/pet/model/faceOverride.js';
import { FACE_VARIANT_IDS } from '../../../src/pet/model/constants.js';
import { MotionAwareEyeBlinkUpdater } from '../../../src/pet/model/MotionAwareEyeBlinkUpdater.js';
import { ExpressionQueueUpdater } from '../../../src/pet/model/ExpressionQueueUpdater.js';
import { CubismExpressionMotion, CubismExpressionMotionManager } from '../../../src/cubism/expression.js';

const wide = (ids) => fakeModel(ids.map((id) => [id, -100, 100, 0]));
const ss = (t) => t * t * (3 - 2 * t);

describe('interaction offset', () => {
  test('approaches the target with 0.06 s and adds it to the four angles', () => {
    const model = wide(['AX', 'AY', 'AZ', 'BX']);
    const c = new InteractionOffsetChannel({ angleX: 'AX', angleY: 'AY', angleZ: 'AZ', bodyX: 'BX' });
    Object.assign(c, { angleX: 10, angleY: -4, angleZ: 0, bodyX: 2 });
    c.apply(model, 0.06);
    expect(model.getParameterValueById('AX')).toBeCloseTo(10 * (1 - Math.exp(-1)), 5);
    expect(model.getParameterValueById('AY')).toBeCloseTo(-4 * (1 - Math.exp(-1)), 5);
    expect(model.getParameterValueById('AZ')).toBe(0);
  });
});

describe('eye override', () => {
  const model = () =>
    fakeModel([
      ['L', 0, 1, 1],
      ['R', 0, 1, 1],
    ]);
  test('closes only the left eye within 0.1 s and gives it back within 0.18 s', () => {
    const m = model();
    const c = new EyeOverrideChannel('L', 'R');
    Object.assign(c, { left: 0, right: 0, side: 'left' });
    c.enabled = true;
    const frame = (dt, under = 1) => {
      m.setParameterValueById('L', under);
      m.setParameterValueById('R', under);
      c.apply(m, dt);
      return [m.getParameterValueById('L'), m.getParameterValueById('R')];
    };
    expect(frame(0.05)[0]).toBeCloseTo(0.5, 5);
    expect(frame(0.05)).toEqual([0, 1]);
    expect(frame(0.1)[0]).toBe(0);
    c.enabled = false;
    expect(frame(0.09, 0.8)[0]).toBeCloseTo(0.8 * ss(0.5), 5);
    expect(frame(0.09, 0.8)[0]).toBeCloseTo(0.8, 5);
    expect(frame(0.1, 0.3)[0]).toBeCloseTo(0.3, 5);
  });
});

test('ear channel adds left and right times the scale', () => {
  const m = wide(['P9', 'P13']);
  const c = new EarChannel('P9', 'P13', 12);
  Object.assign(c, { enabled: true, left: 0.05, right: -0.1 });
  c.apply(m);
  expect(m.getParameterValueById('P9')).toBeCloseTo(0.6, 5);
  expect(m.getParameterValueById('P13')).toBeCloseTo(-1.2, 5);
  c.enabled = false;
  c.apply(m);
  expect(m.getParameterValueById('P9')).toBeCloseTo(0.6, 5);
});

describe('cheek', () => {
  const run = (c, m, seconds, dt = 0.01, base = 0) => {
    for (let i = 0; i < Math.round(seconds / dt); i++) {
      m.setParameterValueById('C', base);
      c.apply(m, dt);
    }
    return m.getParameterValueById('C');
  };
  test('the shy action blush: full for 3.6 s, gone well before 5.4 s', () => {
    const m = fakeModel([['C', 0, 1, 0]]);
    const c = new CheekChannel('C');
    c.triggerAction(5.4);
    expect(run(c, m, 1)).toBeGreaterThan(0.99);
    expect(run(c, m, 2.5)).toBeGreaterThan(0.99); // 3.5 s
    expect(run(c, m, 0.9)).toBeLessThan(0.2); // 4.4 s
    expect(run(c, m, 0.6)).toBeLessThan(0.01); // 5.0 s
    expect(run(c, m, 0.4)).toBe(0); // 5.4 s: snapped to 0, ParamCheek left alone
  });
  test('the larger of override, action and the current value wins', () => {
    const m = fakeModel([['C', 0, 1, 0]]);
    const c = new CheekChannel('C');
    c.triggerAction(5.4);
    Object.assign(c, { enabled: true, value: 0.4 });
    expect(run(c, m, 1)).toBeGreaterThan(0.99);
    c.releaseAction();
    expect(run(c, m, 2)).toBeCloseTo(0.4, 3);
    expect(run(c, m, 0.1, 0.01, 0.9)).toBeCloseTo(0.9, 5);
    c.value = NaN;
    expect(run(c, m, 2)).toBe(0);
  });
});

describe('hand raise', () => {
  const rig = { enabled: 'S', forearm: 'F', hand: 'H' };
  test('rises, holds until 2.55 s, falls by 3.15 s and waves through the rig', () => {
    const m = wide(['S', 'F', 'H']);
    const c = new HandRaiseChannel([], rig);
    c.trigger();
    const step = (s) => {
      for (let i = 0; i < Math.round(s / 0.01); i++) c.apply(m, 0.01);
    };
    step(1);
    expect(c.raising).toBeGreaterThan(0.99);
    expect(m.getParameterValueById('S')).toBeCloseTo(c.raising, 6);
    expect(m.getParameterValueById('F')).toBeCloseTo(Math.sin(10 * c.phase) * 0.65 * c.raising, 5);
    expect(m.getParameterValueById('H')).toBeCloseTo(Math.sin(10 * c.phase - 0.6) * 0.8 * c.raising, 5);
    step(1.85); // e = 2.85: target smoothstep(0.5)
    expect(c.target).toBeCloseTo(0.5, 2);
    step(0.5);
    expect(c.sinceTrigger).toBe(-1);
    step(1);
    expect(c.raising).toBe(0);
    expect(m.getParameterValueById('F')).toBe(0);
  });
  test('a second trigger while up keeps the phase; after coming down it restarts at 0', () => {
    const m = wide(['S', 'F', 'H']);
    const c = new HandRaiseChannel([], rig);
    c.trigger();
    for (let i = 0; i < 100; i++) c.apply(m, 0.01);
    const phase = c.phase;
    c.trigger();
    expect(c.phase).toBe(phase);
    expect(c.sinceTrigger).toBe(0);
    c.release();
    for (let i = 0; i < 300; i++) c.apply(m, 0.01);
    c.trigger();
    expect(c.phase).toBe(0);
  });
  test('without a rig the arm segments get -45 x raise plus a sway', () => {
    const m = wide(['A1', 'A2']);
    const c = new HandRaiseChannel(['A1', 'A2'], null);
    c.trigger();
    c.apply(m, 0.1);
    const r = c.raising;
    expect(m.getParameterValueById('A1')).toBeCloseTo(-45 * r + Math.sin(13.8 * 0.1) * 2 * r, 4);
    expect(m.getParameterValueById('A2')).toBeCloseTo(-45 * r + Math.sin(13.8 * 0.1 - 0.6) * 3 * r, 4);
  });
});

describe('face override', () => {
  const model = () => fakeModel(FACE_VARIANT_IDS.map((id) => [id, -30, 30, 0.5]));
  test.each([
    ['hit', [1, 0, 0]],
    ['sad', [0, 1, 0]],
    ['speechless', [0, 0, 1]],
  ])('%s switches its face and holds the eyes open and still', (name, switches) => {
    const m = model();
    applyFaceOverride(m, FACE_VARIANT_IDS, name);
    const v = FACE_VARIANT_IDS.map((id) => m.getParameterValueById(id));
    expect(v.slice(0, 3)).toEqual(switches);
    expect(v.slice(3, 7)).toEqual([1, 1, 0, 0]);
    expect(v.slice(7).every((x) => x === 0)).toBe(true);
  });
  test('other faces clear the switches and leave the eyes', () => {
    const m = model();
    applyFaceOverride(m, FACE_VARIANT_IDS, 'happy');
    expect(FACE_VARIANT_IDS.slice(0, 3).map((id) => m.getParameterValueById(id))).toEqual([0, 0, 0]);
    expect(m.getParameterValueById('ParamEyeLOpen')).toBe(0.5);
    applyFaceOverride(m, FACE_VARIANT_IDS, null);
    expect(m.getParameterValueById('Param28')).toBe(0.5);
  });
});

describe('motion-aware eye blink', () => {
  test('the motion wins while it plays, then the eyes blend into blinking over 0.18 s', () => {
    const m = fakeModel([['E', 0, 1, 1]]);
    let blinkValue = 0.2;
    const blink = { getParameterIds: () => ['E'], updateParameters: (model) => model.setParameterValueById('E', blinkValue), calls: 0 };
    let motion = true;
    const u = new MotionAwareEyeBlinkUpdater(() => motion, blink);
    m.setParameterValueById('E', 0.9); // the motion's eyes
    u.onLateUpdate(m, 0.02);
    expect(m.getParameterValueById('E')).toBeCloseTo(0.9, 6);
    motion = false;
    blinkValue = 0.5;
    u.onLateUpdate(m, 0.09);
    expect(m.getParameterValueById('E')).toBeCloseTo(0.9 + (0.5 - 0.9) * ss(0.5), 5);
    u.onLateUpdate(m, 0.09);
    expect(m.getParameterValueById('E')).toBeCloseTo(0.5, 6);
  });
});

describe('expression queue', () => {
  test('replaced expressions leave when their fade-out is over, never the newest', () => {
    const m = fakeModel([['A', -10, 10, 0]]);
    const mgr = new CubismExpressionMotionManager();
    const u = new ExpressionQueueUpdater(mgr);
    const e = (out) => CubismExpressionMotion.create(JSON.stringify({ FadeInTime: 0.1, FadeOutTime: out, Parameters: [{ Id: 'A', Value: 1 }] }));
    mgr.startMotion(e(0.3), false);
    u.onLateUpdate(m, 0.1);
    mgr.startMotion(e(0.6), false);
    u.onLateUpdate(m, 0.05);
    mgr.startMotion(e(0.3), false);
    u.onLateUpdate(m, 0.05);
    expect(mgr.getCubismMotionQueueEntries()).toHaveLength(3);
    u.onLateUpdate(m, 0.2); // the first ends at 0.4
    expect(mgr.getCubismMotionQueueEntries()).toHaveLength(2);
    u.onLateUpdate(m, 1);
    expect(mgr.getCubismMotionQueueEntries()).toHaveLength(1);
    u.onLateUpdate(m, 10);
    expect(mgr.getCubismMotionQueueEntries()).toHaveLength(1);
  });
});

import { describe, test, expect } from 'vitest';
import { fakeModel } from '../../cubism/fixtures.js';
import { GazeController } from '../../../src/pet/model/GazeController.js';
import { CubismLook, LookParameterData } from '../../../src/cubism/look.js';
import { LOOK_ROWS } from '../../../src/pet/model/constants.js';

const IDS = ['ParamAngleX', 'ParamAngleY', 'ParamAngleZ', 'ParamBodyAngleX', 'ParamEyeBallX', 'ParamEyeBallY'];

function setup() {
  const model = fakeModel(IDS.map((id) => [id, -30, 30, 0]));
  const look = CubismLook.create();
  look.setParameters(LOOK_ROWS.map(([id, x, y, xy]) => new LookParameterData(id, x, y, xy)));
  const gaze = new GazeController(look, 'ParamEyeBallX', 'ParamEyeBallY');
  const frame = (inputs = {}, dt = 0.1, base = {}) => {
    for (const id of IDS) model.setParameterValueById(id, base[id] ?? 0);
    gaze.update(model, dt, { motionActive: false, reduction: 1, eyeOpenness: 1, ...inputs });
    return Object.fromEntries(IDS.map((id) => [id, model.getParameterValueById(id)]));
  };
  const settle = (inputs, seconds = 5, base) => {
    let v;
    for (let i = 0; i < seconds * 10; i++) v = frame(inputs, 0.1, base);
    return v;
  };
  return { gaze, frame, settle };
}

describe('gaze', () => {
  test('a target far outside the view is full left, not beyond; the eyes stay within the limit', () => {
    const { gaze, settle } = setup();
    gaze.setTarget(-3, 0.5);
    expect(gaze.targetX).toBe(-1);
    const v = settle();
    expect(v.ParamAngleX).toBeCloseTo(-12, 2);
    expect(v.ParamBodyAngleX).toBeCloseTo(-4, 2);
    expect(v.ParamEyeBallX).toBeCloseTo(-18, 2);
    gaze.setTarget(1, 1);
    const d = settle();
    expect(Math.hypot(d.ParamEyeBallX, d.ParamEyeBallY)).toBeCloseTo(20, 3);
    expect(d.ParamAngleZ).toBeCloseTo(-8, 2);
  });

  test('non-finite targets are ignored', () => {
    const { gaze } = setup();
    gaze.setTarget(NaN, 0.2);
    gaze.setTarget(0.2, Infinity);
    expect(gaze.active).toBe(false);
  });

  test('petting reduction gives a quarter of the turn and of the eye travel', () => {
    const { gaze, settle } = setup();
    gaze.setTarget(1, 0.5);
    const v = settle({ reduction: 0.25 });
    expect(v.ParamAngleX).toBeCloseTo(3, 2);
    expect(v.ParamEyeBallX).toBeCloseTo(4.5, 2);
  });

  test('during a motion the head weight decays while the eyes keep following', () => {
    const { gaze, settle, frame } = setup();
    gaze.setTarget(1, 0.5);
    settle();
    const first = frame({ motionActive: true });
    expect(first.ParamAngleX).toBeCloseTo(12 * Math.exp(-0.1 / 0.22), 2);
    const v = settle({ motionActive: true });
    expect(v.ParamAngleX).toBeCloseTo(0, 2);
    expect(v.ParamEyeBallX).toBeCloseTo(18, 2);
    gaze.clearTarget();
    const blended = settle({ motionActive: true }, 5, { ParamEyeBallX: 7 });
    expect(blended.ParamEyeBallX).toBeCloseTo(7, 2);
  });

  test('resting offsets per expression; closed eyes pull the eyeballs to the centre', () => {
    const { gaze, settle } = setup();
    gaze.setExpression('sleepy');
    expect(settle().ParamEyeBallY).toBeCloseTo(-7, 2);
    gaze.setExpression(null);
    expect(settle().ParamEyeBallY).toBeCloseTo(0, 2);
    gaze.setExpression('constructor');
    expect(settle().ParamEyeBallY).toBeCloseTo(0, 2);
    gaze.setTarget(1, 0.5);
    settle();
    expect(settle({ eyeOpenness: 0.5 }).ParamEyeBallX).toBeCloseTo(10, 3);
    expect(settle({ eyeOpenness: 0 }).ParamEyeBallX).toBe(0);
  });

  test('a frame of 0.5 s moves as far as one of 0.1 s; a bad dt does nothing', () => {
    const a = setup();
    const b = setup();
    a.gaze.setTarget(1, 0.5);
    b.gaze.setTarget(1, 0.5);
    expect(a.frame({}, 0.5).ParamAngleX).toBeCloseTo(b.frame({}, 0.1).ParamAngleX, 6);
    expect(a.frame({}, NaN).ParamAngleX).toBe(0);
    expect(a.frame({}, 0).ParamAngleX).toBe(0);
  });
});

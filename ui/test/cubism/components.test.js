import { describe, test, expect } from 'vitest';
import { CubismEyeBlink } from '../../src/cubism/eyeBlink.js';
import { CubismBreath, BreathParameterData } from '../../src/cubism/breath.js';
import { CubismLook, LookParameterData } from '../../src/cubism/look.js';
import { CubismPhysics } from '../../src/cubism/physics.js';
import { CubismUpdateScheduler, ICubismUpdater } from '../../src/cubism/updaters.js';
import { CubismModelSettingJson } from '../../src/cubism/modelSetting.js';
import { readPublic, loadCore } from '../helpers/core.js';
import { fakeModel } from './fixtures.js';

describe('eye blink', () => {
  test('default timing: closes over 0.1 s, stays shut 0.05 s, opens over 0.15 s', () => {
    const model = fakeModel([['E', 0, 1, 1]]);
    const blink = CubismEyeBlink.create(null, () => 0.25); // next blink 0.25 x 7 = 1.75 s after the first frame
    blink.setParameterIds(['E']);
    const at = [];
    const dt = 0.01;
    for (let i = 1; i <= 220; i++) {
      blink.updateParameters(model, dt);
      at.push(model.getParameterValueById('E'));
    }
    const v = (t) => at[Math.round(t / dt) - 1];
    expect(v(1.7)).toBe(1);
    expect(v(1.81)).toBeCloseTo(0.5, 1); // half shut 0.05 s into the closing
    expect(v(1.88)).toBe(0);
    expect(v(2.0)).toBeGreaterThan(0.3);
    expect(v(2.1)).toBe(1);
  });

  test('tells how soon the next blink begins, and 0 while one runs', () => {
    const model = fakeModel([['E', 0, 1, 1]]);
    const blink = CubismEyeBlink.create(null, () => 0.25);
    blink.setParameterIds(['E']);
    expect(blink.secondsUntilBlink()).toBe(0); // nothing scheduled yet
    blink.updateParameters(model, 0.05);
    expect(blink.secondsUntilBlink()).toBeCloseTo(1.75, 9);
    blink.updateParameters(model, 1.0);
    expect(blink.secondsUntilBlink()).toBeCloseTo(0.75, 9);
    blink.updateParameters(model, 0.8); // past it: the blink begins
    expect(blink.secondsUntilBlink()).toBe(0);
    for (let i = 0; i < 40; i++) blink.updateParameters(model, 0.01);
    expect(blink.secondsUntilBlink()).toBeGreaterThan(0);
  });
});

describe('breath and look', () => {
  test('breath adds offset + peak x sin(2 pi t / cycle) times its weight', () => {
    const model = fakeModel([['B', -100, 100, 0]]);
    const breath = CubismBreath.create();
    breath.setParameters([new BreathParameterData('B', 1, 10, 4, 0.5)]);
    breath.updateParameters(model, 1); // quarter cycle
    expect(model.getParameterValueById('B')).toBeCloseTo((1 + 10) * 0.5, 5);
  });

  test('look adds factorX x + factorY y + factorXY x y', () => {
    const model = fakeModel([['Z', -30, 30, 0]]);
    const look = CubismLook.create();
    look.setParameters([new LookParameterData('Z', 2, 3, -8)]);
    look.updateParameters(model, 0.5, -1);
    expect(model.getParameterValueById('Z')).toBeCloseTo(1 - 3 + 4, 6);
  });
});

describe('model parameters', () => {
  test('set and add clamp to the range; non-finite writes are ignored', () => {
    const model = fakeModel([['P', -1, 1, 0]]);
    model.setParameterValueById('P', 5);
    expect(model.getParameterValueById('P')).toBe(1);
    model.addParameterValueById('P', -7);
    expect(model.getParameterValueById('P')).toBe(-1);
    model.setParameterValueById('P', NaN);
    model.addParameterValueById('P', Infinity);
    expect(model.getParameterValueById('P')).toBe(-1);
    expect(model.getParameterIndex('nope')).toBe(-1);
  });
});

describe('physics', () => {
  test('the shipped settings stay bounded and finite under wild input', () => {
    const physics = CubismPhysics.create(readPublic('/live2d/nuvel/16.physics3.json'));
    expect(physics.getSettingCount()).toBe(15);
    const json = JSON.parse(new TextDecoder().decode(readPublic('/live2d/nuvel/16.physics3.json')));
    const ids = new Set();
    for (const s of json.PhysicsSettings) for (const x of [...s.Input.map((i) => i.Source.Id), ...s.Output.map((o) => o.Destination.Id)]) ids.add(x);
    const model = fakeModel([...ids].map((id) => [id, -30, 30, 0]));
    let seed = 7;
    const rand = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
    for (let f = 0; f < 600; f++) {
      for (const s of json.PhysicsSettings) for (const i of s.Input) model.setParameterValueById(i.Source.Id, rand() * 60 - 30);
      physics.evaluate(model, f % 50 === 0 ? 0.5 : 1 / 60);
      for (const id of ids) {
        const v = model.getParameterValueById(id);
        expect(Number.isFinite(v) && Math.abs(v) <= 30).toBe(true);
      }
    }
  });

  test('a chain at rest stays at rest; a zero or bad dt changes nothing', () => {
    const physics = CubismPhysics.create(readPublic('/live2d/nuvel/16.physics3.json'));
    const model = fakeModel([
      ['ParamAngleX', -30, 30, 0],
      ['ParamAngleY', -30, 30, 0],
      ['ParamAngleZ', -30, 30, 0],
      ['Param_Angle_Rotation_1_ArtMesh8', -30, 30, 0],
    ]);
    for (const dt of [1 / 60, 0, NaN, -1]) physics.evaluate(model, dt);
    expect(model.getParameterValueById('Param_Angle_Rotation_1_ArtMesh8')).toBeCloseTo(0, 6);
  });
});

test('the scheduler runs updaters by ascending execution order, stable for ties', () => {
  const ran = [];
  const u = (order, tag) => Object.assign(new ICubismUpdater(order), { onLateUpdate: () => ran.push(tag) });
  const s = new CubismUpdateScheduler();
  for (const x of [u(500, 'breath'), u(200, 'blink'), u(300, 'expression'), u(300, 'second')]) s.addUpdatableList(x);
  s.onLateUpdate({}, 0.1);
  expect(ran).toEqual(['blink', 'expression', 'second', 'breath']);
});

test('settings lookups use own keys only', () => {
  const s = new CubismModelSettingJson(JSON.stringify({ FileReferences: { Motions: { nod: [{ File: 'a' }] } } }));
  expect(s.getMotionCount('nod')).toBe(1);
  for (const name of ['constructor', '__proto__', 'toString', 'hasOwnProperty']) expect(s.getMotionCount(name)).toBe(0);
  expect(s.getMotionFadeInTimeValue('nod', 0)).toBe(-1);
});

test('the framework starts once the core script is present', async () => {
  const { CubismFramework } = await import('../../src/cubism/framework.js');
  loadCore();
  expect(CubismFramework.startUp()).toBe(true);
  CubismFramework.initialize();
  expect(CubismFramework.isInitialized()).toBe(true);
  expect(CubismFramework.getIdManager().getId('ParamAngleX')).toBe(CubismFramework.getIdManager().getId('ParamAngleX'));
});

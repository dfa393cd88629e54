import { describe, test, expect } from 'vitest';
import { CubismExpressionMotion, CubismExpressionMotionManager } from '../../src/cubism/expression.js';
import { fakeModel } from './fixtures.js';

const rows = [
  ['A', -10, 10, 0],
  ['M', 0, 1, 1],
  ['O', -10, 10, 0],
];
const expr = (fadeIn, fadeOut, params) =>
  CubismExpressionMotion.create(JSON.stringify({ Type: 'Live2D Expression', FadeInTime: fadeIn, FadeOutTime: fadeOut, Parameters: params }));

// Runs one manager frame over base values, as the controller does after loading the saved parameters.
function frame(model, mgr, dt, base = { A: 2, M: 1, O: 3 }) {
  for (const [id, v] of Object.entries(base)) model.setParameterValueById(id, v);
  mgr.updateMotion(model, dt);
  return Object.fromEntries(Object.keys(base).map((id) => [id, model.getParameterValueById(id)]));
}

describe('expression blends', () => {
  const happy = () =>
    expr(0, 0, [
      { Id: 'A', Value: 1, Blend: 'Add' },
      { Id: 'M', Value: 0.5, Blend: 'Multiply' },
      { Id: 'O', Value: -4, Blend: 'Overwrite' },
    ]);

  test('Add, Multiply and Overwrite at full weight', () => {
    const model = fakeModel(rows);
    const mgr = new CubismExpressionMotionManager();
    mgr.startMotion(happy(), false);
    expect(frame(model, mgr, 0.1)).toEqual({ A: 3, M: 0.5, O: -4 });
  });

  test('half way through the fade-in', () => {
    const model = fakeModel(rows);
    const mgr = new CubismExpressionMotionManager();
    mgr.startMotion(
      expr(1, 1, [
        { Id: 'A', Value: 4, Blend: 'Add' },
        { Id: 'M', Value: 0, Blend: 'Multiply' },
      ]),
      false,
    );
    frame(model, mgr, 0);
    const v = frame(model, mgr, 0.5);
    expect(v.A).toBeCloseTo(2 + 4 * 0.5, 5);
    expect(v.M).toBeCloseTo(0.5, 5);
  });

  test('a replacing expression takes over as the old one fades out; blend names default to Add', () => {
    const model = fakeModel(rows);
    const mgr = new CubismExpressionMotionManager();
    mgr.startMotion(expr(0, 0.5, [{ Id: 'A', Value: 4 }]), false);
    frame(model, mgr, 0.1);
    mgr.startMotion(expr(0.5, 0.5, [{ Id: 'A', Value: -2, Blend: 'Add' }]), false);
    const entries = mgr.getCubismMotionQueueEntries();
    expect(entries[0].getEndTime()).toBeCloseTo(0.6, 6);
    frame(model, mgr, 0);
    expect(frame(model, mgr, 0.5).A).toBeCloseTo(0, 5);
  });
});

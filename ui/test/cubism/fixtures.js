// Small stand-ins for the model in framework tests.
import { CubismModel } from '../../src/cubism/model.js';

// A CubismModel over a fake core model with the given [id, min, max, default] rows.
export function fakeModel(rows) {
  const core = {
    parameters: {
      ids: rows.map((r) => r[0]),
      minimumValues: Float32Array.from(rows.map((r) => r[1])),
      maximumValues: Float32Array.from(rows.map((r) => r[2])),
      defaultValues: Float32Array.from(rows.map((r) => r[3])),
      values: Float32Array.from(rows.map((r) => r[3])),
    },
    drawables: { count: 0, resetDynamicFlags() {} },
    update() {},
    release() {},
  };
  return new CubismModel(core);
}

export const motionJson = (duration, curves, extra = {}) =>
  JSON.stringify({ Version: 3, Meta: { Duration: duration, Fps: 30, Loop: false, AreBeziersRestricted: true, ...extra }, Curves: curves });

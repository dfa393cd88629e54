// Invariants of the shipped character files that the controller and the idle behaviour rely on.
import { test, expect } from 'vitest';
import { readPublic } from '../../helpers/core.js';
import { parseSegments, evaluateCurve } from '../../../src/cubism/motion.js';
import { ACTION_NAMES } from '../../../src/pet/model/constants.js';

const HOME = '/live2d/nuvel/';
const json = (path) => JSON.parse(new TextDecoder().decode(readPublic(HOME + path)));
const settings = json('16.model3.json');

test.each(ACTION_NAMES)('motion %s: 30 parameter curves, face variants at 0, at rest one fade-out before the end', (name) => {
  const [entry] = settings.FileReferences.Motions[name];
  const motion = json(entry.File);
  const first = json(settings.FileReferences.Motions.nod[0].File);
  expect(motion.Meta.Fps).toBe(30);
  expect(motion.Meta.Loop).toBe(false);
  expect(motion.Curves.map((c) => c.Id)).toEqual(first.Curves.map((c) => c.Id));
  expect(motion.Curves).toHaveLength(30);
  expect(motion.Curves.every((c) => c.Target === 'Parameter')).toBe(true);
  for (const c of motion.Curves) {
    const curve = parseSegments(c.Segments);
    const rest = c.Id === 'ParamEyeLOpen' || c.Id === 'ParamEyeROpen' ? 1 : 0;
    for (let t = motion.Meta.Duration - entry.FadeOutTime; t <= motion.Meta.Duration; t += 0.05) {
      expect(evaluateCurve(curve, t, motion.Meta.AreBeziersRestricted)).toBeCloseTo(rest, 6);
    }
    if (['Param33', 'Param34', 'Param35'].includes(c.Id)) {
      for (let t = 0; t <= motion.Meta.Duration; t += 0.1) expect(evaluateCurve(curve, t, true)).toBe(0);
    }
  }
});

test('expressions and the manifest name only parameters of the model', () => {
  const ids = new Set(json('16.cdi3.json').Parameters.map((p) => p.Id));
  for (const e of settings.FileReferences.Expressions) {
    for (const p of json(e.File).Parameters) expect(ids.has(p.Id)).toBe(true);
  }
  const manifest = json('actions.json');
  expect(manifest.actions.map((a) => a.name)).toEqual(ACTION_NAMES);
  expect(/[\u4e00-\u9fff]/.test(manifest._comment)).toBe(true);
});

// The pet may load the half-size texture in place of the listed one; both must be the same atlas.
test('the texture ships at 2048 and at 1024 pixels square', () => {
  const size = (path) => {
    const view = new DataView(readPublic(HOME + path));
    return [view.getUint32(16), view.getUint32(20)];
  };
  expect(size(settings.FileReferences.Textures[0])).toEqual([2048, 2048]);
  expect(size('16.1024/texture_00.png')).toEqual([1024, 1024]);
});

import { describe, test, expect, vi } from 'vitest';
import { loadPetModel, param, run, HOME } from '../../helpers/model.js';
import { loadCore, readPublic } from '../../helpers/core.js';
import { PetModel } from '../../../src/pet/model/PetModel.js';
import { ACTION_NAMES, MotionPriority } from '../../../src/pet/model/constants.js';

const settings = () => JSON.parse(new TextDecoder().decode(readPublic(`${HOME}16.model3.json`)));
// Every parameter's value: what she shows.
const pose = (model) => {
  const core = model.getModel();
  return Array.from({ length: core.getParameterCount() }, (_, i) => core.getParameterValueByIndex(i));
};
const HOSTILE = ['constructor', '__proto__', 'toString', 'hasOwnProperty', 'cheerful', '', 42, {}];

describe('before loading', () => {
  test('every operation is a no-op', () => {
    loadCore();
    const m = new PetModel({ fetch: async () => ({ ok: false }) });
    expect([m.isReady(), m.playAction('nod'), m.startExpression('happy'), m.isActionPlaying()]).toEqual([false, false, false, false]);
    expect([m.getStaticBounds(), m.getDynamicBounds(), m.getInteractionParamInfo(), m.getCurrentExpression()]).toEqual([null, null, null, null]);
    expect([m.startMotion('nod', 0, 3), m.startRandomMotion('nod', 3), m.boundsW, m.boundsH]).toEqual([-1, -1, 1, 1]);
    expect(() => {
      m.update(1 / 60);
      m.draw(null);
      m.setInteractionOffsets(1, 2, 3, 4);
      m.setEyeOverride(true, 0, 0);
      m.setEarInteraction(true, 1, 1);
      m.setFaceCheek(true, 1);
      m.setLookTarget(0.5, 0.5);
      m.setPettingLookAtReduction(true);
    }).not.toThrow();
  });
});

describe('loading the character', () => {
  test('expressions, actions, bounds and parameter info', async () => {
    const { model } = await loadPetModel();
    expect(model.getExpressionNames()).toEqual([
      'neutral',
      'happy',
      'angry',
      'sad',
      'surprised',
      'shy',
      'sleepy',
      'smug',
      'speechless',
      'worried',
      'serious',
      'hit',
    ]);
    expect(model.actionManifest.map((a) => a.name)).toEqual(ACTION_NAMES);
    const b = model.getStaticBounds();
    expect(b.minX + b.maxX).toBeCloseTo(0, 5);
    expect(b.minY + b.maxY).toBeCloseTo(0, 5);
    expect(model.boundsAspect).toBeCloseTo(548 / 796.5, 2);
    expect(model.getInteractionParamInfo()).toEqual({
      angleXMin: -30,
      angleXMax: 30,
      angleYMin: -30,
      angleYMax: 30,
      angleZMin: -30,
      angleZMax: 30,
      bodyXMin: -10,
      bodyXMax: 10,
      eyeLMin: 0,
      eyeLMax: 1,
      eyeRMin: 0,
      eyeRMax: 1,
      hasEyes: true,
    });
    expect(model.ear.scale).toBe(12);
    expect([model.ear.leftId, model.ear.rightId]).toEqual(['Param9', 'Param13']);
    expect(model.handRaise.rig).toEqual({ enabled: 'Param30', forearm: 'Param31', hand: 'Param36' });
  });

  // The warning it gives is the loader's (PetModelLoader.test.js).
  test('a failed motion is not played and loading goes on; a failed expression is left out', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { model } = await loadPetModel({ overrides: { [`${HOME}motions/nod.motion3.json`]: null, [`${HOME}expressions/smug.exp3.json`]: null } });
    warn.mockRestore();
    expect(model.isReady()).toBe(true);
    expect(model.playAction('nod')).toBe(false);
    expect(model.playAction('sway')).toBe(true);
    expect(model.getExpressionNames()).not.toContain('smug');
    expect(model.startExpression('smug')).toBe(false);
  });

  test('a group with several files picks uniformly, a file that did not load plays nothing', async () => {
    const s = settings();
    s.FileReferences.Motions.nod = [{ File: 'motions/nod.motion3.json' }, { File: 'motions/missing.motion3.json' }];
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    let r = 0;
    const { model } = await loadPetModel({ settings: s, random: () => r });
    warn.mockRestore();
    expect(model.playAction('nod')).toBe(true);
    r = 0.99;
    expect(model.playAction('nod')).toBe(false);
  });
});

describe('expressions and actions', () => {
  test('startExpression: neutral while neutral starts nothing, the same name twice starts once', async () => {
    const { model } = await loadPetModel();
    const { model: twin } = await loadPetModel();
    expect(model.startExpression('neutral')).toBe(true);
    expect(model.startExpression(null)).toBe(true);
    expect(model.getCurrentExpression()).toBeNull();
    for (const m of [model, twin]) {
      expect(m.startExpression('happy')).toBe(true);
      run(m, 0.2);
    }
    expect(model.startExpression('happy')).toBe(true);
    expect(model.getCurrentExpression()).toBe('happy');
    expect(model.gaze.offsetGoalY).toBe(2);
    for (const m of [model, twin]) run(m, 0.2);
    expect(pose(model)).toEqual(pose(twin));
    for (const m of [model, twin]) {
      expect(m.startExpression('neutral')).toBe(true);
      run(m, 0.1);
    }
    expect(model.startExpression('neutral')).toBe(true);
    expect(model.startExpression(null)).toBe(true);
    for (const m of [model, twin]) run(m, 0.2);
    expect(pose(model)).toEqual(pose(twin));
    expect(model.getCurrentExpression()).toBeNull();
    expect(model.gaze.offsetGoalY).toBe(0);
  });

  test.each(HOSTILE)('unknown names are refused: %s', async (name) => {
    const { model } = await loadPetModel();
    const { model: twin } = await loadPetModel();
    for (const m of [model, twin]) m.playAction('sway');
    expect(model.startExpression(name)).toBe(false);
    expect(model.playAction(name)).toBe(false);
    expect(model.startMotion(name, 0, MotionPriority.Force)).toBe(-1);
    expect(model.getCurrentExpression()).toBeNull();
    // Nothing else started: she moves as the model that only plays the sway.
    for (const m of [model, twin]) run(m, 1);
    expect(pose(model)).toEqual(pose(twin));
  });

  test('wave raises the hand at once over a playing action; a following nod releases it', async () => {
    const { model } = await loadPetModel();
    expect(model.playAction('sway')).toBe(true);
    run(model, 0.5);
    expect(model.playAction('wave')).toBe(true);
    run(model, 1);
    expect(param(model, 'Param30')).toBeGreaterThan(0.9);
    expect(model.playAction('nod')).toBe(true);
    expect(model.handRaise.sinceTrigger).toBe(-1);
    run(model, 1);
    expect(param(model, 'Param30')).toBe(0);
  });

  test('shy_sway starts the action blush for its duration less 1.2 s; other actions release it', async () => {
    const { model } = await loadPetModel();
    model.playAction('shy_sway');
    expect(model.cheek.actionRemaining).toBeCloseTo(4.2, 6);
    run(model, 1);
    expect(param(model, 'ParamCheek')).toBeGreaterThan(0.95);
    model.playAction('nod');
    expect(model.cheek.actionRemaining).toBe(0);
  });

  test('startMotion needs a priority above the current one', async () => {
    const { model } = await loadPetModel();
    expect(model.startMotion('nod', 0, MotionPriority.Normal)).toBeGreaterThan(0);
    expect(model.startMotion('sway', 0, MotionPriority.Normal)).toBe(-1);
    expect(model.startMotion('sway', 5, MotionPriority.Force)).toBe(-1);
    expect(model.startMotion('sway', 0, MotionPriority.Force)).toBeGreaterThan(0);
    expect(model.isActionPlaying()).toBe(true);
    run(model, 6);
    expect(model.isActionPlaying()).toBe(false);
    expect(model.startRandomMotion('wave', MotionPriority.Idle)).toBeGreaterThan(0);
  });
});

describe('frame', () => {
  test('the three special faces show only through the face override, eyes open and still', async () => {
    const s = settings();
    const motion = JSON.parse(new TextDecoder().decode(readPublic(`${HOME}motions/nod.motion3.json`)));
    for (const c of motion.Curves)
      if (c.Id === 'Param33' || c.Id === 'ParamEyeLOpen') c.Segments = [0, c.Id === 'Param33' ? 1 : 0.1, 0, 3.2, c.Id === 'Param33' ? 1 : 0.1];
    const { model } = await loadPetModel({ settings: s, overrides: { [`${HOME}motions/nod.motion3.json`]: JSON.stringify(motion) } });
    model.playAction('nod');
    run(model, 1);
    expect(param(model, 'Param33')).toBe(0);
    expect(param(model, 'ParamEyeLOpen')).toBeLessThan(0.2); // the motion's eyes win over the blink
    model.setLookTarget(1, 1);
    model.startExpression('hit');
    run(model, 0.5);
    expect([param(model, 'Param33'), param(model, 'Param34'), param(model, 'Param35')]).toEqual([1, 0, 0]);
    expect([param(model, 'ParamEyeLOpen'), param(model, 'ParamEyeROpen'), param(model, 'ParamEyeBallX'), param(model, 'Param')]).toEqual([1, 1, 0, 0]);
    model.startExpression('sad');
    run(model, 0.1);
    expect([param(model, 'Param33'), param(model, 'Param34')]).toEqual([0, 1]);
  });

  test('a motion started mid-blink shows its own eyes at once and hands back to blinking smoothly', async () => {
    const { model } = await loadPetModel({ random: () => 0 }); // blinks back to back
    let guard = 0;
    while (param(model, 'ParamEyeLOpen') > 0.6 && guard++ < 100) model.update(1 / 60);
    expect(param(model, 'ParamEyeLOpen')).toBeLessThan(0.6);
    model.playAction('sway');
    model.update(1 / 60);
    expect(param(model, 'ParamEyeLOpen')).toBeCloseTo(1, 5);
    while (model.isActionPlaying()) model.update(1 / 60);
    model.update(1 / 60); // first frame without the motion: 1 / 60 s into the 0.18 s release
    expect(param(model, 'ParamEyeLOpen')).toBeGreaterThan(0.97);
  });

  test('non-finite inputs never reach the parameters', async () => {
    const { model } = await loadPetModel();
    model.setInteractionOffsets(NaN, Infinity, -Infinity, 'x');
    model.setEyeOverride(true, NaN, undefined, 'sideways');
    model.setEarInteraction(true, NaN, Infinity);
    model.setFaceCheek(true, NaN);
    model.setLookTarget(NaN, 0.5);
    model.update(NaN);
    model.update(-1);
    run(model, 1);
    const core = model.getModel();
    for (let i = 0; i < core.getParameterCount(); i++) expect(Number.isFinite(core.getParameterValueByIndex(i))).toBe(true);
    expect(model.eyeOverride.side).toBe('both');
  });

  test('breath and blinking run on the frame clock only', async () => {
    const { model } = await loadPetModel({ random: () => 0 });
    run(model, 0.8, 0.01);
    expect(param(model, 'ParamBreath')).toBeCloseTo(0.5 + 0.5 * Math.sin((2 * Math.PI * 0.8) / 3.2345), 2);
    const open = [];
    for (let i = 0; i < 100; i++) {
      model.update(0.01);
      open.push(param(model, 'ParamEyeLOpen'));
    }
    expect(Math.min(...open)).toBe(0);
  });

  test('her reach holds her default pose and goes below her feet, where a sway takes her hem', async () => {
    const { model } = await loadPetModel();
    const s = model.getStaticBounds();
    const r = model.getReachBounds();
    expect([r.minX <= s.minX, r.maxX >= s.maxX, r.maxY >= s.maxY]).toEqual([true, true, true]);
    expect(s.minY - r.minY).toBeGreaterThan(0.005 * (s.maxY - s.minY));
  });

  test('her files carry the reach she would measure; a manifest without a whole box has it measured', async () => {
    const manifest = JSON.parse(new TextDecoder().decode(readPublic(`${HOME}actions.json`)));
    const reachWith = async (reach) => {
      const { model } = await loadPetModel({ overrides: { [`${HOME}actions.json`]: JSON.stringify({ ...manifest, reach }) } });
      return model.getReachBounds();
    };
    const measured = await reachWith(undefined);
    expect(manifest.reach).toEqual(measured);
    const { model } = await loadPetModel();
    expect(model.getReachBounds()).toEqual(measured);
    const wide = { minX: -3, minY: -2, maxX: 3, maxY: 2 };
    expect(await reachWith(wide)).toEqual(wide);
    // A box inside her default pose still holds that pose.
    expect(await reachWith({ minX: 0, minY: 0, maxX: 0, maxY: 0 })).toEqual(model.getStaticBounds());
    for (const partial of [{ ...wide, maxY: null }, { ...wide, minX: 'far' }, 'wide']) expect(await reachWith(partial)).toEqual(measured);
  });

  test.each(['idle', ...ACTION_NAMES])('%s: her hem and her head stay inside her reach', async (name) => {
    const { model } = await loadPetModel();
    const r = model.getReachBounds();
    const height = r.maxY - r.minY;
    if (name !== 'idle') model.playAction(name);
    for (let t = 0; t < 7; t += 1 / 30) {
      model.update(1 / 30);
      const d = model.getDynamicBounds();
      expect(d.minY, `${t.toFixed(2)} s`).toBeGreaterThanOrEqual(r.minY - 1e-4 * height);
      // Between the sampled poses her head may rise a hair more: under a pixel at any size.
      expect(d.maxY, `${t.toFixed(2)} s`).toBeLessThanOrEqual(r.maxY + 5e-4 * height);
    }
  });

  test.each(ACTION_NAMES)('%s stays inside the 1.3 render margin and ends at rest', async (name) => {
    const { model } = await loadPetModel();
    model.setLookTarget(1, 1);
    model.playAction(name);
    const b = model.getStaticBounds();
    const lim = { x: (b.maxX - b.minX) * 0.65, y: (b.maxY - b.minY) * 0.65 };
    for (let t = 0; t < 7; t += 1 / 30) {
      model.update(1 / 30);
      const d = model.getDynamicBounds();
      expect(Math.max(-d.minX, d.maxX)).toBeLessThanOrEqual(lim.x);
      expect(Math.max(-d.minY, d.maxY)).toBeLessThanOrEqual(lim.y);
    }
    expect(model.isActionPlaying()).toBe(false);
  });
});

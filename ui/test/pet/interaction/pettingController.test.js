import { describe, test, expect } from 'vitest';
import { HeadPettingController } from '../../../src/pet/interaction/HeadPettingController.js';
import { rig, fakeModel, INFO } from './pettingFixtures.js';

const tags = (env) => env.asked.map((a) => a.tag);
const lastOffsets = (model) => model.calls.offsets.at(-1);

describe('starting a session', () => {
  test.each([
    ['a right press in the zone', {}, true],
    ['a left press in the zone', { isSecondary: false }, false],
    ['a right press outside the zone', { normY: 0.6 }, false],
  ])('%s', (_name, extra, started) => {
    const { c, press, release } = rig();
    expect(press(extra)).toBe(started);
    expect(c.state).toBe(started ? 'pressed' : 'inactive');
    expect(release(extra)).toBe(started);
  });

  test('a press while pressed or petting is refused; one while finishing starts afresh', () => {
    const { c, press, release, rubUntilPetting, idle } = rig();
    press();
    expect(press()).toBe(false);
    rubUntilPetting();
    expect([c.state, press()]).toEqual(['petting', false]);
    release();
    idle(3);
    expect(c.state).toBe('finishing');
    expect(press()).toBe(true);
    expect(c.state).toBe('pressed');
  });

  test('moves outside a session are not taken', () => {
    const { c, ctx } = rig();
    expect(c.onPointerMove(ctx(120))).toBe(false);
  });
});

describe('the petting state machine', () => {
  test('pressed -> petting -> finishing -> inactive, with the gaze eased while stroked', () => {
    const { c, env, press, release, rubUntilPetting, rubFor, idle } = rig();
    press();
    expect(rubUntilPetting()).toBeGreaterThan(0);
    expect([c.isPettingModeActive, c.isPettingSessionActive]).toEqual([true, true]);
    rubFor(0.5);
    expect(Math.abs(lastOffsets(env.model)[0])).toBeGreaterThan(1);
    expect(lastOffsets(env.model)[1]).toBeLessThan(-1); // lowered while stroked
    expect(env.model.calls.eyes.at(-1)[0]).toBe(true);
    expect(release()).toBe(true);
    expect(c.state).toBe('finishing');
    expect(c.dailyState.headPettingCountToday).toBe(1);
    idle(120);
    expect([c.state, c.isPettingModeActive]).toEqual(['inactive', false]);
    expect(lastOffsets(env.model)).toEqual([0, 0, 0, 0]);
    expect(env.model.calls.eyes.at(-1)[0]).toBe(false);
    // Forced off by the reset at the press, on once while stroked, off at the release, forced off again.
    expect(env.model.calls.look).toEqual([false, true, false, false]);
  });

  test('releasing while still pressed counts nothing, says nothing, and still finishes for 600 ms', () => {
    const { c, env, press, release, idle } = rig({ random: 0 });
    press();
    idle(5);
    release();
    expect(c.state).toBe('finishing');
    idle(35);
    expect(c.state).toBe('finishing');
    idle(2);
    expect(c.state).toBe('inactive');
    expect(c.dailyState.headPettingCountToday).toBe(0);
    expect(env.asked).toEqual([]);
  });

  test('at 30 frames per second the eyes close on the 30th frame and open on the 45th, which ends finishing', () => {
    const ms = 1000 / 30;
    const { c, env, press, release, rubUntilPetting, idle } = rig();
    press();
    rubUntilPetting(undefined, 120, ms);
    const eyes = env.model.calls.eyes;
    const atRecognition = eyes.length - 1; // the recognising frame's own tick is the first
    idle(28, ms);
    expect(eyes.at(-1)[0]).toBe(true);
    expect(eyes.at(-1)[1]).toBeGreaterThan(0);
    idle(1, ms);
    expect(eyes.length - atRecognition).toBe(30);
    expect(eyes.at(-1)).toEqual([true, 0, 0]);
    release();
    idle(44, ms);
    expect([c.state, eyes.at(-1)[0]]).toEqual(['finishing', true]);
    idle(1, ms);
    expect([c.state, eyes.at(-1)[0]]).toEqual(['inactive', false]);
  });

  test('ending without the model read resets at once; with it read the head eases back first', () => {
    const { c, env, press, idle } = rig();
    press();
    c.exitPettingMode('modeChanged');
    expect(c.state).toBe('inactive');
    expect(lastOffsets(env.model)).toEqual([0, 0, 0, 0]);
    press();
    idle(1);
    c.exitPettingMode('gestureCanceled');
    expect(c.state).toBe('finishing');
  });

  test('without a ready model the strokes are still recognised, but the head waits for it', () => {
    const { c, env, press, rubUntilPetting, idle } = rig();
    env.ready = false;
    press();
    expect(rubUntilPetting()).toBeGreaterThan(0);
    idle(5);
    expect([c.state, env.model.calls.offsets, env.model.calls.eyes]).toEqual(['petting', [], []]);
    env.ready = true;
    idle(1);
    expect(env.model.calls.offsets).toHaveLength(1);
    expect(env.model.calls.eyes.at(-1)[0]).toBe(true);
  });

  test('a model without the interaction parameters ends petting mode on the first tick', () => {
    const { c, env, press, idle } = rig({ model: fakeModel(null) });
    press();
    idle(1);
    expect(c.state).toBe('inactive');
    expect(lastOffsets(env.model)).toEqual([0, 0, 0, 0]);
  });

  test('setters that throw are ignored', () => {
    const broken = () => {
      throw new Error('torn down');
    };
    const model = { getInteractionParamInfo: () => ({ ...INFO }), setInteractionOffsets: broken, setEyeOverride: broken, setPettingLookAtReduction: broken };
    const { c, press, release, rubUntilPetting, idle } = rig({ model });
    expect(press()).toBe(true);
    expect(rubUntilPetting()).toBeGreaterThan(0);
    release();
    idle(120);
    expect(c.state).toBe('inactive');
  });
});

describe('the head while stroked', () => {
  test('pausing: stroke targets for 80 ms, the small held pose up to 450 ms, then back to rest while still petting', () => {
    const { c, env, press, rubUntilPetting, rubFor, idle } = rig();
    press();
    rubUntilPetting();
    rubFor(0.4);
    idle(25); // about 417 ms without input
    const [x, y, z] = lastOffsets(env.model);
    expect(Math.abs(x)).toBeCloseTo(2, 0);
    expect(Math.abs(z)).toBeCloseTo(2.6, 0);
    expect(Math.sign(x)).toBe(-Math.sign(z));
    expect(y).toBeCloseTo(-1.5, 1);
    idle(120);
    expect(lastOffsets(env.model).map((v) => Math.abs(v) < 0.01)).toEqual([true, true, true, true]);
    expect(c.state).toBe('petting');
  });

  test('the head stays inside the model ranges; a range without width does not limit', () => {
    const widest = (info) => {
      const model = fakeModel(info);
      const { press, rubUntilPetting, rubFor } = rig({ model });
      press();
      rubUntilPetting({ amp: 60, speed: 400 });
      rubFor(1, { amp: 60, speed: 400 });
      return [0, 1, 2].map((i) => Math.max(...model.calls.offsets.map((o) => Math.abs(o[i]))));
    };
    const [freeX, , freeZ] = widest(INFO);
    const [x, y, z] = widest({ ...INFO, angleXMin: -1, angleXMax: 1, angleYMin: -0.5, angleYMax: 0, angleZMin: 5, angleZMax: 5 });
    expect(freeX).toBeGreaterThan(2);
    expect(x).toBeLessThanOrEqual(1);
    expect(y).toBeLessThanOrEqual(0.5);
    expect(z).toBeCloseTo(freeZ, 9);
  });

  test('releaseFinishing hands over the pose only while finishing', () => {
    const model = fakeModel({ ...INFO, eyeRMin: 0.5, eyeRMax: 2 });
    const { c, env, press, release, rubUntilPetting, idle } = rig({ model });
    press();
    rubUntilPetting();
    expect(c.releaseFinishing()).toBe(null);
    idle(60);
    release();
    idle(1);
    const [headX, headY, headZ, bodyX] = lastOffsets(model);
    const [, eyeLeft, eyeRight] = model.calls.eyes.at(-1);
    const sent = model.calls.offsets.length;
    expect(c.releaseFinishing()).toEqual({ headX, headY, headZ, bodyX, eyeEnabled: true, eyeLeft, eyeRight });
    expect(eyeRight).toBeCloseTo(0.5 + eyeLeft * 1.5, 6);
    expect([c.state, c.releaseFinishing(), model.calls.offsets.length]).toEqual(['inactive', null, sent]);
    expect(env.model.calls.look.at(-1)).toBe(false);
  });
});

describe('petting lines', () => {
  test.each([
    ['the release 900 ms after recognition', 900, 'release', 0, false],
    ['the release 1100 ms after, draw 0.29', 1100, 'release', 0.29, true],
    ['the release 1100 ms after, draw 0.3', 1100, 'release', 0.3, false],
    ['a cancelled gesture', 1100, 'gestureCanceled', 0, false],
    ['a change of mode', 1100, 'modeChanged', 0, false],
  ])('end line: %s', (_name, afterMs, how, draw, asked) => {
    const { c, env, press, release, rubUntilPetting } = rig();
    press();
    rubUntilPetting();
    env.t += afterMs;
    env.draws = [draw];
    if (how === 'release') release();
    else c.exitPettingMode(how);
    expect(tags(env)).toEqual(asked ? ['petting_end'] : []);
  });

  test.each([
    [0, [0], 'petting_start', 0],
    [0, [0.4], null],
    [2, [0, 0.24], 'petting_repeat', 2],
    [2, [0, 0.25], 'petting_start', 0],
    [3, [0, 0.39], 'petting_repeat', 3],
    [3, [0, 0.4], 'petting_start', 0],
    [6, [0, 0.79], 'petting_repeat', 6],
    [7, [0, 0.8], 'petting_start', 0],
  ])('start line after %i sessions today, draws %j', (count, draws, tag, boost) => {
    const { env, press, rubUntilPetting, session } = rig();
    for (let i = 0; i < count; i++) session();
    expect(env.asked).toEqual([]);
    env.draws = [...draws];
    press();
    rubUntilPetting();
    expect(env.asked.map((a) => [a.scene, a.tag, a.boost])).toEqual(tag ? [['head_petting', tag, boost]] : []);
    expect(env.draws).toEqual([]);
  });

  test('no start line while the bubble shows one', () => {
    const { env, press, rubUntilPetting } = rig({ random: 0 });
    env.bubbleBusy = true;
    press();
    rubUntilPetting();
    expect(env.asked).toEqual([]);
  });

  test('the last four lines are excluded, a new day forgets them and the count', () => {
    const { c, env, session } = rig({ random: 0 });
    for (let i = 0; i < 6; i++) session();
    const played = env.played.map((l) => l.entryId);
    expect(played).toHaveLength(6);
    expect(env.asked.at(-1).exclude).toEqual(played.slice(1, 5).reverse());
    expect(env.played.map((l) => l.finalText)).toEqual([
      'petting_start',
      'petting_start',
      'petting_repeat',
      'petting_repeat',
      'petting_repeat',
      'petting_repeat',
    ]);

    env.epoch += 24 * 3600 * 1000;
    session();
    expect(env.asked.at(-1)).toMatchObject({ tag: 'petting_start', exclude: [] });
    expect(c.dailyState.headPettingCountToday).toBe(1);
  });

  test('without a line nothing is said and nothing remembered; the session goes on', () => {
    const { c, env, press, rubUntilPetting } = rig({ random: 0 });
    env.noLines = true;
    press();
    rubUntilPetting();
    expect([tags(env), env.played, c.dailyState.lastPettingDialogueIds, c.state]).toEqual([['petting_start'], [], [], 'petting']);
  });

  test('without a dialogue library or host the character pets in silence', () => {
    const clock = { t: 0 };
    const model = fakeModel();
    const c = new HeadPettingController({
      hitAreas: { isInHeadPetZone: () => true },
      getModel: () => model,
      now: () => clock.t,
      random: () => 0,
    });
    const ctx = (pxX) => ({ normX: 0.5, normY: 0.2, pxX, pxY: 0, dtSeconds: 1 / 60, isSecondary: true });
    expect(c.onPointerDown(ctx(0))).toBe(true);
    for (let i = 1; i < 600 && c.state !== 'finishing'; i++) {
      clock.t += 1000 / 60;
      c.onPointerMove(ctx(i % 12 < 6 ? (i % 12) * 5 : (12 - (i % 12)) * 5));
      c.tick(1000 / 60);
      if (i === 300) c.onPointerUp(ctx(0));
    }
    expect(c.state).toBe('finishing');
    expect(c.dailyState.headPettingCountToday).toBe(1);
  });

  test('at 15 frames per second: soft or active lines at about 4 s and 8 s of petting, the long line at 10 s', () => {
    const ms = 1000 / 15;
    const { env, press, rubUntilPetting, rubFor } = rig();
    press();
    rubUntilPetting(undefined, 60, ms);
    const start = env.t;
    rubFor(11, undefined, ms);
    const heard = env.asked.map((a) => [a.tag, Math.round((a.t - start) / 100) / 10]);
    expect(heard).toEqual([
      ['petting_active', 4],
      ['petting_active', 8],
      ['petting_long', 10],
    ]);
  });

  test('soft lines wait while the bubble shows a line and stop after two', () => {
    const { env, press, rubUntilPetting, rubFor } = rig({ random: 0.2 });
    env.draws = [0.99];
    press();
    rubUntilPetting();
    env.bubbleBusy = true;
    rubFor(5);
    expect(env.asked).toEqual([]);
    env.bubbleBusy = false;
    rubFor(4.5);
    expect(tags(env)).toEqual(['petting_soft', 'petting_soft']);
  });

  test('fast strokes for 800 ms ask for the fast line once', () => {
    const { env, press, rubUntilPetting, rubFor } = rig();
    press();
    rubUntilPetting({ amp: 60, speed: 400 });
    const start = env.t;
    rubFor(3, { amp: 60, speed: 400 });
    expect(tags(env)).toEqual(['petting_fast']);
    expect(env.asked[0].t - start).toBeGreaterThanOrEqual(800 - 17);
    expect(env.asked[0].t - start).toBeLessThan(1000);
  });
});

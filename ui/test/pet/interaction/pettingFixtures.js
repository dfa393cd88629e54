// Small fakes of the petting controller's neighbours and a driver for it.
import { HeadPettingController } from '../../../src/pet/interaction/HeadPettingController.js';
import { rubX } from './strokeFixtures.js';

export const INFO = {
  angleXMin: -30,
  angleXMax: 30,
  angleYMin: -30,
  angleYMax: 30,
  angleZMin: -30,
  angleZMax: 30,
  bodyXMin: -30,
  bodyXMax: 30,
  eyeLMin: 0,
  eyeLMax: 1,
  eyeRMin: 0,
  eyeRMax: 1,
  hasEyes: true,
};

export function fakeModel(info = INFO) {
  const calls = { offsets: [], eyes: [], look: [] };
  return {
    calls,
    getInteractionParamInfo: () => info && { ...info },
    setInteractionOffsets: (...a) => calls.offsets.push(a),
    setEyeOverride: (...a) => calls.eyes.push(a),
    setPettingLookAtReduction: (on) => calls.look.push(on),
  };
}

// `draws` is consumed first; then every draw gives `random`.
export function rig({ model = fakeModel(), random = 0.99, draws = [], epoch = Date.UTC(2026, 5, 1, 12) } = {}) {
  const env = { t: 1000, epoch, model, ready: true, random, draws: [...draws], bubbleBusy: false, played: [], asked: [] };
  const dialogue = {
    resolveSceneTag(scene, tag, excludeIds, boost) {
      env.asked.push({ scene, tag, exclude: [...excludeIds], boost, t: env.t });
      return env.noLines ? null : { entryId: `${tag}-${env.asked.length}`, finalText: tag, pages: [{ index: 0, text: tag }] };
    },
  };
  const host = {
    isDialogueActive: () => env.bubbleBusy,
    playPettingDialogue: (line) => env.played.push(line),
  };
  const hitAreas = { isInHeadPetZone: (nx, ny) => ny < 0.3 && nx > 0.3 && nx < 0.7 };
  const c = new HeadPettingController({
    hitAreas,
    getModel: () => (env.ready ? env.model : null),
    dialogue,
    host,
    now: () => env.t,
    random: () => (env.draws.length ? env.draws.shift() : env.random),
    epochNow: () => env.epoch,
  });

  const ctx = (pxX, extra = {}) => ({ normX: 0.5, normY: 0.2, pxX, pxY: 200, dtSeconds: 1 / 60, isSecondary: true, ...extra });
  const press = (extra) => c.onPointerDown(ctx(100, extra));
  const release = (extra) => c.onPointerUp(ctx(100, extra));
  // One frame: time passes, the pointer moves (unless x is null), the frame ticks.
  const frame = (x, ms = 1000 / 60) => {
    env.t += ms;
    if (x !== null) c.onPointerMove(ctx(x, { dtSeconds: ms / 1000 }));
    c.tick(ms);
  };
  // Rubs until recognised (or `maxFrames`); gives the frames it took.
  const rubUntilPetting = (opts, maxFrames = 120, ms = 1000 / 60) => {
    for (let i = 1; i <= maxFrames; i++) {
      frame(rubX((i * ms) / 1000, opts), ms);
      env.rubT = (i * ms) / 1000;
      if (c.state === 'petting') return i;
    }
    return -1;
  };
  const rubFor = (seconds, opts, ms = 1000 / 60) => {
    const start = env.rubT ?? 0;
    for (let i = 1; i <= Math.round((seconds * 1000) / ms); i++) frame(rubX(start + (i * ms) / 1000, opts), ms);
    env.rubT = start + seconds;
  };
  const idle = (frames, ms = 1000 / 60) => {
    for (let i = 0; i < frames; i++) frame(null, ms);
  };
  // A whole recognised session, released and eased out.
  const session = () => {
    press();
    rubUntilPetting();
    env.t += 50;
    release();
    idle(120);
  };
  return { c, env, ctx, press, release, frame, rubUntilPetting, rubFor, idle, session };
}

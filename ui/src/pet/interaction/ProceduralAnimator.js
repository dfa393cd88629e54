// Plays the short click and drag reactions into the model's overlay channels, phase by phase.
import { smoothstep } from '../model/smoothing.js';
import { NEUTRAL_PHASE, overridesEyes, reactionEyeSide, reactionPhases } from './reactions.js';

const RECOVERY_MS = 240;
const CANCEL_MS = 180;
const VALUE_KEYS = ['eyeOpen', 'headX', 'headY', 'headZ', 'earL', 'earR', 'cheek'];

const neutralValues = () => {
  const v = {};
  for (const k of VALUE_KEYS) v[k] = NEUTRAL_PHASE[k];
  return v;
};

const copyValues = (from) => {
  const v = {};
  for (const k of VALUE_KEYS) v[k] = from[k];
  return v;
};

// The model's setters may throw while it reloads; a reaction frame is not worth surfacing that.
const safely = (fn) => {
  try {
    fn();
  } catch {
    /* ignored */
  }
};

export class ProceduralAnimator {
  constructor({
    getModel,
    isPettingActive = () => false,
    takeOverPetting = () => null,
    playCharacterAction = () => false,
    now = () => performance.now(),
  } = {}) {
    this._getModel = getModel;
    this._isPettingActive = isPettingActive;
    this._takeOverPetting = takeOverPetting;
    this._playCharacterAction = playCharacterAction;
    this._now = now;
    this._phases = [];
    this._index = 0;
    this._phaseStart = 0;
    this._previous = neutralValues();
    this._values = neutralValues();
    this._eyeOverride = false;
    this._eyeSide = 'both';
    this._recovery = null; // { from: PettingPose, current: PettingPose, start }
  }

  // The phase list is emptied only by the frame after its last phase, which writes the neutral pose.
  get isPlaying() {
    return this._phases.length > 0 || this._recovery !== null;
  }

  apply(request) {
    const phases = reactionPhases(request);
    if (!phases || !this._model()) return;
    const pose = this._takeOverPetting() ?? null;
    if (this._isPettingActive()) return;
    const now = this._now();
    if (pose) this._recovery = { from: pose, current: pose, start: now };
    this._eyeSide = reactionEyeSide(request);
    if (request.type === 'doubt') safely(() => this._playCharacterAction('doubt'));
    this._startPhases(phases, now);
    this._eyeOverride = overridesEyes(request.type);
  }

  cancelAll(immediate = false) {
    if (!immediate && this.isPlaying) {
      this._phases = [{ ...NEUTRAL_PHASE, durationMs: CANCEL_MS }];
      this._index = 0;
      this._phaseStart = this._now();
      this._previous = copyValues(this._values);
      return;
    }
    this._phases = [];
    this._index = 0;
    this._recovery = null;
    this._eyeOverride = false;
    this._previous = neutralValues();
    this._values = neutralValues();
    const model = this._model();
    if (!model) return;
    safely(() => model.setInteractionOffsets(0, 0, 0, 0));
    safely(() => model.setEyeOverride(false));
    safely(() => model.setEarInteraction(false, 0, 0));
    safely(() => model.setFaceCheek(false, 0));
  }

  tick() {
    const model = this._model();
    if (!model || !this.isPlaying) return;
    const now = this._now();
    this._advance(now);
    let out = this._output();
    if (this._recovery) out = this._blendRecovery(out, now);
    this._write(model, out);
  }

  _model() {
    return this._getModel?.() || null;
  }

  _startPhases(phases, now) {
    if (this._recovery) this._recovery = { ...this._recovery, from: this._recovery.current, start: now };
    this._phases = phases;
    this._index = 0;
    this._phaseStart = now;
    this._previous = copyValues(this._values);
  }

  _advance(now) {
    if (this._index >= this._phases.length) {
      this._values = neutralValues();
      this._eyeOverride = false;
      this._phases = [];
      this._index = 0;
      return;
    }
    const phase = this._phases[this._index];
    const w = smoothstep((now - this._phaseStart) / Math.max(phase.durationMs, 1));
    for (const k of VALUE_KEYS) this._values[k] = this._previous[k] + (phase[k] - this._previous[k]) * w;
    if (w >= 1) {
      this._previous = copyValues(phase);
      this._index += 1;
      this._phaseStart = now;
    }
  }

  _output() {
    const v = this._values;
    return {
      headX: v.headX,
      headY: v.headY,
      headZ: v.headZ,
      bodyX: 0,
      eyeEnabled: this._eyeOverride,
      eyeLeft: v.eyeOpen,
      eyeRight: v.eyeOpen,
      side: this._eyeSide,
    };
  }

  // Eases from the pose taken over from head petting (or from an earlier blend) to the reaction.
  _blendRecovery(out, now) {
    const rec = this._recovery;
    const pose = rec.from;
    const a = Math.min(1, Math.max(0, (now - rec.start) / RECOVERY_MS));
    const v = smoothstep(a);
    const blend = (p, q) => p + (q - p) * v;
    const poseEyes = Boolean(pose.eyeEnabled);
    const blended = {
      headX: blend(pose.headX, out.headX),
      headY: blend(pose.headY, out.headY),
      headZ: blend(pose.headZ, out.headZ),
      bodyX: blend(pose.bodyX, 0),
      eyeEnabled: out.eyeEnabled || (poseEyes && a < 1),
      eyeLeft: blend(poseEyes ? pose.eyeLeft : 1, out.eyeEnabled && out.side !== 'right' ? out.eyeLeft : 1),
      eyeRight: blend(poseEyes ? pose.eyeRight : 1, out.eyeEnabled && out.side !== 'left' ? out.eyeRight : 1),
      side: poseEyes && a < 1 ? 'both' : out.side,
    };
    rec.current = blended;
    if (a >= 1) this._recovery = null;
    return blended;
  }

  _write(model, out) {
    const { earL, earR, cheek } = this._values;
    safely(() => model.setInteractionOffsets(out.headX, out.headY, out.headZ, out.bodyX));
    if (out.eyeEnabled) safely(() => model.setEyeOverride(true, out.eyeLeft, out.eyeRight, out.side));
    else safely(() => model.setEyeOverride(false));
    safely(() => model.setEarInteraction(earL !== 0 || earR !== 0, earL, earR));
    safely(() => model.setFaceCheek(cheek !== 0, cheek));
  }
}

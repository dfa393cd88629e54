// Life between interactions: a weighted random action every 8 to 16 s, a random line every few
// minutes when asked for, and the look target handed to the model.
import { ACTION_NAMES } from '../model/constants.js';
import { Countdown } from './Countdown.js';

const ACTION_SET = new Set(ACTION_NAMES);
const clamp01 = (v) => Math.min(1, Math.max(0, v));
const positiveOr1 = (v) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 1);
const multiplierOr1 = (v) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 1);

export class IdleBehaviour {
  static AUTO_ACTION_MIN_SECONDS = 8;
  static AUTO_ACTION_SPREAD_SECONDS = 8;

  constructor(getModel, { random = Math.random, setTimeout, clearTimeout } = {}) {
    this._getModel = typeof getModel === 'function' ? getModel : () => null;
    this._random = random;
    this.lookAtEnabled = true;
    this.mirrorX = false;
    this._autoActions = true;
    this.randomSpeechEnabled = false;
    this.randomSpeechIntervalMinutes = 5;
    this.isDragging = false;
    this.petRunning = true;
    this.onRandomSpeech = null;
    this.canIdle = () => true;
    this._actions = null;
    this._mood = null;
    this._autoAction = new Countdown(setTimeout, clearTimeout);
    this._randomSpeech = new Countdown(setTimeout, clearTimeout);
  }

  get autoActions() {
    return this._autoActions;
  }

  set autoActions(value) {
    this._autoActions = Boolean(value);
    if (this._autoActions && !this._autoAction.pending) this._armAutoAction();
  }

  setActionMeta(rows) {
    this._actions = Array.isArray(rows) ? rows : null;
  }

  setMood(name) {
    this._mood = typeof name === 'string' ? name : null;
  }

  start() {
    this.petRunning = true;
    this._armAutoAction();
    this._armRandomSpeech();
  }

  stop() {
    this.petRunning = false;
    this._autoAction.cancel();
    this._randomSpeech.cancel();
  }

  randomActionName() {
    const rows = this._actions;
    if (!rows || rows.length === 0) return ACTION_NAMES[this._randomIndex(ACTION_NAMES.length)];
    const mood = this._mood ?? 'neutral';
    // A row weighted 0 (a multiplier of 0 for this mood) must never be picked, even when the draw is exactly 0.
    const candidates = [];
    let total = 0;
    for (const row of rows) {
      if (!row || !ACTION_SET.has(row.name)) continue;
      const moods = row.moods && typeof row.moods === 'object' ? row.moods : null;
      const weight = positiveOr1(row.weight) * (moods && Object.hasOwn(moods, mood) ? multiplierOr1(moods[mood]) : 1);
      if (weight > 0) {
        candidates.push([row.name, weight]);
        total += weight;
      }
    }
    if (!(total > 0)) return ACTION_NAMES[0];
    let r = this._random() * total;
    for (const [name, weight] of candidates) {
      r -= weight;
      if (r <= 0) return name;
    }
    return candidates[candidates.length - 1][0];
  }

  playAction(name) {
    const model = this._getModel();
    if (!model) return;
    this._autoAction.cancel();
    try {
      model.playAction(name);
    } catch {
      // A failed idle action only skips this turn.
    }
    this._armAutoAction();
  }

  notifyManualAction() {
    this._armAutoAction();
  }

  refreshRandomSpeech() {
    this._armRandomSpeech();
  }

  updateLookTarget(fx, fy) {
    const model = this._getModel();
    if (!model) return;
    if (!this.lookAtEnabled || !this.petRunning || this.isDragging) {
      model.clearLookTarget();
      return;
    }
    if (!Number.isFinite(fx) || !Number.isFinite(fy)) return;
    const x = clamp01(fx);
    try {
      model.setLookTarget(this.mirrorX ? 1 - x : x, 1 - clamp01(fy));
    } catch {
      // The gaze is cosmetic; the next frame tries again.
    }
  }

  clearLookTarget() {
    this._getModel()?.clearLookTarget();
  }

  _randomIndex(count) {
    const r = Number(this._random());
    return Math.min(count - 1, Math.max(0, Math.floor((Number.isFinite(r) ? r : 0) * count)));
  }

  _idleAllowed() {
    return this.petRunning && !this.isDragging && this.canIdle();
  }

  _armAutoAction() {
    this._autoAction.cancel();
    if (!this.petRunning || !this._autoActions) return;
    const seconds = IdleBehaviour.AUTO_ACTION_MIN_SECONDS + this._randomIndex(IdleBehaviour.AUTO_ACTION_SPREAD_SECONDS + 1);
    this._autoAction.start(seconds * 1000, () => this._onAutoAction());
  }

  _onAutoAction() {
    try {
      if (this._autoActions && this._idleAllowed()) {
        const model = this._getModel();
        if (model && !model.isActionPlaying()) this.playAction(this.randomActionName());
      }
    } finally {
      if (!this._autoAction.pending) this._armAutoAction();
    }
  }

  _armRandomSpeech() {
    this._randomSpeech.cancel();
    if (!this.petRunning || !this.randomSpeechEnabled) return;
    this._randomSpeech.start(this.randomSpeechIntervalMinutes * 60 * 1000, () => this._onRandomSpeech());
  }

  _onRandomSpeech() {
    try {
      if (this.randomSpeechEnabled && this._idleAllowed()) this.onRandomSpeech?.();
    } finally {
      if (!this._randomSpeech.pending) this._armRandomSpeech();
    }
  }
}

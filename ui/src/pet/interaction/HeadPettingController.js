// Head petting: a right press (or a touch) in the head zone, rubbed sideways.
// Once the strokes are recognised the character closes its eyes, sways its
// head with them and now and then says a petting line; on release the eyes
// open, the head eases back and it may say a closing line.

import { clamp } from '../../platform/clamp.js';
import { approach, finiteOr } from '../model/smoothing.js';
import { StrokeRecognizer } from './StrokeRecognizer.js';
import { PettingDailyState } from './PettingDailyState.js';

const SCENE = 'head_petting';
const MAX_INPUT_VELOCITY = 800;
const FINISHING_MS = 600;
const RECENT_INPUT_MS = 120;
const FAST_STROKE_PX_PER_SEC = 250;
const FAST_LINE_MS = 800;
const LONG_LINE_MS = 10000;
const SOFT_LINE_MIN_ACTIVE_MS = 2000;
const SOFT_LINE_GAP_MS = 4000;
const SOFT_LINE_LIMIT = 2;
const END_LINE_MIN_MS = 1000;
const END_LINE_CHANCE = 0.3;
const START_LINE_CHANCE = 0.4;

const SILENT_HOST = Object.freeze({ isDialogueActive: () => false, playPettingDialogue: () => {} });

const DEFAULT_RANGES = Object.freeze({
  angleX: [-30, 30],
  angleY: [-30, 30],
  angleZ: [-30, 30],
  bodyX: [-30, 30],
  eyeL: [0, 1],
  eyeR: [0, 1],
});

export class HeadPettingController {
  constructor({ hitAreas = null, getModel, dialogue = null, host = SILENT_HOST, now = () => performance.now(), random = Math.random, epochNow } = {}) {
    this._hitAreas = hitAreas;
    this._getModel = getModel;
    this._dialogue = dialogue;
    this._host = host;
    this._now = now;
    this._random = random;
    this._recognizer = new StrokeRecognizer();
    this._daily = new PettingDailyState({ epochNow });

    this._maxAngleX = 7;
    this._maxAngleZ = 9;
    this._maxAngleY = 2.5;
    this._pettingDirectionSign = 1;
    this._velocityReference = 300;
    this._minAngleX = 2.2;
    this._minAngleZ = 2.8;
    this._idleHoldAngleX = 2;
    this._idleHoldAngleZ = 2.6;
    this._idleHoldAngleY = 1.5;
    this._headTauSeconds = 0.1;
    this._returnTauSeconds = 0.16;

    this.state = 'inactive';
    this._clearSession();
    this._finishingStartMs = 0;

    this._configured = false;
    this._available = false;
    this._hasEyes = false;
    this._ranges = DEFAULT_RANGES;

    this._headX = this._headY = this._headZ = this._bodyX = 0;
    this._targetX = this._targetY = this._targetZ = 0;
    this._eyeState = 'idle';
    this._eyeOpenness = 1;
    this._eyeOverrideActive = false;

    this._pettingActive = false;
    this._lastVelocity = 0;
    this._lastDirection = 0;
    this._lastInputMs = 0;
    this._lastLookAtReduction = null;
  }

  get dailyState() {
    return this._daily;
  }

  get isPettingModeActive() {
    return this.state !== 'inactive';
  }

  get isPettingSessionActive() {
    return this.state !== 'inactive';
  }

  get smoothedVelocityXPxPerSec() {
    return this._recognizer.smoothedVelXPxPerSec;
  }

  onPointerDown(context) {
    if (!context.isSecondary || (this.state !== 'inactive' && this.state !== 'finishing')) return false;
    if (!this._hitAreas?.isInHeadPetZone(context.normX, context.normY)) return false;
    this._resetAll();
    this._clearSession();
    this._sessionStartMs = this._lastInputMs = this._now();
    this._recognizer.startGesture(context);
    this._daily.beginPetting();
    this.state = 'pressed';
    return true;
  }

  onPointerMove(context) {
    if (this.state !== 'pressed' && this.state !== 'petting') return false;
    const { isValid, smoothedVelX } = this._recognizer.update(context);
    this._lastInputMs = this._now();
    if (this.state === 'petting' || isValid) this._setVelocity(smoothedVelX, true);
    if (isValid && this.state === 'pressed') {
      this._recognized = true;
      this._sessionStartMs = this._now();
      this._eyeState = 'closing';
      this._eyeOverrideActive = true;
      this.state = 'petting';
      this._sayStartLine();
    }
    return true;
  }

  onPointerUp(context) {
    if (!context.isSecondary || (this.state !== 'pressed' && this.state !== 'petting')) return false;
    this.endPettingSession('mouseReleased');
    return true;
  }

  endPettingSession(reason) {
    if (this.state === 'inactive' || this._sessionEnding) return;
    this._sessionEnding = true;
    this._recognizer.endGesture();
    this.state = 'finishing';
    this._setVelocity(0, false);
    this._eyeState = 'opening';

    const now = this._now();
    const sinceRecognition = now - this._sessionStartMs;
    if (this._recognized) this._daily.endPetting(sinceRecognition);
    if (this._recognized && sinceRecognition > END_LINE_MIN_MS && !this._endLineGiven && reason === 'mouseReleased' && this._random() < END_LINE_CHANCE) {
      this._endLineGiven = true;
      this._requestLine('petting_end', 0);
    }
    this._finishingStartMs = now;
  }

  exitPettingMode(reason) {
    if (this.state === 'inactive') return;
    this.endPettingSession(reason);
    this._recognizer.endGesture();
    // Without the model's ranges there is nothing to ease back with.
    if (!this._available) {
      this._resetAll();
      this.state = 'inactive';
    }
  }

  releaseFinishing() {
    if (this.state !== 'finishing') return null;
    const pose = {
      headX: this._headX,
      headY: this._headY,
      headZ: this._headZ,
      bodyX: this._bodyX,
      eyeEnabled: this._eyeOverrideActive && this._hasEyes,
      eyeLeft: this._eyeValue(this._ranges.eyeL),
      eyeRight: this._eyeValue(this._ranges.eyeR),
    };
    this._recognizer.endGesture();
    this._sendLookAtReduction(false);
    this._sessionEnding = false;
    this.state = 'inactive';
    return pose;
  }

  tick(frameMs) {
    if (this.state === 'inactive') return;
    const model = this._getModel();
    if (!model) return;
    if (!this._configured) this._configure(model);
    if (!this._available) {
      this.exitPettingMode('gestureCanceled');
      return;
    }
    const dt = clamp(frameMs / 1000, 0.001, 0.1);
    const now = this._now();

    this._stepEyes(dt);
    if (this._pettingActive) {
      const paused = (now - this._lastInputMs) / 1000;
      if (paused < 0.08) this._aimFromVelocity(this._lastVelocity);
      else if (paused < 0.45) this._aimHeld();
      else this._aim(0, 0, 0);
    }
    this._ease(dt);
    this._writeChannels(model);

    if (this.state === 'finishing') {
      if (now - this._finishingStartMs >= FINISHING_MS && !this._eyeOverrideActive) {
        this._resetAll();
        this.state = 'inactive';
      }
    } else if (this.state === 'petting') {
      this._upkeepSession(frameMs, now);
    }
  }

  _configure(model) {
    this._configured = true;
    const info = attempt(() => model.getInteractionParamInfo());
    if (!info) return;
    const range = (lo, hi, fallback) => [finiteOr(info[lo], fallback[0]), finiteOr(info[hi], fallback[1])];
    this._ranges = {
      angleX: range('angleXMin', 'angleXMax', DEFAULT_RANGES.angleX),
      angleY: range('angleYMin', 'angleYMax', DEFAULT_RANGES.angleY),
      angleZ: range('angleZMin', 'angleZMax', DEFAULT_RANGES.angleZ),
      bodyX: range('bodyXMin', 'bodyXMax', DEFAULT_RANGES.bodyX),
      eyeL: range('eyeLMin', 'eyeLMax', DEFAULT_RANGES.eyeL),
      eyeR: range('eyeRMin', 'eyeRMax', DEFAULT_RANGES.eyeR),
    };
    this._hasEyes = Boolean(info.hasEyes);
    this._available = true;
  }

  _stepEyes(dt) {
    if (this._eyeState === 'closing') {
      this._eyeOpenness = approach(this._eyeOpenness, 0, dt, 0.25);
      if (this._eyeOpenness < 0.02) {
        this._eyeOpenness = 0;
        this._eyeState = 'idle';
      }
    } else if (this._eyeState === 'opening') {
      this._eyeOpenness = approach(this._eyeOpenness, 1, dt, 0.38);
      if (this._eyeOpenness > 0.98) {
        this._eyeOpenness = 1;
        this._eyeState = 'idle';
        this._eyeOverrideActive = false;
      }
    }
  }

  _ease(dt) {
    const tau = this._pettingActive ? this._headTauSeconds : this._returnTauSeconds;
    const r = this._ranges;
    this._headX = approach(this._headX, clampToRange(this._targetX, r.angleX), dt, tau);
    this._headY = approach(this._headY, clampToRange(this._targetY, r.angleY), dt, tau);
    this._headZ = approach(this._headZ, clampToRange(this._targetZ, r.angleZ), dt, tau);
    this._bodyX = approach(this._bodyX, clampToRange(0, r.bodyX), dt, tau);
  }

  _writeChannels(model) {
    attempt(() => model.setInteractionOffsets(this._headX, this._headY, this._headZ, this._bodyX));
    if (this._eyeOverrideActive && this._hasEyes) {
      attempt(() => model.setEyeOverride(true, this._eyeValue(this._ranges.eyeL), this._eyeValue(this._ranges.eyeR)));
    } else {
      attempt(() => model.setEyeOverride(false));
    }
  }

  _upkeepSession(frameMs, now) {
    const recent = now - this._lastInputMs < RECENT_INPUT_MS;
    if (recent) this._activePettingMs += frameMs;
    if (recent && Math.abs(this._recognizer.smoothedVelXPxPerSec) > FAST_STROKE_PX_PER_SEC) this._fastStrokeMs += frameMs;
    else this._fastStrokeMs = 0;

    if (!this._fastLineGiven && this._fastStrokeMs >= FAST_LINE_MS) {
      this._fastLineGiven = true;
      this._requestLine('petting_fast', 0);
    } else if (!this._longLineGiven && this._activePettingMs >= LONG_LINE_MS) {
      this._longLineGiven = true;
      this._requestLine('petting_long', 0);
    } else if (
      this._softLineCount < SOFT_LINE_LIMIT &&
      this._activePettingMs >= SOFT_LINE_MIN_ACTIVE_MS &&
      this._activePettingMs - this._lastSoftLineAtMs >= SOFT_LINE_GAP_MS &&
      !this._host.isDialogueActive() &&
      this._random() < (frameMs / 33) * 0.6
    ) {
      this._softLineCount += 1;
      this._lastSoftLineAtMs = this._activePettingMs;
      this._requestLine(this._random() < 0.5 ? 'petting_soft' : 'petting_active', 0);
    }
  }

  _sayStartLine() {
    if (this._host.isDialogueActive() || this._random() >= START_LINE_CHANCE) return;
    const c = this._daily.headPettingCountToday;
    const repeatChance = c >= 2 ? Math.min(0.8, 0.25 + 0.15 * (c - 2)) : 0;
    if (repeatChance > 0 && this._random() < repeatChance) this._requestLine('petting_repeat', c);
    else this._requestLine('petting_start', 0);
  }

  _requestLine(tag, boost) {
    if (!this._dialogue || this._host.isDialogueActive()) return;
    const line = this._dialogue.resolveSceneTag(SCENE, tag, new Set(this._daily.lastPettingDialogueIds), boost);
    if (!line) return;
    this._daily.recordDialogueId(line.entryId);
    this._host.playPettingDialogue(line);
  }

  _setVelocity(v, stroked) {
    this._lastInputMs = this._now();
    if (stroked) {
      this._pettingActive = true;
      this._lastVelocity = clamp(v, -MAX_INPUT_VELOCITY, MAX_INPUT_VELOCITY);
      if (Math.abs(this._lastVelocity) > 20) this._lastDirection = Math.sign(this._lastVelocity);
      this._sendLookAtReduction(true);
      this._aimFromVelocity(this._lastVelocity);
    } else {
      this._pettingActive = false;
      this._lastVelocity = 0;
      this._lastDirection = 0;
      this._aim(0, 0, 0);
      this._sendLookAtReduction(false);
    }
  }

  _aimFromVelocity(v) {
    const n = clamp(v / this._velocityReference, -1, 1);
    const r = Math.sign(n) * Math.abs(n) ** 0.65;
    let x = r * this._maxAngleX * this._pettingDirectionSign;
    let z = -r * this._maxAngleZ * this._pettingDirectionSign;
    if (Math.abs(n) > 0.02) {
      x = atLeast(x, this._minAngleX);
      z = atLeast(z, this._minAngleZ);
    }
    this._aim(x, -this._maxAngleY, z);
  }

  _aimHeld() {
    const d = this._lastDirection * this._pettingDirectionSign;
    this._aim(d * this._idleHoldAngleX, -this._idleHoldAngleY, -d * this._idleHoldAngleZ);
  }

  _aim(x, y, z) {
    this._targetX = x;
    this._targetY = y;
    this._targetZ = z;
  }

  _eyeValue([min, max]) {
    return min + this._eyeOpenness * (max - min);
  }

  _sendLookAtReduction(on, force = false) {
    if (!force && on === this._lastLookAtReduction) return;
    const model = this._getModel();
    if (!model) return;
    this._lastLookAtReduction = on;
    attempt(() => model.setPettingLookAtReduction(on));
  }

  _resetAll() {
    this._headX = this._headY = this._headZ = this._bodyX = 0;
    this._aim(0, 0, 0);
    this._eyeState = 'idle';
    this._eyeOpenness = 1;
    this._eyeOverrideActive = false;
    this._pettingActive = false;
    this._lastDirection = 0;
    this._sendLookAtReduction(false, true);
    const model = this._getModel();
    if (!model) return;
    attempt(() => model.setInteractionOffsets(0, 0, 0, 0));
    attempt(() => model.setEyeOverride(false));
  }

  _clearSession() {
    this._sessionEnding = false;
    this._sessionStartMs = 0;
    this._activePettingMs = 0;
    this._fastStrokeMs = 0;
    this._lastSoftLineAtMs = 0;
    this._softLineCount = 0;
    this._recognized = false;
    this._fastLineGiven = false;
    this._longLineGiven = false;
    this._endLineGiven = false;
  }
}

// A range whose minimum is not below its maximum does not limit anything.
function clampToRange(v, [min, max]) {
  return min < max ? clamp(v, min, max) : v;
}

// Raises |v| to at least `least`, keeping the sign (zero counts as positive).
function atLeast(v, least) {
  return v < 0 ? -Math.max(-v, least) : Math.max(v, least);
}

// The model's setters may throw on a half-torn-down model; petting carries on.
function attempt(fn) {
  try {
    return fn();
  } catch {
    return undefined;
  }
}

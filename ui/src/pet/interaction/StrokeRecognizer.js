// Decides whether a held pointer's movement is a petting stroke: a short
// horizontal back-and-forth at moderate speed. Time is the sum of the pointer
// contexts' intervals, so the recognizer needs no clock of its own.

import { clamp } from '../../platform/clamp.js';

const CAPACITY = 64;
const MAX_INSTANT_VELOCITY = 800;

export class StrokeRecognizer {
  constructor() {
    this.sampleWindowSeconds = 1;
    this.sampleIntervalSeconds = 1 / 60;
    this._minStartDistancePx = 8;
    this._minStrokeDistancePx = 18;
    this._maxStrokeDistanceLimitPx = 80;
    this._minVelocityPxPerSec = 40;
    this._maxVelocityPxPerSec = 500;
    this._horizontalDominance = 0.6;
    this._minReversalDistancePx = 18;
    this._reversalDebounceSeconds = 0.12;
    this._jitterPx = 4;

    // Fixed records, reused: pointer moves arrive at display rate.
    this._samples = Array.from({ length: CAPACITY }, () => ({ timeSeconds: 0, pxX: 0, pxY: 0 }));
    this._result = { isValid: false, smoothedVelX: 0 };
    this._active = false;
    this._clear();
  }

  get smoothedVelXPxPerSec() {
    return this._smoothedVelX;
  }

  startGesture(context) {
    this._clear();
    this._active = true;
    if (context) {
      this._anchorX = this._originX = context.pxX;
      this._lastX = context.pxX;
      this._push(0, context.pxX, context.pxY);
    }
  }

  endGesture() {
    this._active = false;
    this._head = 0;
    this._count = 0;
    this._smoothedVelX = 0;
    this._direction = 0;
  }

  // The result object is reused; read it before the next update.
  update(context) {
    if (!this._active) return this._answer(false, 0);
    const dt = Math.max(0.001, context.dtSeconds);
    this._timeSeconds += dt;
    if (this._count > 0 && this._timeSeconds - this._lastSampleTime < this.sampleIntervalSeconds - 0.001) {
      this._withheldSeconds += dt;
      return this._answer(false, this._smoothedVelX);
    }

    const span = dt + this._withheldSeconds;
    this._withheldSeconds = 0;
    const { pxX, pxY } = context;
    if (this._count === 0) {
      this._anchorX = this._originX = this._lastX = pxX;
    }
    const dx = pxX - this._lastX;
    const v = clamp(dx / span, -MAX_INSTANT_VELOCITY, MAX_INSTANT_VELOCITY);
    const moveDirection = dx > 0 ? 1 : -1;
    if (Math.abs(dx) >= this._jitterPx && this._direction !== 0 && moveDirection !== this._direction) {
      this._smoothedVelX = v;
    } else {
      this._smoothedVelX = 0.7 * this._smoothedVelX + 0.3 * v;
    }
    this._trackDirection(pxX, v);

    this._lastX = pxX;
    this._lastSampleTime = this._timeSeconds;
    this._push(this._timeSeconds, pxX, pxY);
    return this._answer(this._evaluate(), this._smoothedVelX);
  }

  _trackDirection(pxX, v) {
    const now = this._timeSeconds;
    if (this._direction === 0) {
      const offset = pxX - this._anchorX;
      if (Math.abs(offset) >= this._jitterPx) {
        this._direction = offset > 0 ? 1 : -1;
        this._lastDirectionChange = now;
        this._anchorX = pxX;
      }
      return;
    }
    const forward = (pxX - this._anchorX) * this._direction;
    if (forward > 0) {
      this._anchorX = pxX;
      return;
    }
    if (-forward < this._minReversalDistancePx || now - this._lastDirectionChange < this._reversalDebounceSeconds) return;
    const stroke = Math.abs(this._anchorX - this._originX);
    if (stroke >= this._minStrokeDistancePx && stroke <= this._maxStrokeDistanceLimitPx) {
      this._lastStrokePx = stroke;
      this._reversals += 1;
    }
    this._originX = this._anchorX;
    this._anchorX = pxX;
    this._direction = -this._direction;
    this._smoothedVelX = v;
    this._lastDirectionChange = now;
  }

  _evaluate() {
    if (this._count < 2) return false;
    let path = 0;
    let horizontal = 0;
    let prev = this._sampleAt(0);
    for (let i = 1; i < this._count; i++) {
      const s = this._sampleAt(i);
      const dx = s.pxX - prev.pxX;
      path += Math.hypot(dx, s.pxY - prev.pxY);
      horizontal += Math.abs(dx);
      prev = s;
    }
    if (path < this._minStartDistancePx || horizontal / path < this._horizontalDominance) return false;
    const speed = Math.abs(this._smoothedVelX);
    if (speed < this._minVelocityPxPerSec || speed > this._maxVelocityPxPerSec) return false;
    if (this._reversals === 0) return false;
    return this._lastStrokePx >= this._minStrokeDistancePx && this._lastStrokePx <= this._maxStrokeDistanceLimitPx;
  }

  _push(timeSeconds, pxX, pxY) {
    const s = this._samples[this._head];
    s.timeSeconds = timeSeconds;
    s.pxX = pxX;
    s.pxY = pxY;
    this._head = (this._head + 1) % CAPACITY;
    if (this._count < CAPACITY) this._count += 1;
    while (this._count > 1 && timeSeconds - this._sampleAt(0).timeSeconds > this.sampleWindowSeconds) this._count -= 1;
  }

  // i = 0 is the oldest sample kept.
  _sampleAt(i) {
    return this._samples[(this._head - this._count + i + CAPACITY) % CAPACITY];
  }

  _answer(isValid, smoothedVelX) {
    this._result.isValid = isValid;
    this._result.smoothedVelX = smoothedVelX;
    return this._result;
  }

  _clear() {
    this._head = 0;
    this._count = 0;
    this._timeSeconds = 0;
    this._lastSampleTime = 0;
    this._withheldSeconds = 0;
    this._lastX = 0;
    this._anchorX = 0;
    this._originX = 0;
    this._direction = 0;
    this._lastDirectionChange = 0;
    this._reversals = 0;
    this._lastStrokePx = 0;
    this._smoothedVelX = 0;
  }
}

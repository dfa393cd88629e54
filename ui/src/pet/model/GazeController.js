// Smooths the look target into head, body and eyeball parameters.
import { clamp } from '../../platform/clamp.js';
import { approach } from './smoothing.js';

const EXPRESSION_OFFSETS = new Map([
  ['happy', [0, 2]],
  ['angry', [0, -6]],
  ['surprised', [0, 4]],
  ['shy', [6, -5]],
  ['sleepy', [0, -7]],
  ['smug', [5, 0]],
  ['worried', [-5, 2]],
  ['sad', [0, -8]],
  ['speechless', [0, -3]],
  ['serious', [0, 0]],
  ['hit', [0, 0]],
]);

export class GazeController {
  static EYE_LIMIT = 20;
  static TAU_SECONDS = 0.12;
  static WEIGHT_TAU_SECONDS = 0.22;
  static EXPRESSION_TAU_SECONDS = 0.45;

  constructor(look, eyeBallXId, eyeBallYId) {
    this.look = look;
    this.eyeBallXId = eyeBallXId;
    this.eyeBallYId = eyeBallYId;
    this.targetX = 0;
    this.targetY = 0;
    this._active = false;
    this.gx = 0;
    this.gy = 0;
    this.headWeight = 1;
    this.eyeWeight = 1;
    this.offsetX = 0;
    this.offsetY = 0;
    this.offsetGoalX = 0;
    this.offsetGoalY = 0;
  }

  get active() {
    return this._active;
  }

  setTarget(fx, fy) {
    if (!Number.isFinite(fx) || !Number.isFinite(fy)) return;
    this.targetX = clamp(2 * fx - 1, -1, 1);
    this.targetY = clamp(2 * fy - 1, -1, 1);
    this._active = true;
  }

  clearTarget() {
    this._active = false;
  }

  setExpression(name) {
    const row = typeof name === 'string' && EXPRESSION_OFFSETS.has(name) ? EXPRESSION_OFFSETS.get(name) : [0, 0];
    [this.offsetGoalX, this.offsetGoalY] = row;
  }

  update(model, dt, { motionActive = false, reduction = 1, eyeOpenness = 1 } = {}) {
    if (!Number.isFinite(dt) || !(dt > 0)) return;
    const step = Math.min(dt, 0.1);
    const red = Number.isFinite(reduction) ? reduction : 1;
    this.headWeight = approach(this.headWeight, motionActive ? 0 : 1, step, GazeController.WEIGHT_TAU_SECONDS);
    this.eyeWeight = approach(this.eyeWeight, this._active || !motionActive ? 1 : 0, step, GazeController.WEIGHT_TAU_SECONDS);
    this.gx = approach(this.gx, this._active ? this.targetX : 0, step, GazeController.TAU_SECONDS);
    this.gy = approach(this.gy, this._active ? this.targetY : 0, step, GazeController.TAU_SECONDS);
    this.offsetX = approach(this.offsetX, this.offsetGoalX, step, GazeController.EXPRESSION_TAU_SECONDS);
    this.offsetY = approach(this.offsetY, this.offsetGoalY, step, GazeController.EXPRESSION_TAU_SECONDS);

    const hx = this.gx * this.headWeight * red;
    const hy = this.gy * this.headWeight * red;
    const bx = model.getParameterValueById(this.eyeBallXId);
    const by = model.getParameterValueById(this.eyeBallYId);
    this.look.updateParameters(model, hx, hy);

    let ex = bx * (1 - this.eyeWeight) + 18 * this.gx * this.eyeWeight * red;
    let ey = by * (1 - this.eyeWeight) + 18 * this.gy * this.eyeWeight * red;
    if (Math.abs(this.offsetX) > 0.01 || Math.abs(this.offsetY) > 0.01) {
      ex += this.offsetX;
      ey += this.offsetY;
    }
    const open = Number.isFinite(eyeOpenness) ? clamp(eyeOpenness, 0, 1) : 1;
    const limit = GazeController.EYE_LIMIT * open;
    const len = Math.hypot(ex, ey);
    if (len > limit) {
      const k = len > 0 ? limit / len : 0;
      ex *= k;
      ey *= k;
    }
    model.setParameterValueById(this.eyeBallXId, ex);
    model.setParameterValueById(this.eyeBallYId, ey);
  }
}

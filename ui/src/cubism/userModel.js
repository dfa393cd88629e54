// Base class of an application model: owns the moc, model, managers, physics, matrix and renderer.
import { CubismModel } from './model.js';
import { CubismMatrix44 } from './math.js';
import { CubismMotion } from './motion.js';
import { CubismMotionManager } from './motionQueue.js';
import { CubismExpressionMotion, CubismExpressionMotionManager } from './expression.js';
import { CubismPhysics } from './physics.js';
import { CubismRenderer_WebGL } from './renderer.js';

function core() {
  const c = globalThis.Live2DCubismCore;
  if (!c) throw new Error('model core not loaded');
  return c;
}

export class CubismUserModel {
  constructor() {
    this._moc = null;
    this._model = null;
    this._motionManager = new CubismMotionManager();
    this._expressionManager = new CubismExpressionMotionManager();
    this._physics = null;
    this._modelMatrix = new CubismMatrix44();
    this._renderer = null;
  }

  // Throws with the core's reason when the moc is rejected.
  loadModel(buffer, shouldCheckMocConsistency = false) {
    const C = core();
    if (shouldCheckMocConsistency) {
      const err = C.Moc.validate(buffer);
      if (err) throw new Error(`moc rejected: ${err}`);
    }
    const moc = C.Moc.fromArrayBuffer(buffer);
    if (!moc) throw new Error(`moc rejected: ${C.Moc.lastError || 'unknown'}`);
    const m = C.Model.fromMoc(moc);
    if (!m) throw new Error('model creation failed');
    this._moc = moc;
    this._model = new CubismModel(m);
  }

  loadPhysics(buffer) {
    this._physics = CubismPhysics.create(buffer);
  }

  // null when the file is not a usable motion.
  loadMotion(buffer, size, name, onFinished = null) {
    try {
      return CubismMotion.create(buffer, onFinished);
    } catch {
      return null;
    }
  }

  loadExpression(buffer) {
    return CubismExpressionMotion.create(buffer);
  }

  createRenderer(width, height) {
    this._renderer = new CubismRenderer_WebGL(width, height);
    this._renderer.initialize(this._model);
  }

  getRenderer() {
    return this._renderer;
  }

  getModel() {
    return this._model;
  }

  getModelMatrix() {
    return this._modelMatrix;
  }

  release() {
    if (this._renderer) this._renderer.release();
    if (this._model) this._model.release();
    if (this._moc) this._moc._release();
    this._renderer = null;
    this._model = null;
    this._moc = null;
  }
}

// The pet page's controller of the character model: actions, expressions, layers, drawing; its
// files are read by PetModelLoader.
import { CubismFramework } from '../../cubism/framework.js';
import { CubismUserModel } from '../../cubism/userModel.js';
import { CubismEyeBlink } from '../../cubism/eyeBlink.js';
import { CubismBreath, BreathParameterData } from '../../cubism/breath.js';
import { CubismLook, LookParameterData } from '../../cubism/look.js';
import { CubismBreathUpdater, CubismUpdateScheduler } from '../../cubism/updaters.js';
import {
  ACTION_NAMES,
  MotionPriority,
  FACE_SWITCH_IDS,
  FACE_VARIANT_IDS,
  BREATH_ROWS,
  LOOK_ROWS,
  HEAD_ANGLE_IDS,
  EAR_IDS,
  FALLBACK_EAR_IDS,
  FALLBACK_EAR_SCALE,
  CHEEK_ID,
  EYE_BALL_IDS,
  WAVE_RIG_IDS,
  ARM_SEGMENT_IDS,
} from './constants.js';
import { MotionAwareEyeBlinkUpdater } from './MotionAwareEyeBlinkUpdater.js';
import { ExpressionQueueUpdater } from './ExpressionQueueUpdater.js';
import { applyFaceOverride } from './faceOverride.js';
import { GazeController } from './GazeController.js';
import { ParameterOverlay } from './ParameterOverlay.js';
import { InteractionOffsetChannel } from './InteractionOffsetChannel.js';
import { EyeOverrideChannel } from './EyeOverrideChannel.js';
import { EarChannel } from './EarChannel.js';
import { CheekChannel } from './CheekChannel.js';
import { HandRaiseChannel } from './HandRaiseChannel.js';
import { finiteOr, safeDt } from './smoothing.js';
import { UNIT_BOUNDS, scanBounds } from './modelBounds.js';
import { PetModelLoader } from './PetModelLoader.js';

const ACTION_SET = new Set(ACTION_NAMES);

export class PetModel extends CubismUserModel {
  static _lookReductionScale = 0.25;

  // fetch, random and createImageBitmap are injectable for tests.
  constructor({
    fetch: fetchFn = globalThis.fetch?.bind(globalThis),
    random = Math.random,
    createImageBitmap: decode = globalThis.createImageBitmap?.bind(globalThis),
  } = {}) {
    super();
    this._loader = new PetModelLoader({ fetch: fetchFn, createImageBitmap: decode });
    this._random = random;
    this._ready = false;
    this._bounds = UNIT_BOUNDS;
    this._reach = this._bounds;
    this._boundsW = 1;
    this._boundsH = 1;
    this._motions = new Map();
    this._motionUpdated = false;
    this._expressions = new Map();
    this._currentExpression = null;
    this._actionManifest = null;
    this._eyeBlinkIds = [];
    this._pettingLookReduction = false;
    this._interactionParamInfo = null;
    this._scheduler = new CubismUpdateScheduler();
    this._setting = null;
    this._gl = null;
    this._frameBuffer = null;
    this._shaderPath = '/shaders/';
    this.gaze = null;
    this.overlay = null;
  }

  // textureFile(file) names the texture file to load in place of the one the settings list.
  async loadFromSetting(buffer, size, homeDir, { gl = null, frameBuffer = null, shaderPath = '/shaders/', textureFile = (file) => file } = {}) {
    this._gl = gl;
    this._frameBuffer = frameBuffer;
    this._shaderPath = shaderPath;
    this._adopt(await this._loader.load(this, buffer, size, homeDir, { gl, shaderPath, textureFile }));
  }

  // What the loader read becomes her run-time state; nothing is ready before the end.
  _adopt({ setting, bounds, reach, motions, expressions, manifest, eyeBlinkIds }) {
    this._setting = setting;
    this._bounds = bounds;
    this._boundsW = Math.max(0.1, bounds.maxX - bounds.minX);
    this._boundsH = Math.max(0.1, bounds.maxY - bounds.minY);
    this._eyeBlinkIds = eyeBlinkIds;
    this._addEyeBlink();
    this._addBreath();
    this._addChannels();
    this._motions = motions;
    this._actionManifest = manifest;
    this._reach = reach;
    this._expressions = expressions;
    this._scheduler.addUpdatableList(new ExpressionQueueUpdater(this._expressionManager));
    this._ready = true;
  }

  _addEyeBlink() {
    const ids = CubismFramework.getIdManager();
    const eyeBlink = CubismEyeBlink.create(null, this._random);
    eyeBlink.setParameterIds(this._eyeBlinkIds.map((id) => ids.getId(id)));
    this._blinkUpdater = new MotionAwareEyeBlinkUpdater(() => this._motionUpdated, eyeBlink);
    this._scheduler.addUpdatableList(this._blinkUpdater);
  }

  _addBreath() {
    const ids = CubismFramework.getIdManager();
    const breath = CubismBreath.create();
    breath.setParameters(BREATH_ROWS.map(([id, offset, peak, cycle, weight]) => new BreathParameterData(ids.getId(id), offset, peak, cycle, weight)));
    this._scheduler.addUpdatableList(new CubismBreathUpdater(breath));
  }

  // The gaze (which owns the look) and the parameter channels, on the ids this model has.
  _addChannels() {
    const ids = CubismFramework.getIdManager();
    const look = CubismLook.create();
    look.setParameters(LOOK_ROWS.map(([id, fx, fy, fxy]) => new LookParameterData(ids.getId(id), fx, fy, fxy)));

    const has = (id) => this._model.getParameterIndex(id) >= 0;
    const earId = (side) => (has(EAR_IDS[side]) ? EAR_IDS[side] : FALLBACK_EAR_IDS[side]);
    const earScale = has(EAR_IDS.left) ? 1 : FALLBACK_EAR_SCALE;
    const rig = Object.values(WAVE_RIG_IDS).every(has) ? WAVE_RIG_IDS : null;

    this.gaze = new GazeController(look, EYE_BALL_IDS.x, EYE_BALL_IDS.y);
    this.interactionOffset = new InteractionOffsetChannel(HEAD_ANGLE_IDS);
    this.eyeOverride = new EyeOverrideChannel(this._eyeBlinkIds[0], this._eyeBlinkIds[1] ?? this._eyeBlinkIds[0]);
    this.ear = new EarChannel(earId('left'), earId('right'), earScale);
    this.cheek = new CheekChannel(CHEEK_ID);
    this.handRaise = new HandRaiseChannel(ARM_SEGMENT_IDS.filter(has), rig);
    this.overlay = new ParameterOverlay();
    for (const c of [this.interactionOffset, this.ear, this.cheek, this.handRaise]) this.overlay.add(c);
  }

  isReady() {
    return this._ready;
  }

  // Whether draw() puts the character on the canvas: ready, with a context and compiled shaders.
  canDraw() {
    return this._ready && this._gl !== null && this.getRenderer()?.isReady() === true;
  }

  get boundsW() {
    return this._boundsW;
  }

  get boundsH() {
    return this._boundsH;
  }

  get boundsAspect() {
    return this._boundsW / this._boundsH;
  }

  get actionManifest() {
    return this._actionManifest;
  }

  getStaticBounds() {
    return this._ready ? { ...this._bounds } : null;
  }

  // The static bounds grown to hold every pose of her actions.
  getReachBounds() {
    return this._ready ? { ...this._reach } : null;
  }

  getDynamicBounds() {
    return this._ready ? scanBounds(this._model) : null;
  }

  getExpressionNames() {
    return this._ready ? [...this._expressions.keys()] : [];
  }

  getCurrentExpression() {
    return this._ready ? this._currentExpression : null;
  }

  startExpression(name) {
    if (!this._ready) return false;
    if (name === null || name === undefined || name === 'neutral') {
      if (this._currentExpression === null) return true;
      const neutral = this._expressions.get('neutral');
      if (neutral) this._expressionManager.startMotion(neutral, false);
      this._currentExpression = null;
      this.gaze.setExpression(null);
      return true;
    }
    if (typeof name !== 'string' || !this._expressions.has(name)) return false;
    if (this._currentExpression === name) return true;
    this._expressionManager.startMotion(this._expressions.get(name), false);
    this._currentExpression = name;
    this.gaze.setExpression(name);
    return true;
  }

  _motionCount(group) {
    return typeof group === 'string' && this._setting ? this._setting.getMotionCount(group) : 0;
  }

  _pickIndex(count) {
    const r = Number(this._random());
    return Math.min(count - 1, Math.max(0, Math.floor((Number.isFinite(r) ? r : 0) * count)));
  }

  _sideEffects(group, motion) {
    if (group === 'wave') this.handRaise.trigger();
    else this.handRaise.release();
    if (group === 'shy_sway') this.cheek.triggerAction(motion.getDuration());
    else this.cheek.releaseAction();
  }

  playAction(name) {
    if (!this._ready) return false;
    const count = this._motionCount(name);
    if (count === 0) return false;
    const motion = this._motions.get(`${name}_${this._pickIndex(count)}`);
    if (!motion) return false;
    this._motionManager.startMotionPriority(motion, false, MotionPriority.Normal);
    this._sideEffects(name, motion);
    return true;
  }

  startMotion(group, index, priority) {
    if (!this._ready || !(priority > this._motionManager.getCurrentPriority())) return -1;
    const motion = typeof group === 'string' && ACTION_SET.has(group) ? this._motions.get(`${group}_${index}`) : undefined;
    if (!motion) return -1;
    const handle = this._motionManager.startMotionPriority(motion, false, priority);
    if (handle !== -1) this._sideEffects(group, motion);
    return handle;
  }

  startRandomMotion(group, priority) {
    if (!this._ready) return -1;
    const count = this._motionCount(group);
    if (count === 0) return -1;
    return this.startMotion(group, this._pickIndex(count), priority);
  }

  isActionPlaying() {
    return this._ready && !this._motionManager.isFinished();
  }

  setLookTarget(x, y) {
    if (this._ready) this.gaze.setTarget(x, y);
  }

  clearLookTarget() {
    if (this._ready) this.gaze.clearTarget();
  }

  getInteractionParamInfo() {
    if (!this._ready) return null;
    if (this._interactionParamInfo) return { ...this._interactionParamInfo };
    const model = this._model;
    const range = (id, lo, hi) => {
      const i = model.getParameterIndex(id);
      return i < 0 ? [lo, hi] : [model.getParameterMinimumValue(i), model.getParameterMaximumValue(i)];
    };
    const [angleXMin, angleXMax] = range(HEAD_ANGLE_IDS.angleX, -30, 30);
    const [angleYMin, angleYMax] = range(HEAD_ANGLE_IDS.angleY, -30, 30);
    const [angleZMin, angleZMax] = range(HEAD_ANGLE_IDS.angleZ, -30, 30);
    const [bodyXMin, bodyXMax] = range(HEAD_ANGLE_IDS.bodyX, -30, 30);
    const leftId = this._eyeBlinkIds[0];
    const rightId = this._eyeBlinkIds[1] ?? this._eyeBlinkIds[0];
    const [eyeLMin, eyeLMax] = range(leftId, 0, 1);
    const [eyeRMin, eyeRMax] = range(rightId, 0, 1);
    const hasEyes = model.getParameterIndex(leftId) >= 0 && model.getParameterIndex(rightId) >= 0;
    this._interactionParamInfo = {
      angleXMin,
      angleXMax,
      angleYMin,
      angleYMax,
      angleZMin,
      angleZMax,
      bodyXMin,
      bodyXMax,
      eyeLMin,
      eyeLMax,
      eyeRMin,
      eyeRMax,
      hasEyes,
    };
    return { ...this._interactionParamInfo };
  }

  setInteractionOffsets(angleX, angleY, angleZ, bodyX) {
    if (!this._ready) return;
    const c = this.interactionOffset;
    c.angleX = finiteOr(angleX, 0);
    c.angleY = finiteOr(angleY, 0);
    c.angleZ = finiteOr(angleZ, 0);
    c.bodyX = finiteOr(bodyX, 0);
  }

  setEyeOverride(enabled, left, right, side = 'both') {
    if (!this._ready) return;
    const c = this.eyeOverride;
    c.left = finiteOr(left, 1);
    c.right = finiteOr(right, 1);
    c.side = side === 'left' || side === 'right' ? side : 'both';
    c.enabled = Boolean(enabled);
  }

  setEarInteraction(enabled, left, right) {
    if (!this._ready) return;
    this.ear.enabled = Boolean(enabled);
    this.ear.left = finiteOr(left, 0);
    this.ear.right = finiteOr(right, 0);
  }

  setFaceCheek(enabled, value) {
    if (!this._ready) return;
    this.cheek.enabled = Boolean(enabled);
    this.cheek.value = finiteOr(value, 0);
  }

  setPettingLookAtReduction(flag) {
    if (this._ready) this._pettingLookReduction = Boolean(flag);
  }

  _zeroFaceSwitches() {
    for (const id of FACE_SWITCH_IDS) this._model.setParameterValueById(id, 0);
  }

  update(dt) {
    if (!this._ready) return;
    const step = safeDt(dt);
    const model = this._model;
    model.loadParameters();
    this._motionUpdated = this._motionManager.updateMotion(model, step);
    this._zeroFaceSwitches();
    model.saveParameters();
    this._scheduler.onLateUpdate(model, step);
    this._zeroFaceSwitches();
    this.eyeOverride.apply(model, step);
    applyFaceOverride(model, FACE_VARIANT_IDS, this._currentExpression);
    const eyes = this._eyeBlinkIds.map((id) => (model.getParameterIndex(id) >= 0 ? model.getParameterValueById(id) : 1));
    this.gaze.update(model, step, {
      motionActive: this._motionUpdated,
      reduction: this._pettingLookReduction ? PetModel._lookReductionScale : 1,
      eyeOpenness: Math.min(...eyes),
    });
    if (this._physics) this._physics.evaluate(model, step);
    this.overlay.apply(model, step);
    applyFaceOverride(model, FACE_VARIANT_IDS, this._currentExpression);
    model.update();
  }

  // How soon (ms) something changes her at once rather than in a motion's own time: a blink,
  // which closes her eyes in a tenth of a second. 0 while one runs; Infinity before she is ready.
  suddenChangeInMs() {
    return this._ready ? this._blinkUpdater.secondsUntilChange() * 1000 : Infinity;
  }

  // Into `frameBuffer` when given (null is the canvas), else into the one given at loading.
  draw(projection, frameBuffer = this._frameBuffer) {
    if (!this._ready) return;
    const renderer = this.getRenderer();
    if (!renderer || !this._gl) return;
    const mvp = projection.clone();
    mvp.multiplyByMatrix(this.getModelMatrix());
    renderer.setMvpMatrix(mvp);
    renderer.setRenderState(frameBuffer, [0, 0, this._gl.drawingBufferWidth, this._gl.drawingBufferHeight]);
    renderer.drawModel(this._shaderPath);
  }
}

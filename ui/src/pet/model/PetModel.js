// The pet page's controller of the character model: loading, actions, expressions, layers, drawing.
import { CubismFramework } from '../../cubism/framework.js';
import { CubismModelSettingJson } from '../../cubism/modelSetting.js';
import { CubismUserModel } from '../../cubism/userModel.js';
import { CubismExpressionMotion } from '../../cubism/expression.js';
import { CubismEyeBlink } from '../../cubism/eyeBlink.js';
import { CubismBreath, BreathParameterData } from '../../cubism/breath.js';
import { CubismLook, LookParameterData } from '../../cubism/look.js';
import { CubismBreathUpdater, CubismUpdateScheduler } from '../../cubism/updaters.js';
import { ACTION_NAMES, MotionPriority, FACE_SWITCH_IDS, FACE_VARIANT_IDS, BREATH_ROWS, LOOK_ROWS } from './constants.js';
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
import { rehearseDrawing } from './drawRehearsal.js';
import { decodeTexture, uploadTexture } from './texture.js';

const ACTION_SET = new Set(ACTION_NAMES);
// Seconds between the poses sampled for her reach; her swings are slower, and a step of
// 1 / 10 s finds the same reach to a thousandth of her height.
const REACH_STEP_S = 1 / 5;

const joinBounds = (a, b) => ({
  minX: Math.min(a.minX, b.minX),
  minY: Math.min(a.minY, b.minY),
  maxX: Math.max(a.maxX, b.maxX),
  maxY: Math.max(a.maxY, b.maxY),
});

const isBox = (box) => ['minX', 'minY', 'maxX', 'maxY'].every((key) => Number.isFinite(box?.[key]));

export class PetModel extends CubismUserModel {
  static _lookReductionScale = 0.25;

  // fetch, random and createImageBitmap are injectable for tests.
  constructor({
    fetch: fetchFn = globalThis.fetch?.bind(globalThis),
    random = Math.random,
    createImageBitmap: decode = globalThis.createImageBitmap?.bind(globalThis),
  } = {}) {
    super();
    this._fetch = fetchFn;
    this._random = random;
    this._decode = decode;
    this._ready = false;
    this._bounds = { minX: -0.5, minY: -0.5, maxX: 0.5, maxY: 0.5 };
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

  async _fetchBuffer(url, error) {
    let res;
    try {
      res = await this._fetch(url);
    } catch {
      throw new Error(error);
    }
    if (!res || !res.ok) throw new Error(error);
    return res.arrayBuffer();
  }

  // textureFile(file) names the texture file to load in place of the one the settings list.
  async loadFromSetting(buffer, size, homeDir, { gl = null, frameBuffer = null, shaderPath = '/shaders/', textureFile = (file) => file } = {}) {
    const setting = new CubismModelSettingJson(size !== undefined && buffer instanceof ArrayBuffer ? buffer.slice(0, size) : buffer);
    this._setting = setting;
    this._gl = gl;
    this._frameBuffer = frameBuffer;
    this._shaderPath = shaderPath;

    // Every file is asked for at once; each is awaited where the steps below use it, so a
    // failure still surfaces at its own step and in the same words.
    const files = this._requestModelFiles(setting, homeDir, gl !== null, textureFile);
    await this._loadMoc(files);
    this._measureStaticBounds();
    if (files.physics) this.loadPhysics(await files.physics);
    await this._loadRendererAndTextures(gl, shaderPath, files);
    this._addEyeBlink(setting);
    this._addBreath();
    this._addChannels();
    await this._loadMotions(setting, files);
    await this._loadActionManifest(files);
    await this._loadExpressions(files);
    this._scheduler.addUpdatableList(new ExpressionQueueUpdater(this._expressionManager));
    this._ready = true;
  }

  async _loadMoc(files) {
    if (!files.moc) throw new Error('model3.json has no Moc');
    this.loadModel(await files.moc, false);
    this._model.saveParameters();
  }

  // The static bounds at the default pose.
  _measureStaticBounds() {
    this._model.update();
    this._bounds = this._scanBounds() || this._bounds;
    this._boundsW = Math.max(0.1, this._bounds.maxX - this._bounds.minX);
    this._boundsH = Math.max(0.1, this._bounds.maxY - this._bounds.minY);
  }

  // The bounds she reaches in her actions: each one's pose sampled over its length on the
  // default pose, with her breath at either end, joined with the static bounds. Her
  // poses go past the default one (the hem of a sway dips below her feet), and what keeps her on
  // the screen must hold them. Her files carry the box measured so when they are built
  // (tools/character), which spares the page the sampling on her way to the screen.
  _measureReach() {
    const model = this._model;
    let reach = { ...this._bounds };
    for (const motion of this._motions.values()) {
      const length = motion.getLoopDuration();
      for (let i = 0, n = Math.ceil(length / REACH_STEP_S); i <= n; i++) {
        for (const breath of [1, -1]) {
          model.loadParameters();
          motion.applyPose(model, Math.min(length, i * REACH_STEP_S));
          for (const [id, offset, peak, , weight] of BREATH_ROWS) model.addParameterValueById(id, offset + breath * peak, weight);
          model.update();
          const b = this._scanBounds();
          if (b) reach = joinBounds(reach, b);
        }
      }
    }
    model.loadParameters();
    model.update();
    this._reach = reach;
  }

  // The shaders compile, and her draw is rehearsed once they have (drawRehearsal.js), while the
  // texture is on its way.
  async _loadRendererAndTextures(gl, shaderPath, files) {
    let rehearsed = Promise.resolve();
    if (gl) {
      this.createRenderer(gl.drawingBufferWidth, gl.drawingBufferHeight);
      const renderer = this.getRenderer();
      renderer.setIsPremultipliedAlpha(true);
      renderer.startUp(gl);
      const textureCount = files.textures.length;
      // A failed shader is reported by the renderer, which then draws nothing; a failed rehearsal
      // costs her nothing but the time it saves.
      rehearsed = renderer
        .loadShaders(shaderPath)
        .then(
          () => rehearseDrawing(gl, renderer, textureCount),
          () => {},
        )
        .catch((error) => console.warn('[pet] draw rehearsal failed', error));
    }
    for (const [i, texture] of files.textures.entries()) {
      const decoded = await texture;
      if (gl) this.getRenderer().bindTexture(i, uploadTexture(gl, decoded));
    }
    await rehearsed;
  }

  _addEyeBlink(setting) {
    const ids = CubismFramework.getIdManager();
    const blinkIds = [];
    for (let i = 0; i < setting.getEyeBlinkParameterCount(); i++) blinkIds.push(setting.getEyeBlinkParameterId(i));
    this._eyeBlinkIds = blinkIds.length > 0 ? blinkIds : ['ParamEyeLOpen', 'ParamEyeROpen'];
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

  // The parameter ids this model has, the gaze (which owns the look) and the parameter channels.
  _addChannels() {
    const ids = CubismFramework.getIdManager();
    const look = CubismLook.create();
    look.setParameters(LOOK_ROWS.map(([id, fx, fy, fxy]) => new LookParameterData(ids.getId(id), fx, fy, fxy)));

    const has = (id) => this._model.getParameterIndex(id) >= 0;
    this._ids = {
      angleX: 'ParamAngleX',
      angleY: 'ParamAngleY',
      angleZ: 'ParamAngleZ',
      bodyX: 'ParamBodyAngleX',
      earL: has('ParamEarL') ? 'ParamEarL' : 'Param9',
      earR: has('ParamEarR') ? 'ParamEarR' : 'Param13',
      cheek: 'ParamCheek',
      eyeBallX: 'ParamEyeBallX',
      eyeBallY: 'ParamEyeBallY',
    };
    const earScale = has('ParamEarL') ? 1 : 12;
    const rig = has('Param30') && has('Param31') && has('Param36') ? { enabled: 'Param30', forearm: 'Param31', hand: 'Param36' } : null;
    const segments = [1, 2, 3, 4, 5].map((k) => `Param_Angle_Rotation_${k}_ArtMesh61`).filter(has);

    this.gaze = new GazeController(look, this._ids.eyeBallX, this._ids.eyeBallY);
    this.interactionOffset = new InteractionOffsetChannel({
      angleX: this._ids.angleX,
      angleY: this._ids.angleY,
      angleZ: this._ids.angleZ,
      bodyX: this._ids.bodyX,
    });
    this.eyeOverride = new EyeOverrideChannel(this._eyeBlinkIds[0], this._eyeBlinkIds[1] ?? this._eyeBlinkIds[0]);
    this.ear = new EarChannel(this._ids.earL, this._ids.earR, earScale);
    this.cheek = new CheekChannel(this._ids.cheek);
    this.handRaise = new HandRaiseChannel(segments, rig);
    this.overlay = new ParameterOverlay();
    for (const c of [this.interactionOffset, this.ear, this.cheek, this.handRaise]) this.overlay.add(c);
  }

  // The motions of the built-in actions; one that fails to load is left out.
  async _loadMotions(setting, files) {
    for (const [group, i, request] of files.motions) {
      const key = `${group}_${i}`;
      try {
        const data = await request;
        const motion = this.loadMotion(data, data.byteLength, key);
        if (!motion) continue;
        motion.setEffectIds(this._eyeBlinkIds, []);
        const fadeIn = setting.getMotionFadeInTimeValue(group, i);
        const fadeOut = setting.getMotionFadeOutTimeValue(group, i);
        motion.setFadeInTime(fadeIn >= 0 ? fadeIn : 1);
        motion.setFadeOutTime(fadeOut >= 0 ? fadeOut : 1);
        this._motions.set(key, motion);
      } catch (err) {
        console.warn(`[pet] motion ${key} load failed`, err);
      }
    }
  }

  async _loadActionManifest(files) {
    try {
      const data = await files.actions;
      const manifest = JSON.parse(new TextDecoder('utf-8').decode(data));
      this._actionManifest = manifest && Array.isArray(manifest.actions) ? manifest.actions : null;
      if (isBox(manifest?.reach)) {
        this._reach = joinBounds(this._bounds, manifest.reach);
        return;
      }
    } catch {
      this._actionManifest = null;
    }
    this._measureReach();
  }

  async _loadExpressions(files) {
    for (const [name, request] of files.expressions) {
      try {
        const data = await request;
        this._expressions.set(name, CubismExpressionMotion.create(data));
      } catch {
        // A missing expression is simply not offered.
      }
    }
  }

  // The requests of every file the model reads, each already handled so that one failing before
  // its step is awaited is not reported as unhandled.
  _requestModelFiles(setting, homeDir, decodeTextures, textureFile) {
    const quiet = (promise) => {
      promise.catch(() => {});
      return promise;
    };
    const buffer = (file) => quiet(this._fetchBuffer(homeDir + file, `failed to load ${homeDir}${file}`));
    const mocFile = setting.getModelFileName();
    const physicsFile = setting.getPhysicsFileName();
    const textures = [];
    for (let i = 0; i < setting.getTextureCount(); i++)
      textures.push(quiet(this._fetchTexture(homeDir, textureFile(setting.getTextureFileName(i)), decodeTextures)));
    const motions = [];
    for (const group of ACTION_NAMES) {
      for (let i = 0; i < setting.getMotionCount(group); i++) motions.push([group, i, buffer(setting.getMotionFileName(group, i))]);
    }
    const expressions = [];
    for (let i = 0; i < setting.getExpressionCount(); i++) {
      const name = setting.getExpressionName(i);
      const file = setting.getExpressionFileName(i);
      if (name && file) expressions.push([name, buffer(file)]);
    }
    return {
      moc: mocFile ? buffer(mocFile) : null,
      physics: physicsFile ? buffer(physicsFile) : null,
      textures,
      motions,
      actions: buffer('actions.json'),
      expressions,
    };
  }

  // What the GL takes of the texture, or null without a GL context to take it.
  async _fetchTexture(homeDir, file, decode) {
    let res;
    try {
      res = await this._fetch(homeDir + file);
    } catch {
      throw new Error(`failed to load texture ${file}`);
    }
    if (!res || !res.ok) throw new Error(`failed to load texture ${file}`);
    if (!decode) return null;
    return decodeTexture(res, file, this._decode);
  }

  _scanBounds() {
    const model = this._model;
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let d = 0; d < model.getDrawableCount(); d++) {
      const v = model.getDrawableVertices(d);
      for (let i = 0; i + 1 < v.length; i += 2) {
        if (v[i] < minX) minX = v[i];
        if (v[i] > maxX) maxX = v[i];
        if (v[i + 1] < minY) minY = v[i + 1];
        if (v[i + 1] > maxY) maxY = v[i + 1];
      }
    }
    return minX <= maxX ? { minX, minY, maxX, maxY } : null;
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
    return this._ready ? this._scanBounds() : null;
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
    const [angleXMin, angleXMax] = range(this._ids.angleX, -30, 30);
    const [angleYMin, angleYMax] = range(this._ids.angleY, -30, 30);
    const [angleZMin, angleZMax] = range(this._ids.angleZ, -30, 30);
    const [bodyXMin, bodyXMax] = range(this._ids.bodyX, -30, 30);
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

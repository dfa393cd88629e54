// Reads the character's files into a model: its core, physics, renderer and textures, motions,
// reach, action manifest and expressions.
import { CubismModelSettingJson } from '../../cubism/modelSetting.js';
import { CubismExpressionMotion } from '../../cubism/expression.js';
import { BREATH_ROWS, EYE_BLINK_FALLBACK_IDS } from './constants.js';
import { rehearseDrawing } from './drawRehearsal.js';
import { UNIT_BOUNDS, isBox, joinBounds, scanBounds } from './modelBounds.js';
import { requestModelFiles } from './modelFiles.js';
import { uploadTexture } from './texture.js';

// Seconds between the poses sampled for her reach; her swings are slower, and a step of
// 1 / 10 s finds the same reach to a thousandth of her height.
const REACH_STEP_S = 1 / 5;

async function loadMoc(model, files) {
  if (!files.moc) throw new Error('model3.json has no Moc');
  model.loadModel(await files.moc, false);
  model.getModel().saveParameters();
}

// The bounds at the default pose.
function measureStaticBounds(core) {
  core.update();
  return scanBounds(core) || UNIT_BOUNDS;
}

// The bounds she reaches in her actions: each one's pose sampled over its length on the
// default pose, with her breath at either end, joined with the static bounds. Her
// poses go past the default one (the hem of a sway dips below her feet), and what keeps her on
// the screen must hold them. Her files carry the box measured so when they are built
// (tools/character), which spares the page the sampling on her way to the screen.
function measureReach(core, motions, bounds) {
  let reach = { ...bounds };
  for (const motion of motions.values()) {
    const length = motion.getLoopDuration();
    for (let i = 0, n = Math.ceil(length / REACH_STEP_S); i <= n; i++) {
      for (const breath of [1, -1]) {
        core.loadParameters();
        motion.applyPose(core, Math.min(length, i * REACH_STEP_S));
        for (const [id, offset, peak, , weight] of BREATH_ROWS) core.addParameterValueById(id, offset + breath * peak, weight);
        core.update();
        const b = scanBounds(core);
        if (b) reach = joinBounds(reach, b);
      }
    }
  }
  core.loadParameters();
  core.update();
  return reach;
}

// The shaders compile, and her draw is rehearsed once they have (drawRehearsal.js), while the
// texture is on its way.
async function loadRendererAndTextures(model, gl, shaderPath, files) {
  let rehearsed = Promise.resolve();
  if (gl) {
    model.createRenderer(gl.drawingBufferWidth, gl.drawingBufferHeight);
    const renderer = model.getRenderer();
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
    if (gl) model.getRenderer().bindTexture(i, uploadTexture(gl, decoded));
  }
  await rehearsed;
}

function eyeBlinkIdsOf(setting) {
  const ids = [];
  for (let i = 0; i < setting.getEyeBlinkParameterCount(); i++) ids.push(setting.getEyeBlinkParameterId(i));
  return ids.length > 0 ? ids : [...EYE_BLINK_FALLBACK_IDS];
}

// The motions of the built-in actions by `${group}_${index}`; one that fails to load is left out.
async function loadMotions(model, setting, files, eyeBlinkIds) {
  const motions = new Map();
  for (const [group, i, request] of files.motions) {
    const key = `${group}_${i}`;
    try {
      const data = await request;
      const motion = model.loadMotion(data, data.byteLength, key);
      if (!motion) continue;
      motion.setEffectIds(eyeBlinkIds, []);
      const fadeIn = setting.getMotionFadeInTimeValue(group, i);
      const fadeOut = setting.getMotionFadeOutTimeValue(group, i);
      motion.setFadeInTime(fadeIn >= 0 ? fadeIn : 1);
      motion.setFadeOutTime(fadeOut >= 0 ? fadeOut : 1);
      motions.set(key, motion);
    } catch (err) {
      console.warn(`[pet] motion ${key} load failed`, err);
    }
  }
  return motions;
}

// actions.json: its list of actions (or null) and the reach box it carries (or null).
async function readActionManifest(files) {
  try {
    const manifest = JSON.parse(new TextDecoder('utf-8').decode(await files.actions));
    return { actions: manifest && Array.isArray(manifest.actions) ? manifest.actions : null, reach: isBox(manifest?.reach) ? manifest.reach : null };
  } catch {
    return { actions: null, reach: null };
  }
}

async function loadExpressions(files) {
  const expressions = new Map();
  for (const [name, request] of files.expressions) {
    try {
      expressions.set(name, CubismExpressionMotion.create(await request));
    } catch {
      // A missing expression is simply not offered.
    }
  }
  return expressions;
}

export class PetModelLoader {
  // createImageBitmap decodes a PNG texture.
  constructor({ fetch: fetchFn, createImageBitmap: decode }) {
    this._fetch = fetchFn;
    this._decode = decode;
  }

  /**
   * Loads the files the settings in `buffer` (its first `size` bytes) name under `homeDir` into
   * `model` (a CubismUserModel); textureFile(file) names the texture file to load in place of a
   * listed one. Every file is asked for at once; each is awaited where its step uses it, so a
   * failure surfaces at its own step and in its own words. Answers
   * { setting, bounds, reach, motions, expressions, manifest, eyeBlinkIds }.
   */
  async load(model, buffer, size, homeDir, { gl = null, shaderPath = '/shaders/', textureFile = (file) => file } = {}) {
    const setting = new CubismModelSettingJson(size !== undefined && buffer instanceof ArrayBuffer ? buffer.slice(0, size) : buffer);
    const files = requestModelFiles(this._fetch, setting, homeDir, { decodeTextures: gl !== null, textureFile, decode: this._decode });
    await loadMoc(model, files);
    const bounds = measureStaticBounds(model.getModel());
    if (files.physics) model.loadPhysics(await files.physics);
    await loadRendererAndTextures(model, gl, shaderPath, files);
    const eyeBlinkIds = eyeBlinkIdsOf(setting);
    const motions = await loadMotions(model, setting, files, eyeBlinkIds);
    const manifest = await readActionManifest(files);
    const reach = manifest.reach ? joinBounds(bounds, manifest.reach) : measureReach(model.getModel(), motions, bounds);
    const expressions = await loadExpressions(files);
    return { setting, bounds, reach, motions, expressions, manifest: manifest.actions, eyeBlinkIds };
  }
}

// Draws the model into the stage canvas: the backing store's size and the model's placement in it.
import { CubismMatrix44 } from '../../cubism/math.js';
import { DrawnFrame } from './DrawnFrame.js';
import { FrameTarget } from './FrameTarget.js';
import { RENDER_MARGIN_RATIO } from './geometry.js';

/**
 * surface (PetSurface: canvas, liveGl) the stage canvas and its context, null while lost;
 * character (PetCharacter: readyModel) the drawable model; layout (PetStageLayout:
 * shownScale) the CSS scale a running scale animation shows, or null.
 */
export class PetRenderer {
  constructor({ window: win, surface, character, layout }) {
    this._win = win;
    this._surface = surface;
    this._character = character;
    this._layout = layout;
    this._dpr = 1;
    this._drawn = new DrawnFrame();
    this._drawnRevision = 0;
    this._target = null;
  }

  // The frame target of the context in force; a restored context gets a new one.
  _targetFor(gl) {
    if (this._target?.gl !== gl) {
      this._target = new FrameTarget(gl);
      this._drawn.forget();
    }
    return this._target;
  }

  // The last frame drawn, {fbo, width, height}, for what reads her pixels; null before the first
  // one, or without a context.
  get frame() {
    const gl = this._surface.liveGl;
    return gl && this._target?.gl === gl ? this._target.frame : null;
  }

  // How far the frame last rendered had changed from the one drawn before it (DrawnFrame.change).
  get change() {
    return this._surface.liveGl ? this._drawn.change : Infinity;
  }

  // Counts the frames drawn; what was read off the canvas at one count still holds at the same.
  get drawnRevision() {
    return this._drawnRevision;
  }

  // Device pixels per CSS pixel of the backing store, at most 2.
  get dpr() {
    return this._dpr;
  }

  resizeCanvas() {
    const canvas = this._surface.canvas;
    if (!canvas) return;
    this._dpr = Math.min(this._win.devicePixelRatio || 1, 2);
    const w = Math.max(1, Math.round(canvas.clientWidth * this._dpr));
    const h = Math.max(1, Math.round(canvas.clientHeight * this._dpr));
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
  }

  // Answers whether it drew: a frame that would look like the one on the canvas leaves the canvas
  // as it is (the compositor keeps showing it) and its frame target keeps that image.
  render() {
    const gl = this._surface.liveGl;
    if (!gl) return false;
    const canvas = this._surface.canvas;
    const model = this._character.readyModel;
    const { scale, originX, originY } = this.viewportTransform();
    const frames = this._targetFor(gl);
    // Until the model can draw itself, what a frame shows says nothing about the next one.
    if (model && !model.canDraw()) this._drawn.forget();
    else if (!this._drawn.needsDrawing({ width: canvas.width, height: canvas.height, scale, originX, originY }, model?.getModel() ?? null)) return false;
    this._drawnRevision += 1;
    const target = frames.drawInto(canvas.width, canvas.height);
    gl.bindFramebuffer(gl.FRAMEBUFFER, target);
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.clearColor(0, 0, 0, 0);
    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LEQUAL);
    gl.clearDepth(1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    if (model) this._drawModel(model, canvas, { scale, originX, originY }, target);
    frames.present();
    return true;
  }

  _drawModel(model, canvas, { scale, originX, originY }, frameBuffer) {
    const matrix = model.getModelMatrix();
    matrix.loadIdentity();
    matrix.scale(scale, -scale);
    matrix.translate(originX, originY);
    const projection = new CubismMatrix44();
    projection.scale(2 / canvas.width, -2 / canvas.height);
    projection.translate(-1, 1);
    model.draw(projection, frameBuffer);
  }

  // Backing pixels per model unit and the backing pixel of the model's origin.
  viewportTransform() {
    const canvas = this._surface.canvas;
    const model = this._character.readyModel;
    const cx = canvas.width / 2;
    const cy = canvas.height / 2;
    const natural = canvas.height / RENDER_MARGIN_RATIO / (model ? model.boundsH : 1);
    const shown = this._layout.shownScale;
    if (shown == null || !model) return { scale: natural, originX: cx, originY: cy };
    // During a scale animation the model grows or shrinks about its feet.
    const i = (shown * this._dpr) / natural;
    const b = model.getStaticBounds();
    const fx = cx + ((b.minX + b.maxX) / 2) * natural;
    const fy = cy - b.minY * natural;
    return { scale: natural * i, originX: fx + (cx - fx) * i, originY: fy + (cy - fy) * i };
  }
}

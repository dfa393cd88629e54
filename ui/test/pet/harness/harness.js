// Drives a PetModel in a WebGL2 canvas the way the stage does, for tests, the contact sheet and the bench.
import { PetModel } from '/src/pet/model/PetModel.js';
import { CubismMatrix44 } from '/src/cubism/math.js';
import { rehearseDrawing } from '/src/pet/model/drawRehearsal.js';

const MARGIN = 1.3;
let canvas;
let gl;
let model;
let scale = 1;

function place() {
  const w = gl.drawingBufferWidth;
  const h = gl.drawingBufferHeight;
  scale = Math.min(w / (model.boundsW * MARGIN), h / (model.boundsH * MARGIN));
  const m = model.getModelMatrix();
  m.loadIdentity();
  m.scale(scale, -scale);
  m.translate(w / 2, h / 2);
}

function projection() {
  const p = new CubismMatrix44();
  p.scale(2 / gl.drawingBufferWidth, -2 / gl.drawingBufferHeight);
  p.translate(-1, 1);
  return p;
}

window.harness = {
  // `attributes` override the context's own (multisampled, drawing buffer kept).
  async init(w, h, attributes = {}) {
    canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    document.body.appendChild(canvas);
    gl = canvas.getContext('webgl2', { alpha: true, premultipliedAlpha: true, antialias: true, preserveDrawingBuffer: true, ...attributes });
    if (!gl) throw new Error('no webgl2');
    return this.reset();
  },
  // A fresh model on the same context: clocks, expression and motions start over. `texture` names
  // the texture file to load in place of the one the settings list.
  async reset(texture = null) {
    if (model) model.release();
    model = new PetModel({ random: () => 0.5 });
    const res = await fetch('/live2d/nuvel/16.model3.json');
    const data = await res.arrayBuffer();
    await model.loadFromSetting(data, data.byteLength, '/live2d/nuvel/', {
      gl,
      frameBuffer: gl.getParameter(gl.FRAMEBUFFER_BINDING),
      shaderPath: '/shaders/',
      ...(texture ? { textureFile: () => texture } : {}),
    });
    await model.getRenderer().loadShaders('/shaders/');
    window.model = model;
    return { aspect: model.boundsAspect, names: model.getExpressionNames() };
  },
  // Runs frames; overrides are written after the model's own update (then the core recomputes).
  step(seconds, dt = 1 / 60) {
    const n = Math.round(seconds / dt);
    for (let i = 0; i < n; i++) model.update(dt);
  },
  // Into `frameBuffer` (null: the canvas), which the caller then shows on the canvas.
  draw(overrides = {}, frameBuffer = null) {
    const core = model.getModel();
    for (const [id, v] of Object.entries(overrides)) core.setParameterValueById(id, v);
    if (Object.keys(overrides).length) core.update();
    gl.bindFramebuffer(gl.FRAMEBUFFER, frameBuffer);
    gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    place();
    model.draw(projection(), frameBuffer);
  },
  // RGBA bytes of the whole drawing buffer, rows bottom first.
  pixels() {
    const px = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
    gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return Array.from(px);
  },
  // RGBA bytes of a rectangle of the drawing buffer given in art-space pixels, rows bottom first.
  region([ax0, ay0, ax1, ay1]) {
    const [x0, y0] = this.artToPixel(ax0, ay0);
    const [x1, y1] = this.artToPixel(ax1, ay1);
    const x = Math.max(0, Math.floor(x0));
    const y = Math.max(0, Math.floor(y0));
    const w = Math.min(gl.drawingBufferWidth, Math.ceil(x1)) - x;
    const h = Math.min(gl.drawingBufferHeight, Math.ceil(y1)) - y;
    const px = new Uint8Array(w * h * 4);
    gl.readPixels(x, gl.drawingBufferHeight - y - h, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return px;
  },
  // Mean absolute byte difference over a region between two draws with different overrides.
  difference(rect, a, b) {
    this.draw(a);
    const pa = this.region(rect);
    this.draw(b);
    const pb = this.region(rect);
    let sum = 0;
    for (let i = 0; i < pa.length; i++) sum += Math.abs(pa[i] - pb[i]);
    return sum / pa.length;
  },
  // Share of opaque pixels (alpha above 16) in the whole buffer and in a band along its edges.
  coverage(edge = 8) {
    const w = gl.drawingBufferWidth;
    const h = gl.drawingBufferHeight;
    const px = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    let inside = 0;
    let border = 0;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        if (px[(y * w + x) * 4 + 3] <= 16) continue;
        inside += 1;
        if (x < edge || y < edge || x >= w - edge || y >= h - edge) border += 1;
      }
    }
    return { filled: inside / (w * h), border };
  },
  // Worst extent of the dynamic bounds over every action, relative to the static half-extents.
  motionExtents(names, dt = 1 / 30) {
    const s = model.getStaticBounds();
    const hw = (s.maxX - s.minX) / 2;
    const hh = (s.maxY - s.minY) / 2;
    let worst = 0;
    for (const name of names) {
      if (!model.playAction(name)) throw new Error(`action ${name} did not start`);
      for (let t = 0; t < 7 && (t < 0.1 || model.isActionPlaying()); t += dt) {
        model.update(dt);
        const d = model.getDynamicBounds();
        worst = Math.max(worst, -d.minX / hw, d.maxX / hw, -d.minY / hh, d.maxY / hh);
      }
    }
    return worst;
  },
  // Art-space point (pixels of the 1096 x 1593 artwork) to drawing-buffer pixels.
  artToPixel(ax, ay) {
    const c = model.getModel().getCanvasInfo();
    const mx = (ax - c.CanvasOriginX) / c.PixelsPerUnit;
    const my = (c.CanvasOriginY - ay) / c.PixelsPerUnit;
    return [gl.drawingBufferWidth / 2 + mx * scale, gl.drawingBufferHeight / 2 - my * scale];
  },
  dynamicBounds() {
    return model.getDynamicBounds();
  },
  staticBounds() {
    return model.getStaticBounds();
  },
  snapshot() {
    return canvas.toDataURL('image/png');
  },
  // Her draw rehearsed again, with every texture she has.
  rehearse() {
    const renderer = model.getRenderer();
    rehearseDrawing(gl, renderer, renderer.getBindedTextures().size);
  },
  glState() {
    return {
      program: gl.getParameter(gl.CURRENT_PROGRAM),
      blend: gl.isEnabled(gl.BLEND),
      viewport: Array.from(gl.getParameter(gl.VIEWPORT)),
      frameBuffer: gl.getParameter(gl.FRAMEBUFFER_BINDING),
    };
  },
};

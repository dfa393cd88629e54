// Drives a PetModel in a WebGL2 canvas the way the stage does, for tests, the contact sheet and the bench.
import { PetModel } from '/src/pet/model/PetModel.js';
import { CubismMatrix44 } from '/src/cubism/math.js';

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
  async init(w, h) {
    canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    document.body.appendChild(canvas);
    gl = canvas.getContext('webgl2', { alpha: true, premultipliedAlpha: true, antialias: true, preserveDrawingBuffer: true });
    if (!gl) throw new Error('no webgl2');
    model = new PetModel({ random: () => 0.5 });
    const res = await fetch('/live2d/nuvel/16.model3.json');
    const data = await res.arrayBuffer();
    await model.loadFromSetting(data, data.byteLength, '/live2d/nuvel/', { gl, frameBuffer: gl.getParameter(gl.FRAMEBUFFER_BINDING), shaderPath: '/shaders/' });
    await model.getRenderer().loadShaders('/shaders/');
    window.model = model;
    return { aspect: model.boundsAspect, names: model.getExpressionNames() };
  },
  // Runs frames; overrides are written after the model's own update (then the core recomputes).
  step(seconds, dt = 1 / 60) {
    const n = Math.round(seconds / dt);
    for (let i = 0; i < n; i++) model.update(dt);
  },
  draw(overrides = {}) {
    const core = model.getModel();
    for (const [id, v] of Object.entries(overrides)) core.setParameterValueById(id, v);
    if (Object.keys(overrides).length) core.update();
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    place();
    model.draw(projection());
  },
  // Alpha and colour sums over a rectangle of the drawing buffer (top-left origin).
  region(x, y, w, h) {
    const px = new Uint8Array(w * h * 4);
    gl.readPixels(x, gl.drawingBufferHeight - y - h, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return Array.from(px);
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
  glState() {
    return {
      program: gl.getParameter(gl.CURRENT_PROGRAM),
      blend: gl.isEnabled(gl.BLEND),
      viewport: Array.from(gl.getParameter(gl.VIEWPORT)),
      frameBuffer: gl.getParameter(gl.FRAMEBUFFER_BINDING),
    };
  },
};

// What the canvas shows, so that a frame which would look the same is not drawn again. The canvas
// keeps its drawing buffer between frames, and a frame that touches nothing costs WebKit and the
// software rasteriser nothing, while the idle character moves most of her vertices by less than a
// tenth of a pixel from one frame to the next.

// A vertex within this many device pixels of where it was last drawn does not make a new frame.
const MOVE_THRESHOLD_PX = 0.25;
// Nor does an opacity change too small to move any 8-bit channel by a step.
const OPACITY_STEP = 0.5 / 255;

const sameView = (a, b) =>
  a !== null && a.width === b.width && a.height === b.height && a.scale === b.scale && a.originX === b.originX && a.originY === b.originY;

export class DrawnFrame {
  constructor() {
    this._view = null;
    this._positions = new Float32Array(0);
    this._opacities = new Float64Array(0);
    this._orders = new Int32Array(0);
    this._count = -1;
    this._change = Infinity;
  }

  // How far the frame last asked about had changed from the frame drawn before it, in units of
  // the least change that is drawn (a quarter pixel of a vertex, half a step of an opacity): its
  // largest change, under 1 when it was not drawn; Infinity when the two cannot be compared (a
  // first frame, another canvas or placement, another order, drawables came or went, forget()).
  get change() {
    return this._change;
  }

  // The next frame is drawn whatever it shows (the canvas was cleared, or its content is unknown).
  forget() {
    this._view = null;
    this._change = Infinity;
  }

  /**
   * Answers whether a frame drawn now would differ from the last one drawn, and remembers it when
   * so. view: {width, height, scale, originX, originY} of the canvas and the model's placement
   * (scale in device pixels per model unit; 0 without a model); drawables: the model's drawables
   * (count, vertices, opacities, render orders) or null when no model is drawn.
   */
  needsDrawing(view, drawables) {
    this._change = sameView(this._view, view) ? this._largestChange(drawables, view.scale) : Infinity;
    if (this._change < 1) return false;
    this._remember(view, drawables);
    return true;
  }

  _largestChange(drawables, scale) {
    const count = drawables ? drawables.getDrawableCount() : -1;
    if (count !== this._count) return Infinity;
    if (!drawables) return 0;
    const orders = drawables.getDrawableRenderOrders();
    let opacity = 0;
    let farthest = 0;
    let at = 0;
    for (let i = 0; i < count; i++) {
      if (orders[i] !== this._orders[i]) return Infinity;
      opacity = Math.max(opacity, Math.abs(drawables.getDrawableOpacity(i) - this._opacities[i]));
      const vertices = drawables.getDrawableVertices(i);
      if (at + vertices.length > this._positions.length) return Infinity;
      for (let k = 0; k < vertices.length; k++, at++) farthest = Math.max(farthest, Math.abs(vertices[k] - this._positions[at]));
    }
    if (at !== this._positions.length) return Infinity;
    return Math.max((farthest * scale) / MOVE_THRESHOLD_PX, opacity / OPACITY_STEP);
  }

  _remember(view, drawables) {
    this._view = { width: view.width, height: view.height, scale: view.scale, originX: view.originX, originY: view.originY };
    if (!drawables) {
      this._count = -1;
      return;
    }
    const count = drawables.getDrawableCount();
    let length = 0;
    for (let i = 0; i < count; i++) length += drawables.getDrawableVertices(i).length;
    if (this._positions.length !== length) this._positions = new Float32Array(length);
    if (this._opacities.length !== count) {
      this._opacities = new Float64Array(count);
      this._orders = new Int32Array(count);
    }
    this._orders.set(drawables.getDrawableRenderOrders());
    let at = 0;
    for (let i = 0; i < count; i++) {
      this._opacities[i] = drawables.getDrawableOpacity(i);
      const vertices = drawables.getDrawableVertices(i);
      this._positions.set(vertices, at);
      at += vertices.length;
    }
    this._count = count;
  }
}

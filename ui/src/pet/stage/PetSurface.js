// The stage element, the canvas the character is drawn on and its WebGL context.

// No depth buffer: the character is drawn back to front without a depth test. No multisampling on
// the canvas: the renderer multisamples where it shows (MultisampleTarget.js). The drawing buffer
// is not kept: each frame is drawn whole elsewhere and copied onto the canvas, which keeps the
// compositor off a buffer being drawn into (FrameTarget.js).
const GL_ATTRIBUTES = Object.freeze({ alpha: true, premultipliedAlpha: true, antialias: false, preserveDrawingBuffer: false, depth: false });

/**
 * Empty until mount(); then the page's #stage element and the canvas put into it, with the
 * context and the frame buffer bound when it was made. A lost context is kept (the loop reloads the
 * page after one) but no longer drawn on: liveGl is null from then on.
 */
export class PetSurface {
  constructor({ document: doc }) {
    this._doc = doc;
    this._stageEl = null;
    this._canvas = null;
    this._gl = null;
    this._frameBuffer = null;
    this._lost = false;
  }

  get stageElement() {
    return this._stageEl;
  }

  get canvas() {
    return this._canvas;
  }

  get gl() {
    return this._gl;
  }

  get frameBuffer() {
    return this._frameBuffer;
  }

  get contextLost() {
    return this._lost;
  }

  get liveGl() {
    return this._lost ? null : this._gl;
  }

  // Answers whether WebGL2 is available; the canvas stays on the stage either way.
  mount() {
    const doc = this._doc;
    this._stageEl = doc.getElementById('stage');
    const canvas = doc.createElement('canvas');
    this._stageEl.append(canvas);
    this._canvas = canvas;
    const gl = canvas.getContext('webgl2', GL_ATTRIBUTES);
    if (!gl) return false;
    this._gl = gl;
    this._frameBuffer = gl.getParameter(gl.FRAMEBUFFER_BINDING);
    canvas.style.touchAction = 'none';
    canvas.style.userSelect = 'none';
    canvas.style.webkitUserSelect = 'none';
    // Cancelled, so that the browser may give the context back.
    canvas.addEventListener('webglcontextlost', (e) => {
      e.preventDefault();
      this._lost = true;
    });
    return true;
  }

  mirror(mirrored) {
    if (this._canvas) this._canvas.style.transform = mirrored ? 'scaleX(-1)' : 'none';
  }
}

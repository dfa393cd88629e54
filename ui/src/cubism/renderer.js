// WebGL2 renderer: premultiplied alpha, clipping masks drawn into a texture (no stencil buffer),
// and the GL state of the caller restored after every draw.

const SHADERS = {
  draw: ['vertshadersrc.vert', 'fragshadersrcpremultipliedalpha.frag'],
  masked: ['vertshadersrcmasked.vert', 'fragshadersrcmaskpremultipliedalpha.frag'],
  maskedInverted: ['vertshadersrcmasked.vert', 'fragshadersrcmaskinvertedpremultipliedalpha.frag'],
  setupMask: ['vertshadersrcsetupmask.vert', 'fragshadersrcsetupmask.frag'],
};

const FLAG_ADDITIVE = 1;
const FLAG_MULTIPLICATIVE = 2;
const FLAG_INVERTED_MASK = 8;

export class CubismRenderer_WebGL {
  constructor(width, height) {
    this._width = width;
    this._height = height;
    this._model = null;
    this._gl = null;
    this._premultiplied = false;
    this._textures = new Map();
    this._mvp = new Float32Array(16);
    this._fbo = null;
    this._viewport = [0, 0, width, height];
    this._programs = null;
    this._loading = null;
    this._mask = null;
  }

  initialize(model) {
    this._model = model;
  }

  setIsPremultipliedAlpha(v) {
    this._premultiplied = v;
  }

  isPremultipliedAlpha() {
    return this._premultiplied;
  }

  startUp(gl) {
    this._gl = gl;
    const m = this._model;
    const vaoBefore = gl.getParameter(gl.VERTEX_ARRAY_BINDING);
    const bufferBefore = gl.getParameter(gl.ARRAY_BUFFER_BINDING);
    this._meshes = [];
    for (let i = 0; i < m.getDrawableCount(); i++) {
      const vao = gl.createVertexArray();
      gl.bindVertexArray(vao);
      const pos = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, pos);
      gl.bufferData(gl.ARRAY_BUFFER, m.getDrawableVertices(i).byteLength, gl.DYNAMIC_DRAW);
      gl.enableVertexAttribArray(0);
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
      const uv = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, uv);
      gl.bufferData(gl.ARRAY_BUFFER, m.getDrawableVertexUvs(i), gl.STATIC_DRAW);
      gl.enableVertexAttribArray(1);
      gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 0, 0);
      const ibo = gl.createBuffer();
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, ibo);
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, m.getDrawableVertexIndices(i), gl.STATIC_DRAW);
      this._meshes.push({ vao, pos, uv, ibo, count: m.getDrawableVertexIndices(i).length });
    }
    gl.bindVertexArray(vaoBefore);
    gl.bindBuffer(gl.ARRAY_BUFFER, bufferBefore);
  }

  bindTexture(index, texture) {
    this._textures.set(index, texture);
  }

  getBindedTextures() {
    return this._textures;
  }

  setMvpMatrix(matrix) {
    this._mvp.set(matrix.getArray());
  }

  setRenderState(frameBuffer, viewport) {
    this._fbo = frameBuffer;
    this._viewport = [...viewport];
  }

  // Fetches and compiles the shader sources once; drawModel draws nothing until they are ready.
  loadShaders(shaderPath) {
    if (this._loading) return this._loading;
    const names = [...new Set(Object.values(SHADERS).flat())];
    this._loading = Promise.all(
      names.map(async (n) => {
        const res = await fetch(shaderPath + n);
        if (!res.ok) throw new Error(`failed to load shader ${n}`);
        return [n, await res.text()];
      }),
    ).then((pairs) => {
      const src = new Map(pairs);
      const programs = {};
      for (const [key, [vs, fs]] of Object.entries(SHADERS)) programs[key] = this._link(src.get(vs), src.get(fs), `${vs} + ${fs}`);
      this._programs = programs;
    });
    this._loading.catch((e) => console.error('[cubism] shader setup failed', e));
    return this._loading;
  }

  isReady() {
    return this._programs !== null;
  }

  _link(vsSrc, fsSrc, name) {
    const gl = this._gl;
    const compile = (type, src) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, src);
      gl.compileShader(s);
      if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(`${name}: ${gl.getShaderInfoLog(s)}`);
      return s;
    };
    const p = gl.createProgram();
    gl.attachShader(p, compile(gl.VERTEX_SHADER, vsSrc));
    gl.attachShader(p, compile(gl.FRAGMENT_SHADER, fsSrc));
    gl.bindAttribLocation(p, 0, 'a_position');
    gl.bindAttribLocation(p, 1, 'a_texCoord');
    gl.linkProgram(p);
    if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(`${name}: ${gl.getProgramInfoLog(p)}`);
    const u = (n) => gl.getUniformLocation(p, n);
    return { p, matrix: u('u_matrix'), texture: u('s_texture0'), mask: u('s_mask'), opacity: u('u_opacity'), viewport: u('u_viewportSize') };
  }

  _saveState() {
    const gl = this._gl;
    const blendOn = gl.isEnabled(gl.BLEND);
    gl.activeTexture(gl.TEXTURE1);
    const tex1 = gl.getParameter(gl.TEXTURE_BINDING_2D);
    gl.activeTexture(gl.TEXTURE0);
    const tex0 = gl.getParameter(gl.TEXTURE_BINDING_2D);
    return {
      program: gl.getParameter(gl.CURRENT_PROGRAM),
      vao: gl.getParameter(gl.VERTEX_ARRAY_BINDING),
      arrayBuffer: gl.getParameter(gl.ARRAY_BUFFER_BINDING),
      activeTexture: gl.getParameter(gl.ACTIVE_TEXTURE),
      tex0,
      tex1,
      blend: blendOn,
      blendSrcRgb: gl.getParameter(gl.BLEND_SRC_RGB),
      blendDstRgb: gl.getParameter(gl.BLEND_DST_RGB),
      blendSrcAlpha: gl.getParameter(gl.BLEND_SRC_ALPHA),
      blendDstAlpha: gl.getParameter(gl.BLEND_DST_ALPHA),
      blendEqRgb: gl.getParameter(gl.BLEND_EQUATION_RGB),
      blendEqAlpha: gl.getParameter(gl.BLEND_EQUATION_ALPHA),
      cull: gl.isEnabled(gl.CULL_FACE),
      depth: gl.isEnabled(gl.DEPTH_TEST),
      stencil: gl.isEnabled(gl.STENCIL_TEST),
      scissor: gl.isEnabled(gl.SCISSOR_TEST),
      colorMask: gl.getParameter(gl.COLOR_WRITEMASK),
      clearColor: gl.getParameter(gl.COLOR_CLEAR_VALUE),
      viewport: gl.getParameter(gl.VIEWPORT),
      frameBuffer: gl.getParameter(gl.FRAMEBUFFER_BINDING),
    };
  }

  _restoreState(s) {
    const gl = this._gl;
    const toggle = (cap, on) => (on ? gl.enable(cap) : gl.disable(cap));
    gl.useProgram(s.program);
    gl.bindVertexArray(s.vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, s.arrayBuffer);
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, s.tex1);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, s.tex0);
    gl.activeTexture(s.activeTexture);
    toggle(gl.BLEND, s.blend);
    gl.blendFuncSeparate(s.blendSrcRgb, s.blendDstRgb, s.blendSrcAlpha, s.blendDstAlpha);
    gl.blendEquationSeparate(s.blendEqRgb, s.blendEqAlpha);
    toggle(gl.CULL_FACE, s.cull);
    toggle(gl.DEPTH_TEST, s.depth);
    toggle(gl.STENCIL_TEST, s.stencil);
    toggle(gl.SCISSOR_TEST, s.scissor);
    gl.colorMask(...s.colorMask);
    gl.clearColor(...s.clearColor);
    gl.viewport(...s.viewport);
    gl.bindFramebuffer(gl.FRAMEBUFFER, s.frameBuffer);
  }

  _maskTarget(w, h) {
    const gl = this._gl;
    if (this._mask && this._mask.w === w && this._mask.h === h) return this._mask;
    if (this._mask) {
      gl.deleteFramebuffer(this._mask.fbo);
      gl.deleteTexture(this._mask.tex);
    }
    const tex = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    const fbo = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, fbo);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
    this._mask = { tex, fbo, w, h };
    return this._mask;
  }

  _blend(flags) {
    const gl = this._gl;
    if (flags & FLAG_ADDITIVE) gl.blendFuncSeparate(gl.ONE, gl.ONE, gl.ZERO, gl.ONE);
    else if (flags & FLAG_MULTIPLICATIVE) gl.blendFuncSeparate(gl.DST_COLOR, gl.ONE_MINUS_SRC_ALPHA, gl.ZERO, gl.ONE);
    else gl.blendFuncSeparate(gl.ONE, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  }

  _drawMesh(i, prog, opacity) {
    const gl = this._gl;
    const mesh = this._meshes[i];
    gl.bindBuffer(gl.ARRAY_BUFFER, mesh.pos);
    gl.bufferSubData(gl.ARRAY_BUFFER, 0, this._model.getDrawableVertices(i));
    gl.bindVertexArray(mesh.vao);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this._textures.get(this._model.getDrawableTextureIndex(i)) || null);
    gl.uniform1f(prog.opacity, opacity);
    gl.drawElements(gl.TRIANGLES, mesh.count, gl.UNSIGNED_SHORT, 0);
  }

  _use(prog) {
    const gl = this._gl;
    gl.useProgram(prog.p);
    gl.uniformMatrix4fv(prog.matrix, false, this._mvp);
    gl.uniform1i(prog.texture, 0);
    if (prog.mask) gl.uniform1i(prog.mask, 1);
    if (prog.viewport) gl.uniform2f(prog.viewport, this._viewport[2], this._viewport[3]);
  }

  drawModel(shaderPath = '/shaders/') {
    const gl = this._gl;
    if (!gl || !this._model) return;
    if (!this._programs) {
      this.loadShaders(shaderPath);
      return;
    }
    const saved = this._saveState();
    try {
      this._draw();
    } finally {
      this._restoreState(saved);
    }
  }

  _draw() {
    const gl = this._gl;
    const m = this._model;
    const [vx, vy, vw, vh] = this._viewport;
    gl.disable(gl.DEPTH_TEST);
    gl.disable(gl.STENCIL_TEST);
    gl.disable(gl.SCISSOR_TEST);
    gl.disable(gl.CULL_FACE);
    gl.enable(gl.BLEND);
    gl.blendEquation(gl.FUNC_ADD);
    gl.colorMask(true, true, true, true);
    const n = m.getDrawableCount();
    const order = new Array(n);
    const ranks = m.getDrawableRenderOrders();
    for (let i = 0; i < n; i++) order[ranks[i]] = i;
    let maskKey = '';
    gl.bindFramebuffer(gl.FRAMEBUFFER, this._fbo);
    gl.viewport(vx, vy, vw, vh);
    for (const i of order) {
      const opacity = m.getDrawableOpacity(i);
      if (opacity <= 0) continue;
      const masks = m.getDrawableMasks(i);
      const flags = m.getDrawableConstantFlags(i);
      if (masks.length > 0) {
        const key = Array.from(masks).join(',');
        const target = this._maskTarget(vw, vh);
        if (key !== maskKey) {
          gl.bindFramebuffer(gl.FRAMEBUFFER, target.fbo);
          gl.viewport(0, 0, vw, vh);
          gl.clearColor(0, 0, 0, 0);
          gl.clear(gl.COLOR_BUFFER_BIT);
          gl.blendFuncSeparate(gl.ONE, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
          this._use(this._programs.setupMask);
          for (const j of masks) this._drawMesh(j, this._programs.setupMask, 1);
          gl.bindFramebuffer(gl.FRAMEBUFFER, this._fbo);
          gl.viewport(vx, vy, vw, vh);
          maskKey = key;
        }
        const prog = flags & FLAG_INVERTED_MASK ? this._programs.maskedInverted : this._programs.masked;
        this._use(prog);
        gl.activeTexture(gl.TEXTURE1);
        gl.bindTexture(gl.TEXTURE_2D, target.tex);
        this._blend(flags);
        this._drawMesh(i, prog, opacity);
      } else {
        this._use(this._programs.draw);
        this._blend(flags);
        this._drawMesh(i, this._programs.draw, opacity);
      }
    }
  }

  release() {
    const gl = this._gl;
    if (!gl) return;
    for (const mesh of this._meshes || []) {
      gl.deleteVertexArray(mesh.vao);
      gl.deleteBuffer(mesh.pos);
      gl.deleteBuffer(mesh.uv);
      gl.deleteBuffer(mesh.ibo);
    }
    if (this._mask) {
      gl.deleteFramebuffer(this._mask.fbo);
      gl.deleteTexture(this._mask.tex);
    }
    this._meshes = [];
    this._mask = null;
  }
}

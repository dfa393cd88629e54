/* Nuvel model core: reads and validates Nuvel moc files (docs/moc-format.md) and evaluates models.
 * Classic script; defines the global Live2DCubismCore that the page and the model framework use. */
(function (root) {
  'use strict';

  var MAGIC = 'NUVELMOC';
  var HEADER_BYTES = 32;
  var LATEST_FORMAT = 4;
  var CORE_VERSION = 0x01000000; // 1.0.0 as major << 24 | minor << 16 | patch

  var FLAG_ADDITIVE = 1;
  var FLAG_MULTIPLICATIVE = 2;
  var FLAG_DOUBLE_SIDED = 4;
  var FLAG_INVERTED_MASK = 8;
  var DYNAMIC_VISIBLE = 1;
  var DYNAMIC_VERTEX_CHANGED = 32;

  var CRC_TABLE = (function () {
    var t = new Uint32Array(256);
    for (var n = 0; n < 256; n++) {
      var c = n;
      for (var k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();

  function crc32(bytes) {
    var c = 0xffffffff;
    for (var i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  function asBytes(buffer) {
    if (Object.prototype.toString.call(buffer) === '[object ArrayBuffer]') return new Uint8Array(buffer);
    if (ArrayBuffer.isView(buffer)) return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
    return null;
  }

  function readMagic(bytes) {
    var s = '';
    for (var i = 0; i < 8; i++) s += String.fromCharCode(bytes[i]);
    return s;
  }

  function headerVersion(bytes) {
    if (!bytes || bytes.length < HEADER_BYTES || readMagic(bytes) !== MAGIC) return 0;
    return new DataView(bytes.buffer, bytes.byteOffset, HEADER_BYTES).getUint32(8, true);
  }

  // --- Validation -------------------------------------------------------------------------------

  function fail(msg) {
    throw new Error(msg);
  }

  function isInt(v) {
    return typeof v === 'number' && Number.isInteger(v);
  }

  function checkRange(name, offset, length, limit) {
    if (!isInt(offset) || !isInt(length) || offset < 0 || length < 0 || offset + length > limit) {
      fail(name + ': data range out of bounds');
    }
  }

  function checkAxes(name, axes, paramCount) {
    if (!Array.isArray(axes)) fail(name + ': axes missing');
    var count = 1;
    for (var i = 0; i < axes.length; i++) {
      var a = axes[i];
      if (!a || !isInt(a.p) || a.p < 0 || a.p >= paramCount) fail(name + ': bad axis parameter');
      if (!Array.isArray(a.keys) || a.keys.length < 1) fail(name + ': axis without keys');
      for (var k = 0; k < a.keys.length; k++) {
        if (!isFinite(a.keys[k])) fail(name + ': non-finite key');
        if (k > 0 && !(a.keys[k] > a.keys[k - 1])) fail(name + ': keys not increasing');
      }
      count *= a.keys.length;
    }
    return count;
  }

  function parseMoc(buffer) {
    var bytes = asBytes(buffer);
    if (!bytes) fail('not a buffer');
    if (bytes.length < HEADER_BYTES || readMagic(bytes) !== MAGIC) fail('not a Nuvel moc file');
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var version = view.getUint32(8, true);
    if (version < 1 || version > LATEST_FORMAT) fail('unsupported moc format version ' + version);
    var jsonLength = view.getUint32(16, true);
    var floatCount = view.getUint32(20, true);
    var indexCount = view.getUint32(24, true);
    var crc = view.getUint32(28, true);
    var jsonPadded = (jsonLength + 3) & ~3;
    var floatStart = HEADER_BYTES + jsonPadded;
    var indexStart = floatStart + floatCount * 4;
    var end = indexStart + ((indexCount * 2 + 3) & ~3);
    if (end !== bytes.length) fail('file length does not match its header');
    if (crc32(bytes.subarray(HEADER_BYTES)) !== crc) fail('checksum mismatch');

    var structure;
    try {
      structure = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes.subarray(HEADER_BYTES, HEADER_BYTES + jsonLength)));
    } catch (e) {
      fail('bad structure block');
    }
    var floats = new Float32Array(bytes.slice(floatStart, indexStart).buffer);
    var indices = new Uint16Array(bytes.slice(indexStart, indexStart + indexCount * 2).buffer);
    for (var f = 0; f < floats.length; f++) if (!isFinite(floats[f])) fail('non-finite number in data block');

    var params = structure.parameters;
    if (!Array.isArray(params) || params.length === 0) fail('no parameters');
    var ids = Object.create(null);
    params.forEach(function (p, i) {
      if (!p || typeof p.id !== 'string' || p.id === '') fail('parameter ' + i + ': bad id');
      if (ids[p.id]) fail('duplicate parameter id ' + p.id);
      ids[p.id] = true;
      if (!isFinite(p.min) || !isFinite(p.max) || !isFinite(p.def) || p.min > p.max || p.def < p.min || p.def > p.max) {
        fail('parameter ' + p.id + ': bad range');
      }
    });

    var deformers = structure.deformers || [];
    if (!Array.isArray(deformers)) fail('bad deformer list');
    deformers.forEach(function (d, i) {
      var name = 'deformer ' + i;
      if (!d || typeof d.id !== 'string') fail(name + ': bad id');
      if (!isInt(d.parent) || d.parent < -1 || d.parent >= i) fail(name + ': parent must come before it');
      var n = checkAxes(name, d.axes, params.length);
      if (d.type === 'rotation') {
        if (!isFinite(d.pivotX) || !isFinite(d.pivotY)) fail(name + ': bad pivot');
        checkRange(name, d.data, n * 5, floats.length);
      } else if (d.type === 'warp') {
        if (!isInt(d.cols) || !isInt(d.rows) || d.cols < 1 || d.rows < 1) fail(name + ': bad grid');
        if (!Array.isArray(d.rect) || d.rect.length !== 4 || !(d.rect[2] > d.rect[0]) || !(d.rect[3] > d.rect[1])) {
          fail(name + ': bad rectangle');
        }
        checkRange(name, d.data, n * (d.cols + 1) * (d.rows + 1) * 2, floats.length);
        checkRange(name, d.opacity, n, floats.length);
      } else {
        fail(name + ': unknown type');
      }
      d.keyformCount = n;
    });

    var drawables = structure.drawables;
    if (!Array.isArray(drawables) || drawables.length === 0) fail('no drawables');
    drawables.forEach(function (m, i) {
      var name = 'drawable ' + i;
      if (!m || typeof m.id !== 'string') fail(name + ': bad id');
      if (!isInt(m.parent) || m.parent < -1 || m.parent >= deformers.length) fail(name + ': bad parent');
      if (!isInt(m.texture) || m.texture < 0) fail(name + ': bad texture');
      if (!isInt(m.vertexCount) || m.vertexCount < 3) fail(name + ': too few vertices');
      var n = checkAxes(name, m.axes, params.length);
      checkRange(name, m.uvs, m.vertexCount * 2, floats.length);
      checkRange(name, m.positions, n * m.vertexCount * 2, floats.length);
      checkRange(name, m.opacities, n, floats.length);
      checkRange(name, m.indexOffset, m.indexCount, indices.length);
      if (m.indexCount % 3 !== 0) fail(name + ': index count not a multiple of 3');
      for (var k = 0; k < m.indexCount; k++) if (indices[m.indexOffset + k] >= m.vertexCount) fail(name + ': index out of range');
      if (!isInt(m.drawOrder)) fail(name + ': bad draw order');
      if (!Array.isArray(m.masks)) fail(name + ': bad mask list');
      m.masks.forEach(function (j) {
        if (!isInt(j) || j < 0 || j >= drawables.length || j === i) fail(name + ': bad mask');
      });
      if (!isInt(m.flags) || m.flags < 0 || m.flags > 15) fail(name + ': bad flags');
      m.keyformCount = n;
    });

    var canvas = structure.canvas;
    if (!canvas || !(canvas.width > 0) || !(canvas.height > 0) || !(canvas.pixelsPerUnit > 0)) fail('bad canvas');
    return { version: version, structure: structure, floats: floats, indices: indices };
  }

  // --- Evaluation -------------------------------------------------------------------------------

  // Multilinear blend over the axes: keyform indices and their weights, `n` of each. The arrays are
  // scratch space shared by every call (each blend is used before the next is made), so that a
  // frame allocates nothing.
  var blend = { idx: new Int32Array(16), wts: new Float64Array(16), n: 0 };
  var spare = { idx: new Int32Array(16), wts: new Float64Array(16) };

  function growBlend(size) {
    if (blend.idx.length >= size) return;
    var length = Math.max(size, blend.idx.length * 2);
    var idx = new Int32Array(length);
    var wts = new Float64Array(length);
    idx.set(blend.idx);
    wts.set(blend.wts);
    blend.idx = idx;
    blend.wts = wts;
    spare.idx = new Int32Array(length);
    spare.wts = new Float64Array(length);
  }

  function blendWeights(axes, values) {
    blend.idx[0] = 0;
    blend.wts[0] = 1;
    blend.n = 1;
    var stride = 1;
    for (var a = 0; a < axes.length; a++) {
      var keys = axes[a].keys;
      var v = values[axes[a].p];
      if (keys.length > 1) {
        var i = 0;
        var t = 0;
        if (v >= keys[keys.length - 1]) {
          i = keys.length - 2;
          t = 1;
        } else if (v > keys[0]) {
          while (v > keys[i + 1]) i++;
          t = (v - keys[i]) / (keys[i + 1] - keys[i]);
        }
        growBlend(blend.n * 2);
        var n = 0;
        for (var e = 0; e < blend.n; e++) {
          if (t < 1) {
            spare.idx[n] = blend.idx[e] + i * stride;
            spare.wts[n++] = blend.wts[e] * (1 - t);
          }
          if (t > 0) {
            spare.idx[n] = blend.idx[e] + (i + 1) * stride;
            spare.wts[n++] = blend.wts[e] * t;
          }
        }
        var idx = blend.idx;
        var wts = blend.wts;
        blend.idx = spare.idx;
        blend.wts = spare.wts;
        spare.idx = idx;
        spare.wts = wts;
        blend.n = n;
      }
      stride *= keys.length;
    }
    return blend;
  }

  function blendInto(out, floats, base, size, bw) {
    out.fill(0);
    for (var e = 0; e < bw.n; e++) {
      var off = base + bw.idx[e] * size;
      var w = bw.wts[e];
      for (var k = 0; k < size; k++) out[k] += floats[off + k] * w;
    }
  }

  function Moc(parsed) {
    this._parsed = parsed;
  }
  Moc.fromArrayBuffer = function (buffer) {
    try {
      return new Moc(parseMoc(buffer));
    } catch (e) {
      Moc.lastError = e.message;
      if (root.console) root.console.error('[core] moc rejected: ' + e.message);
      return null;
    }
  };
  // Error text for an invalid moc, or null when it is sound.
  Moc.validate = function (buffer) {
    try {
      parseMoc(buffer);
      return null;
    } catch (e) {
      return e.message;
    }
  };
  Moc.prototype.hasMocConsistency = function (buffer) {
    return Moc.validate(buffer) === null;
  };
  Moc.prototype._release = function () {
    this._parsed = null;
  };

  function Model(moc) {
    var p = moc._parsed;
    var s = p.structure;
    this._floats = p.floats;
    this._deformers = s.deformers || [];
    this._meshes = s.drawables;
    var np = s.parameters.length;
    this.parameters = {
      count: np,
      ids: s.parameters.map(function (x) { return x.id; }),
      minimumValues: new Float32Array(s.parameters.map(function (x) { return x.min; })),
      maximumValues: new Float32Array(s.parameters.map(function (x) { return x.max; })),
      defaultValues: new Float32Array(s.parameters.map(function (x) { return x.def; })),
      values: new Float32Array(s.parameters.map(function (x) { return x.def; })),
    };
    var meshes = this._meshes;
    var floats = p.floats;
    var nd = meshes.length;
    var renderOrders = new Int32Array(nd);
    meshes
      .map(function (m, i) { return { i: i, o: m.drawOrder }; })
      .sort(function (a, b) { return a.o - b.o || a.i - b.i; })
      .forEach(function (e, rank) { renderOrders[e.i] = rank; });
    this.drawables = {
      count: nd,
      ids: meshes.map(function (m) { return m.id; }),
      constantFlags: new Uint8Array(meshes.map(function (m) { return m.flags; })),
      dynamicFlags: new Uint8Array(nd),
      textureIndices: new Int32Array(meshes.map(function (m) { return m.texture; })),
      drawOrders: new Int32Array(meshes.map(function (m) { return m.drawOrder; })),
      renderOrders: renderOrders,
      opacities: new Float32Array(nd),
      maskCounts: new Int32Array(meshes.map(function (m) { return m.masks.length; })),
      masks: meshes.map(function (m) { return new Int32Array(m.masks); }),
      vertexCounts: new Int32Array(meshes.map(function (m) { return m.vertexCount; })),
      vertexPositions: meshes.map(function (m) { return new Float32Array(m.vertexCount * 2); }),
      vertexUvs: meshes.map(function (m) { return floats.slice(m.uvs, m.uvs + m.vertexCount * 2); }),
      indexCounts: new Int32Array(meshes.map(function (m) { return m.indexCount; })),
      indices: meshes.map(function (m) { return p.indices.slice(m.indexOffset, m.indexOffset + m.indexCount); }),
      resetDynamicFlags: function () {
        this.dynamicFlags.fill(0);
      },
    };
    this.canvasinfo = {
      CanvasWidth: s.canvas.width,
      CanvasHeight: s.canvas.height,
      CanvasOriginX: s.canvas.originX,
      CanvasOriginY: s.canvas.originY,
      PixelsPerUnit: s.canvas.pixelsPerUnit,
    };
    this._state = this._deformers.map(function (d) {
      var size = d.type === 'rotation' ? 5 : (d.cols + 1) * (d.rows + 1) * 2;
      return { values: new Float32Array(size), opacity: 1 };
    });
  }
  Model.fromMoc = function (moc) {
    return moc && moc._parsed ? new Model(moc) : null;
  };

  Model.prototype._transform = function (di, pos) {
    var d = this._deformers[di];
    var st = this._state[di];
    var v = st.values;
    var n = pos.length;
    if (d.type === 'rotation') {
      var a = (v[2] * Math.PI) / 180;
      var c = Math.cos(a) * v[3];
      var s = Math.sin(a) * v[3];
      var px = d.pivotX;
      var py = d.pivotY;
      for (var i = 0; i < n; i += 2) {
        var x = pos[i] - px;
        var y = pos[i + 1] - py;
        pos[i] = px + v[0] + c * x - s * y;
        pos[i + 1] = py + v[1] + s * x + c * y;
      }
      return;
    }
    var r = d.rect;
    var cols = d.cols;
    var rows = d.rows;
    var sx = cols / (r[2] - r[0]);
    var sy = rows / (r[3] - r[1]);
    for (var k = 0; k < n; k += 2) {
      var u = (pos[k] - r[0]) * sx;
      var w = (pos[k + 1] - r[1]) * sy;
      var ci = Math.min(cols - 1, Math.max(0, Math.floor(u)));
      var cj = Math.min(rows - 1, Math.max(0, Math.floor(w)));
      var fu = u - ci;
      var fv = w - cj;
      var i00 = (cj * (cols + 1) + ci) * 2;
      var i10 = i00 + 2;
      var i01 = i00 + (cols + 1) * 2;
      var i11 = i01 + 2;
      var b00 = (1 - fu) * (1 - fv);
      var b10 = fu * (1 - fv);
      var b01 = (1 - fu) * fv;
      var b11 = fu * fv;
      pos[k] = v[i00] * b00 + v[i10] * b10 + v[i01] * b01 + v[i11] * b11;
      pos[k + 1] = v[i00 + 1] * b00 + v[i10 + 1] * b10 + v[i01 + 1] * b01 + v[i11 + 1] * b11;
    }
  };

  Model.prototype.update = function () {
    var P = this.parameters;
    var values = P.values;
    for (var i = 0; i < P.count; i++) {
      var v = values[i];
      if (!isFinite(v)) v = P.defaultValues[i];
      values[i] = Math.min(P.maximumValues[i], Math.max(P.minimumValues[i], v));
    }
    var floats = this._floats;
    var defs = this._deformers;
    for (var di = 0; di < defs.length; di++) {
      var d = defs[di];
      var st = this._state[di];
      var bw = blendWeights(d.axes, values);
      blendInto(st.values, floats, d.data, st.values.length, bw);
      var op = 0;
      if (d.type === 'rotation') {
        op = st.values[4];
      } else {
        for (var e = 0; e < bw.n; e++) op += floats[d.opacity + bw.idx[e]] * bw.wts[e];
      }
      st.opacity = Math.max(0, Math.min(1, op)) * (d.parent >= 0 ? this._state[d.parent].opacity : 1);
    }
    var D = this.drawables;
    for (var mi = 0; mi < this._meshes.length; mi++) {
      var m = this._meshes[mi];
      var mbw = blendWeights(m.axes, values);
      var pos = D.vertexPositions[mi];
      blendInto(pos, floats, m.positions, pos.length, mbw);
      var mo = 0;
      for (var q = 0; q < mbw.n; q++) mo += floats[m.opacities + mbw.idx[q]] * mbw.wts[q];
      for (var pd = m.parent; pd >= 0; pd = defs[pd].parent) this._transform(pd, pos);
      var opacity = Math.max(0, Math.min(1, mo)) * (m.parent >= 0 ? this._state[m.parent].opacity : 1);
      D.opacities[mi] = opacity;
      D.dynamicFlags[mi] |= DYNAMIC_VERTEX_CHANGED | (opacity > 0 ? DYNAMIC_VISIBLE : 0);
    }
  };

  Model.prototype.release = function () {
    this._floats = null;
    this._state = null;
  };

  var Version = {
    csmGetVersion: function () {
      return CORE_VERSION;
    },
    csmGetLatestMocVersion: function () {
      return LATEST_FORMAT;
    },
    // Format version of a moc image, 0 when it is not one. Accepts (buffer) or (moc, buffer).
    csmGetMocVersion: function (a, b) {
      var bytes = asBytes(b !== undefined ? b : a);
      if (!bytes) throw new TypeError('csmGetMocVersion needs an ArrayBuffer');
      return headerVersion(bytes);
    },
  };

  root.Live2DCubismCore = {
    Version: Version,
    Moc: Moc,
    Model: Model,
    MOC_MAGIC: MAGIC,
    MOC_HEADER_BYTES: HEADER_BYTES,
    crc32: crc32,
    ConstantFlag: {
      BlendAdditive: FLAG_ADDITIVE,
      BlendMultiplicative: FLAG_MULTIPLICATIVE,
      IsDoubleSided: FLAG_DOUBLE_SIDED,
      IsInvertedMask: FLAG_INVERTED_MASK,
    },
    DynamicFlag: { IsVisible: DYNAMIC_VISIBLE, VertexPositionsDidChange: DYNAMIC_VERTEX_CHANGED },
  };
})(typeof globalThis !== 'undefined' ? globalThis : this);

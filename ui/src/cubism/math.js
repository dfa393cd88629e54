// Matrix and easing helpers.

export class CubismMatrix44 {
  constructor() {
    this._tr = new Float32Array(16);
    this.loadIdentity();
  }

  loadIdentity() {
    this._tr.fill(0);
    this._tr[0] = this._tr[5] = this._tr[10] = this._tr[15] = 1;
  }

  getArray() {
    return this._tr;
  }

  setMatrix(array) {
    this._tr.set(array);
  }

  clone() {
    const m = new CubismMatrix44();
    m.setMatrix(this._tr);
    return m;
  }

  // out = a * b, column-major like WebGL.
  static multiply(a, b, out) {
    const r = new Float32Array(16);
    for (let c = 0; c < 4; c++) {
      for (let row = 0; row < 4; row++) {
        let s = 0;
        for (let k = 0; k < 4; k++) s += a[k * 4 + row] * b[c * 4 + k];
        r[c * 4 + row] = s;
      }
    }
    out.set(r);
  }

  // this = this * m
  multiplyByMatrix(m) {
    CubismMatrix44.multiply(this._tr, m.getArray(), this._tr);
  }

  // this = S * this (scale applied after the current transform)
  scaleRelative(x, y) {
    const s = new CubismMatrix44();
    s._tr[0] = x;
    s._tr[5] = y;
    CubismMatrix44.multiply(s._tr, this._tr, this._tr);
  }

  translateRelative(x, y) {
    const t = new CubismMatrix44();
    t._tr[12] = x;
    t._tr[13] = y;
    CubismMatrix44.multiply(t._tr, this._tr, this._tr);
  }

  scale(x, y) {
    this._tr[0] = x;
    this._tr[5] = y;
  }

  translate(x, y) {
    this._tr[12] = x;
    this._tr[13] = y;
  }

  getScaleX() {
    return this._tr[0];
  }

  getScaleY() {
    return this._tr[5];
  }

  getTranslateX() {
    return this._tr[12];
  }

  getTranslateY() {
    return this._tr[13];
  }

  transformX(x) {
    return this._tr[0] * x + this._tr[12];
  }

  transformY(y) {
    return this._tr[5] * y + this._tr[13];
  }
}

// Sine ease used for fades: 0 -> 0, 1 -> 1.
export function easeSine(t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return 0.5 - 0.5 * Math.cos(t * Math.PI);
}

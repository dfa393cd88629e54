// Breathing: each row adds offset + peak x sin(2 pi t / cycle) with its weight.

export class BreathParameterData {
  constructor(parameterId, offset, peak, cycle, weight) {
    this.parameterId = parameterId;
    this.offset = offset;
    this.peak = peak;
    this.cycle = cycle;
    this.weight = weight;
  }
}

export class CubismBreath {
  static create() {
    return new CubismBreath();
  }

  constructor() {
    this._rows = [];
    this._time = 0;
  }

  setParameters(rows) {
    this._rows = [...rows];
  }

  getParameters() {
    return this._rows;
  }

  updateParameters(model, dt) {
    this._time += dt;
    const phase = this._time * 2 * Math.PI;
    for (const r of this._rows) {
      model.addParameterValueById(r.parameterId, r.offset + r.peak * Math.sin(phase / r.cycle), r.weight);
    }
  }
}

// Look: adds factorX x X + factorY x Y + factorXY x X x Y to each parameter.

export class LookParameterData {
  constructor(parameterId, factorX, factorY, factorXY) {
    this.parameterId = parameterId;
    this.factorX = factorX;
    this.factorY = factorY;
    this.factorXY = factorXY;
  }
}

export class CubismLook {
  static create() {
    return new CubismLook();
  }

  constructor() {
    this._rows = [];
  }

  setParameters(rows) {
    this._rows = [...rows];
  }

  getParameters() {
    return this._rows;
  }

  updateParameters(model, x, y) {
    for (const r of this._rows) {
      model.addParameterValueById(r.parameterId, r.factorX * x + r.factorY * y + r.factorXY * x * y);
    }
  }
}

// Model wrapper over the core model: parameter access by id with clamping, saved parameter state,
// drawable queries.
import { idString } from './framework.js';

export class CubismModel {
  constructor(coreModel) {
    this._core = coreModel;
    const p = coreModel.parameters;
    this._values = p.values;
    this._min = p.minimumValues;
    this._max = p.maximumValues;
    this._default = p.defaultValues;
    this._index = new Map(p.ids.map((id, i) => [id, i]));
    this._saved = new Float32Array(this._values);
  }

  getModel() {
    return this._core;
  }

  update() {
    this._core.update();
    this._core.drawables.resetDynamicFlags();
  }

  getParameterCount() {
    return this._values.length;
  }

  getParameterId(i) {
    return this._core.parameters.ids[i];
  }

  // -1 when the model has no parameter of that id.
  getParameterIndex(id) {
    const i = this._index.get(idString(id));
    return i === undefined ? -1 : i;
  }

  getParameterMinimumValue(i) {
    return this._min[i];
  }

  getParameterMaximumValue(i) {
    return this._max[i];
  }

  getParameterDefaultValue(i) {
    return this._default[i];
  }

  getParameterValueByIndex(i) {
    return i >= 0 && i < this._values.length ? this._values[i] : 0;
  }

  getParameterValueById(id) {
    return this.getParameterValueByIndex(this.getParameterIndex(id));
  }

  // Every write is clamped to the parameter's range; a non-finite value or weight writes nothing.
  setParameterValueByIndex(i, value, weight = 1) {
    if (i < 0 || i >= this._values.length || !Number.isFinite(value) || !Number.isFinite(weight)) return;
    const v = weight === 1 ? value : this._values[i] * (1 - weight) + value * weight;
    this._values[i] = Math.min(this._max[i], Math.max(this._min[i], v));
  }

  setParameterValueById(id, value, weight = 1) {
    this.setParameterValueByIndex(this.getParameterIndex(id), value, weight);
  }

  addParameterValueByIndex(i, value, weight = 1) {
    if (i < 0 || i >= this._values.length) return;
    this.setParameterValueByIndex(i, this._values[i] + value * weight);
  }

  addParameterValueById(id, value, weight = 1) {
    this.addParameterValueByIndex(this.getParameterIndex(id), value, weight);
  }

  multiplyParameterValueByIndex(i, value, weight = 1) {
    if (i < 0 || i >= this._values.length) return;
    this.setParameterValueByIndex(i, this._values[i] * (1 + (value - 1) * weight));
  }

  multiplyParameterValueById(id, value, weight = 1) {
    this.multiplyParameterValueByIndex(this.getParameterIndex(id), value, weight);
  }

  saveParameters() {
    this._saved.set(this._values);
  }

  loadParameters() {
    this._values.set(this._saved);
  }

  getDrawableCount() {
    return this._core.drawables.count;
  }

  getDrawableId(i) {
    return this._core.drawables.ids[i];
  }

  getDrawableVertexCount(i) {
    return this._core.drawables.vertexCounts[i];
  }

  getDrawableVertices(i) {
    return this._core.drawables.vertexPositions[i];
  }

  getDrawableVertexUvs(i) {
    return this._core.drawables.vertexUvs[i];
  }

  getDrawableVertexIndices(i) {
    return this._core.drawables.indices[i];
  }

  getDrawableOpacity(i) {
    return this._core.drawables.opacities[i];
  }

  getDrawableTextureIndex(i) {
    return this._core.drawables.textureIndices[i];
  }

  getDrawableMasks(i) {
    return this._core.drawables.masks[i];
  }

  getDrawableConstantFlags(i) {
    return this._core.drawables.constantFlags[i];
  }

  getDrawableRenderOrders() {
    return this._core.drawables.renderOrders;
  }

  getCanvasInfo() {
    return this._core.canvasinfo;
  }

  release() {
    this._core.release();
  }
}

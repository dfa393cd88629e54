// Adds the ear offsets, scaled for models whose ear parameters are not in degrees.

export class EarChannel {
  constructor(leftId, rightId, scale) {
    this.name = 'ear';
    this.leftId = leftId;
    this.rightId = rightId;
    this.enabled = false;
    this.left = 0;
    this.right = 0;
    this.scale = scale;
  }

  apply(model) {
    if (!this.enabled) return;
    if (Number.isFinite(this.left)) model.addParameterValueById(this.leftId, this.left * this.scale);
    if (Number.isFinite(this.right)) model.addParameterValueById(this.rightId, this.right * this.scale);
  }
}

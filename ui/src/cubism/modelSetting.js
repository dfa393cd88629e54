// Reader of a model3.json settings file.

const own = (obj, key) => obj !== null && typeof obj === 'object' && Object.prototype.hasOwnProperty.call(obj, key);

export class CubismModelSettingJson {
  constructor(buffer) {
    const text = typeof buffer === 'string' ? buffer : new TextDecoder('utf-8').decode(buffer);
    const json = JSON.parse(text);
    this._json = json && typeof json === 'object' ? json : {};
    this._refs = own(this._json, 'FileReferences') && typeof this._json.FileReferences === 'object' ? this._json.FileReferences : {};
  }

  _str(v) {
    return typeof v === 'string' ? v : '';
  }

  getModelFileName() {
    return own(this._refs, 'Moc') ? this._str(this._refs.Moc) : '';
  }

  getPhysicsFileName() {
    return own(this._refs, 'Physics') ? this._str(this._refs.Physics) : '';
  }

  getTextureCount() {
    return Array.isArray(this._refs.Textures) ? this._refs.Textures.length : 0;
  }

  getTextureFileName(i) {
    return this._str(this.getTextureCount() > i ? this._refs.Textures[i] : '');
  }

  _group(name) {
    const groups = Array.isArray(this._json.Groups) ? this._json.Groups : [];
    return groups.find((g) => g && g.Name === name && Array.isArray(g.Ids)) || null;
  }

  getEyeBlinkParameterCount() {
    const g = this._group('EyeBlink');
    return g ? g.Ids.length : 0;
  }

  getEyeBlinkParameterId(i) {
    return this._str(this._group('EyeBlink').Ids[i]);
  }

  _expressions() {
    return Array.isArray(this._refs.Expressions) ? this._refs.Expressions : [];
  }

  getExpressionCount() {
    return this._expressions().length;
  }

  getExpressionName(i) {
    const e = this._expressions()[i];
    return e && own(e, 'Name') ? this._str(e.Name) : '';
  }

  getExpressionFileName(i) {
    const e = this._expressions()[i];
    return e && own(e, 'File') ? this._str(e.File) : '';
  }

  _motions(group) {
    const m = this._refs.Motions;
    if (!m || typeof m !== 'object' || !own(m, group)) return [];
    return Array.isArray(m[group]) ? m[group] : [];
  }

  getMotionGroupCount() {
    const m = this._refs.Motions;
    return m && typeof m === 'object' ? Object.keys(m).length : 0;
  }

  getMotionCount(group) {
    return this._motions(group).length;
  }

  getMotionFileName(group, i) {
    const e = this._motions(group)[i];
    return e && own(e, 'File') ? this._str(e.File) : '';
  }

  // Seconds, or -1 when the entry gives none.
  getMotionFadeInTimeValue(group, i) {
    const e = this._motions(group)[i];
    return e && typeof e.FadeInTime === 'number' && Number.isFinite(e.FadeInTime) ? e.FadeInTime : -1;
  }

  getMotionFadeOutTimeValue(group, i) {
    const e = this._motions(group)[i];
    return e && typeof e.FadeOutTime === 'number' && Number.isFinite(e.FadeOutTime) ? e.FadeOutTime : -1;
  }
}

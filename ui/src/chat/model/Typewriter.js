// Reveals one rendered reply page character by character; pictures, tables,
// code blocks and cards appear whole in their turn.
const ATOMIC = 'img,table,pre,video,iframe,hr,.msk-draw-card,.msk-attachment';
const SHOW_TEXT = 4;
const FOLLOWING = 4;

const isHighSurrogate = (code) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code) => code >= 0xdc00 && code <= 0xdfff;

function stepInterval(characters) {
  if (characters > 160) return 18;
  if (characters > 60) return 28;
  return 42;
}

function collectUnits(root) {
  const units = [];
  const walker = root.ownerDocument.createTreeWalker(root, SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.data === '' || node.parentElement?.closest(ATOMIC)) continue;
    units.push({ node, full: node.data, shown: 0 });
    node.data = '';
  }
  for (const element of root.querySelectorAll(ATOMIC)) {
    element.classList.add('tw-atomic');
    units.push({ element });
  }
  const nodeOf = (unit) => unit.node ?? unit.element;
  return units.sort((a, b) => (nodeOf(a).compareDocumentPosition(nodeOf(b)) & FOLLOWING ? -1 : 1));
}

function reveal(unit) {
  if (unit.element) {
    if (unit.element.classList.contains('tw-atomic')) unit.element.classList.replace('tw-atomic', 'tw-reveal');
  } else {
    unit.shown = unit.full.length;
    unit.node.data = unit.full;
  }
}

export class Typewriter {
  constructor(root, { setInterval: every = (fn, ms) => globalThis.setInterval(fn, ms), clearInterval: stopEvery = (id) => globalThis.clearInterval(id) } = {}) {
    this.root = root;
    this.typing = false;
    this.onProgress = null;
    this.onDone = null;
    this._setInterval = every;
    this._clearInterval = stopEvery;
    this._timer = null;
    this._units = [];
    this._index = 0;
    this._started = false;
    this._completed = false;
  }

  start() {
    if (this._started) return;
    this._started = true;
    this._units = collectUnits(this.root);
    if (this._units.length === 0) {
      this._complete();
      return;
    }
    const characters = this._units.reduce((sum, unit) => sum + (unit.full?.length ?? 0), 0);
    this.typing = true;
    this._timer = this._setInterval(() => this._step(), stepInterval(characters));
  }

  finish() {
    if (!this.typing) return;
    this._stopTimer();
    for (const unit of this._units) reveal(unit);
    this._index = this._units.length;
    this.onProgress?.();
    this._complete();
  }

  cancel() {
    this._stopTimer();
    this.typing = false;
  }

  _step() {
    const unit = this._units[this._index];
    if (!unit) {
      this._complete();
      return;
    }
    if (unit.element) {
      reveal(unit);
      this._index += 1;
      this.onProgress?.();
      return;
    }
    const pair = isHighSurrogate(unit.full.charCodeAt(unit.shown)) && isLowSurrogate(unit.full.charCodeAt(unit.shown + 1));
    unit.shown += pair ? 2 : 1;
    unit.node.data = unit.full.slice(0, unit.shown);
    this.onProgress?.();
    if (unit.shown >= unit.full.length) this._index += 1;
  }

  _complete() {
    this._stopTimer();
    this.typing = false;
    if (this._completed) return;
    this._completed = true;
    this.onDone?.();
  }

  _stopTimer() {
    if (this._timer != null) this._clearInterval(this._timer);
    this._timer = null;
  }
}

const INIT_CLASS = 'chat-layout-init';

const positive = (value) => typeof value === 'number' && Number.isFinite(value) && value > 0;

/**
 * Applies a chat layout {zoom, width} to the page body as --chat-zoom and
 * --chat-width. The first layout is applied without the shell's transition,
 * so the shell takes its first size at once.
 */
export class ChatLayoutApplier {
  constructor({ body, requestAnimationFrame, onApplied = () => {} }) {
    this._body = body;
    this._raf = requestAnimationFrame;
    this._onApplied = onApplied;
    this._applied = false;
  }

  apply(layout) {
    if (!positive(layout?.zoom)) return false;
    const first = !this._applied;
    this._applied = true;
    if (first) this._body.classList.add(INIT_CLASS);
    this._body.style.setProperty('--chat-zoom', String(layout.zoom));
    if (positive(layout.width)) this._body.style.setProperty('--chat-width', `${layout.width}px`);
    if (first) this._raf(() => this._raf(() => this._body.classList.remove(INIT_CLASS)));
    this._onApplied();
    return true;
  }
}

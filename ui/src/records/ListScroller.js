const AT_BOTTOM_PX = 56;
const BOTTOM_PINNING_MS = 2800;

/**
 * Scrolling of the records list: whether it is at its bottom, holding it there
 * while late images grow it, the to-bottom button and centring a target.
 */
export class ListScroller {
  constructor(list, toBottom, { now, requestAnimationFrame, cancelAnimationFrame, reducedMotion }) {
    Object.assign(this, { list, toBottom, now, requestAnimationFrame, cancelAnimationFrame, reducedMotion });
    this.pinFrame = null;
    this.targetFrame = null;
    const stop = () => this.stopPinning();
    list.addEventListener('wheel', stop, { passive: true });
    list.addEventListener('pointerdown', stop);
    list.addEventListener('scroll', () => this.syncToBottom());
    toBottom.addEventListener('click', () => {
      this.list.scrollTo({ top: this.list.scrollHeight, behavior: this.reducedMotion() ? 'auto' : 'smooth' });
    });
  }

  isAtBottom() {
    const { scrollTop, clientHeight, scrollHeight } = this.list;
    return scrollTop + clientHeight >= scrollHeight - AT_BOTTOM_PX;
  }

  syncToBottom() {
    this.toBottom.classList.toggle('show', !this.isAtBottom());
  }

  /**
   * Keeps the list at its bottom for a while, following every change of its height. The first
   * step is taken at once, so that a list just filled never shows the to-bottom button.
   */
  pinBottom(durationMs = BOTTOM_PINNING_MS) {
    this.stopPinning();
    const until = this.now() + durationMs;
    let height = -1;
    const frame = () => {
      this.pinFrame = null;
      if (this.now() >= until) return;
      if (this.list.scrollHeight !== height) {
        height = this.list.scrollHeight;
        this.list.scrollTop = height;
        this.syncToBottom();
      }
      this.pinFrame = this.requestAnimationFrame(frame);
    };
    frame();
  }

  stopPinning() {
    if (this.pinFrame !== null) this.cancelAnimationFrame(this.pinFrame);
    this.pinFrame = null;
  }

  /** Puts the list back where the reader was, within what it can scroll now. */
  restore(scrollTop) {
    const range = Math.max(0, this.list.scrollHeight - this.list.clientHeight);
    this.list.scrollTop = Math.min(Math.max(0, scrollTop), range);
    this.syncToBottom();
  }

  /** On the next frame: the target in the middle of the list, focused without another scroll. */
  centre(target) {
    this.stopPinning();
    if (this.targetFrame !== null) this.cancelAnimationFrame(this.targetFrame);
    this.targetFrame = this.requestAnimationFrame(() => {
      this.targetFrame = null;
      if (!target.isConnected) return;
      const box = target.getBoundingClientRect();
      const view = this.list.getBoundingClientRect();
      this.list.scrollTop += box.top + box.height / 2 - (view.top + view.height / 2);
      target.focus({ preventScroll: true });
      this.syncToBottom();
    });
  }
}

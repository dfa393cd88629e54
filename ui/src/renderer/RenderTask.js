import { composeMessage } from './compose.js';
import { drawStateHtml } from './drawState.js';
import { injectRenderStyles } from './styles.js';

const PARKING_CODES = new Set(['AGENT_IMAGE_DISABLED', 'AGENT_IMAGE_NOT_CONFIGURED']);
const MARKER = /\u0000(\d+)\u0000/g;

// An element shows one task at a time; the task that bound it last answers its clicks.
const owners = new WeakMap();

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function failedResult(previous, code, message) {
  return { ...(previous ?? {}), status: 'failed', errorCode: code || null, errorMessage: message ?? null };
}

/** One message being rendered: emojis, composition, live picture cards, clicks. */
export class RenderTask {
  constructor(renderer, input) {
    this.renderer = renderer;
    this.input = input ?? {};
    this.controller = new AbortController();
    this.runtimes = new Map();
    this.boundContainers = new Set();
    this.boundOnce = new WeakSet();
    this.composed = null;
    this.currentHtml = '';
    this.pendingOps = 0;
    this.aborted = false;
    this.finished = false;
    this.settled = new Promise((resolve) => {
      this.resolveSettled = resolve;
    });
    this.onClick = (event) => this.handleClick(event);
    renderer.tasks.add(this);
    const signal = this.input.signal;
    if (signal?.aborted) this.abort();
    else signal?.addEventListener('abort', () => this.abort(), { once: true });
    if (!this.aborted) {
      this.start().catch((error) => {
        console.error('[chat] render failed', error);
        this.finish();
      });
    }
  }

  get html() {
    return this.currentHtml;
  }

  get signal() {
    return this.controller.signal;
  }

  get context() {
    return this.renderer.context;
  }

  async start() {
    const emojiMap = await this.renderer.ensureEmojiMap(this.signal);
    if (this.aborted) return;
    const context = this.context;
    const resolveSticker = typeof context.resolveSticker === 'function' ? context.resolveSticker : undefined;
    this.composed = composeMessage(this.input.text, {
      role: this.input.role,
      showGeneratedImages: context.showGeneratedImages,
      stickersEnabled: context.stickersEnabled ?? Boolean(resolveSticker),
      resolveSticker,
      resolveEmoji: (name) => {
        const emoji = emojiMap.get(name);
        return emoji?.url ? emoji : undefined;
      },
      segmented: this.input.segmented === true,
      regexRules: context.regexRules ?? [],
      file: this.input.file,
    });
    for (const info of this.composed.draws) {
      this.runtimes.set(info.index, { info, result: null, parked: false, busy: false, done: false });
    }
    if (this.composed.heartRate) this.context.onHeartRate?.(this.composed.heartRate);
    this.emit();
    if (!this.runtimes.size && !this.composed.heartRate) {
      this.finish();
      return;
    }
    this.startPictures();
    this.settleIfIdle();
  }

  startPictures() {
    const runtimes = [...this.runtimes.values()];
    if (this.input.role !== 'assistant') {
      for (const runtime of runtimes) runtime.done = true;
      return;
    }
    const { drawModelReady, autoDraw, autoDrawCount } = this.context;
    for (const runtime of runtimes) {
      if (this.aborted) break;
      if (drawModelReady === false) this.park(runtime);
      else if (autoDraw !== false && runtime.info.index < (autoDrawCount ?? Infinity) && this.input.liveArrived === true) {
        this.generate(runtime, false);
      } else this.check(runtime);
    }
  }

  api(path, body) {
    return this.context.api(path, body, this.signal);
  }

  pictureBody(runtime) {
    return { sessionId: this.input.sessionId, messageId: this.input.messageId, placeholderIndex: runtime.info.index };
  }

  async check(runtime) {
    if (this.aborted || runtime.busy || runtime.result || runtime.parked) return;
    this.pendingOps += 1;
    const untouched = () => !this.aborted && !runtime.busy && !runtime.result && !runtime.parked;
    try {
      const answer = await this.api('agents/images/placeholder-status', this.pictureBody(runtime));
      if (untouched()) {
        if (isObject(answer)) runtime.result = answer;
        else runtime.parked = true;
        this.emit();
      }
    } catch {
      if (!this.aborted && !runtime.result) this.park(runtime);
    } finally {
      this.pendingOps -= 1;
      runtime.done = true;
      this.settleIfIdle();
    }
  }

  park(runtime) {
    runtime.parked = !runtime.result;
    runtime.done = true;
    this.emit();
  }

  async generate(runtime, regenerate) {
    if (this.aborted || runtime.busy) return;
    runtime.parked = false;
    runtime.busy = true;
    runtime.done = false;
    this.emit();
    this.pendingOps += 1;
    const previousId = runtime.result?.id;
    const regenerationOfId = regenerate && typeof previousId === 'string' && previousId && !previousId.includes(':') ? previousId : null;
    const parkInstead = (code) => !regenerate && PARKING_CODES.has(code);
    try {
      const answer = await this.api('agents/images/generate-placeholder', { ...this.pictureBody(runtime), regenerate, regenerationOfId });
      if (!this.aborted) {
        if (!isObject(answer)) runtime.result = failedResult(runtime.result, '', null);
        else if (parkInstead(answer.errorCode)) {
          runtime.result = null;
          runtime.parked = true;
        } else runtime.result = answer;
      }
    } catch (error) {
      if (!this.aborted) {
        const code = typeof error?.code === 'string' ? error.code : '';
        if (parkInstead(code)) {
          runtime.result = null;
          runtime.parked = true;
        } else runtime.result = failedResult(runtime.result, code, error?.message);
      }
    } finally {
      runtime.busy = false;
      this.emit();
      runtime.done = true;
      this.pendingOps -= 1;
      this.settleIfIdle();
    }
  }

  emit() {
    if (this.aborted || !this.composed) return;
    this.currentHtml = this.composed.html.replace(MARKER, (_, index) => {
      const runtime = this.runtimes.get(Number(index));
      return runtime ? drawStateHtml(runtime) : '';
    });
    for (const element of this.boundContainers) element.innerHTML = this.currentHtml;
    this.input.onUpdate?.(this.currentHtml);
  }

  settleIfIdle() {
    if (this.finished || !(this.aborted || this.pendingOps === 0)) return;
    for (const runtime of this.runtimes.values()) if (!runtime.busy) runtime.done = true;
    this.finish();
  }

  finish() {
    if (this.finished) return;
    this.finished = true;
    this.renderer.forget(this);
    this.resolveSettled(this.currentHtml);
  }

  abort() {
    if (this.aborted) return;
    this.aborted = true;
    this.controller.abort();
    for (const runtime of this.runtimes.values()) if (!runtime.busy) runtime.done = true;
    this.settleIfIdle();
  }

  cancel() {
    this.abort();
  }

  bind(element) {
    if (this.aborted && !this.composed) return;
    const previous = owners.get(element);
    if (previous && previous !== this) previous.release(element);
    owners.set(element, this);
    injectRenderStyles(element.ownerDocument);
    element.innerHTML = this.currentHtml;
    this.boundContainers.add(element);
    if (!this.boundOnce.has(element)) {
      element.addEventListener('click', this.onClick);
      this.boundOnce.add(element);
    }
  }

  release(element) {
    this.boundContainers.delete(element);
    element.removeEventListener('click', this.onClick);
    this.boundOnce.delete(element);
  }

  handleClick(event) {
    const target = event.target;
    if (typeof target?.closest !== 'function') return;
    const action = target.closest('[data-msk-action]');
    if (action) {
      event.preventDefault();
      const runtime = this.runtimes.get(Number(action.getAttribute('data-msk-draw-index')));
      if (!runtime || runtime.busy) return;
      this.generate(runtime, action.getAttribute('data-msk-action') === 'retry');
      return;
    }
    const link = target.closest('a[href]');
    if (link) {
      event.preventDefault();
      this.context.openUrl?.(link.getAttribute('href') ?? '');
      return;
    }
    const image = target.closest('img.msk-zoom');
    const src = image?.getAttribute('src');
    if (src) this.context.onImageClick?.(src);
  }
}

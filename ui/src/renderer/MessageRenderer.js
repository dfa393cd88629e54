import { buildEmojiMap } from './media.js';
import { RenderTask } from './RenderTask.js';

/** Resolves with the promise's value, or with null once the signal aborts. */
function unlessAborted(promise, signal) {
  if (!signal) return promise;
  if (signal.aborted) return Promise.resolve(null);
  return new Promise((resolve) => {
    const onAbort = () => resolve(null);
    signal.addEventListener('abort', onAbort, { once: true });
    promise.then((value) => {
      signal.removeEventListener('abort', onAbort);
      resolve(value);
    });
  });
}

/** Renders chat messages into live HTML; one per chat session shown. */
export class MessageRenderer {
  constructor(context = {}) {
    this.context = context;
    this.emojiMap = null;
    this.emojiLoad = null;
    this.emojiLoadController = null;
    this.tasks = new Set();
  }

  render(input) {
    return new RenderTask(this, input);
  }

  cancelAll() {
    for (const task of [...this.tasks]) task.abort();
    this.emojiLoadController?.abort();
  }

  forget(task) {
    this.tasks.delete(task);
  }

  /**
   * The emoji list is loaded once for all tasks. The load runs under the
   * renderer's own signal, so a task that is aborted only stops waiting for it.
   */
  async ensureEmojiMap(signal) {
    const { emojis, loadEmojis } = this.context;
    if (Array.isArray(emojis)) return buildEmojiMap(emojis);
    if (this.emojiMap) return this.emojiMap;
    if (typeof loadEmojis !== 'function') return new Map();
    if (!this.emojiLoad) {
      const controller = new AbortController();
      this.emojiLoadController = controller;
      this.emojiLoad = (async () => {
        try {
          this.emojiMap = buildEmojiMap(await loadEmojis(controller.signal));
          return this.emojiMap;
        } catch {
          return null;
        } finally {
          this.emojiLoad = null;
          if (this.emojiLoadController === controller) this.emojiLoadController = null;
        }
      })();
    }
    return (await unlessAborted(this.emojiLoad, signal)) ?? new Map();
  }
}

import {
  CHAT_STORAGE_KEY,
  MESSAGE_LIMIT,
  REPLY_TEXT_LIMIT,
  TEXT_REPLY_FAILED,
  TEXT_REPLY_TOO_LONG,
  TEXT_REPLY_UNFINISHED,
  USER_TEXT_LIMIT,
} from './constants.js';

const isAssistant = (message) => message?.role === 'assistant';

/**
 * The message list of one chat session and the generation of one reply at a
 * time through a reply provider. A provider's `reply({messages, signal})` is an
 * async iterable of {type: "segment", id, text, messageId?} and {type: "done"}.
 */
export class ChatModel {
  constructor(provider, storage = null, { now = () => Date.now() } = {}) {
    this._provider = provider;
    this.storage = storage;
    this.persist = storage != null;
    this._now = now;
    this._sequence = 0;
    this._running = null;
    this.messages = [];
    this.busy = false;
    this.error = '';
    this.onChange = null;
    this.onCue = null;
    this.onCancelPerformance = null;
  }

  get provider() {
    return this._provider;
  }

  get latest() {
    return this.messages.at(-1) ?? null;
  }

  get canRetry() {
    const last = this.latest;
    return !this.busy && isAssistant(last) && (last.status === 'error' || last.status === 'stopped');
  }

  useProvider(provider, keepMessages = false) {
    this.stop();
    this._provider = provider;
    if (!keepMessages) this.messages = [];
    this.error = '';
    this._notify();
  }

  replaceHistory(list) {
    this.stop();
    const entries = Array.isArray(list) ? list.slice(-MESSAGE_LIMIT) : [];
    this.messages = entries.map((entry) => ({
      ...entry,
      id: entry.id ?? this._newId(),
      text: entry.text == null ? '' : String(entry.text),
      status: 'complete',
    }));
    this._notify();
  }

  // Resolves with false when there was nothing to send, else once the reply has settled.
  async send(text, file = null) {
    const trimmed = String(text ?? '').trim();
    if ((trimmed === '' && file?.id == null) || trimmed.length > USER_TEXT_LIMIT) return false;
    this.stop();
    this.messages.push({ id: this._newId(), role: 'user', text: trimmed, file: file ?? null, status: 'complete' });
    if (this.messages.length > MESSAGE_LIMIT - 1) this.messages.splice(0, 2);
    await this._generate();
    return true;
  }

  async retry() {
    if (!this.canRetry) return false;
    this.messages.pop();
    await this._generate();
    return true;
  }

  stop() {
    this._running?.abort();
    this._running = null;
    if (this.busy && isAssistant(this.latest)) this.latest.status = 'stopped';
    this.busy = false;
    this.onCancelPerformance?.();
    this._notify();
  }

  async _generate() {
    const controller = new AbortController();
    this._running = controller;
    const stale = () => controller.signal.aborted || this._running !== controller;
    const conversation = this.messages
      .filter((m) => m.role === 'user' || (isAssistant(m) && m.status === 'complete'))
      .map(({ role, text, file }) => ({ role, text, file }));
    const reply = { id: this._newId(), role: 'assistant', text: '', file: null, status: 'pending' };
    this.messages.push(reply);
    this.error = '';
    this.busy = true;
    this._notify();

    try {
      const seen = new Set();
      let done = false;
      for await (const item of this._provider.reply({ messages: conversation, signal: controller.signal })) {
        if (stale()) return;
        if (item?.type === 'done') {
          done = true;
          break;
        }
        if (item?.type !== 'segment' || typeof item.text !== 'string' || item.text === '' || typeof item.id !== 'string') continue;
        if (seen.has(item.id)) continue;
        seen.add(item.id);
        if (reply.text.length + item.text.length > REPLY_TEXT_LIMIT) throw new Error(TEXT_REPLY_TOO_LONG);
        if (item.messageId != null) reply.messageId = item.messageId;
        reply.text = reply.text ? `${reply.text}\n\n${item.text}` : item.text;
        this._notify();
      }
      if (stale()) return;
      if (!done || reply.text.trim() === '') throw new Error(TEXT_REPLY_UNFINISHED);
      reply.status = 'complete';
    } catch (failure) {
      if (stale()) return;
      reply.status = 'error';
      this.error = (typeof failure?.message === 'string' && failure.message) || TEXT_REPLY_FAILED;
      this.onCancelPerformance?.();
    } finally {
      if (this._running === controller) {
        this._running = null;
        this.busy = false;
        this._notify();
      }
    }
  }

  _newId() {
    this._sequence += 1;
    return `${this._now()}-${this._sequence}`;
  }

  _notify() {
    if (this.persist && this.storage) {
      try {
        this.storage.setItem(CHAT_STORAGE_KEY, JSON.stringify(this.messages));
      } catch {
        // A full or withheld storage only loses the local copy.
      }
    }
    this.onChange?.();
  }
}

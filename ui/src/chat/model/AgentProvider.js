import { randomUuid } from '../../misskey/uuid.js';
import { performanceCatalogue } from '../../renderer/cues.js';
import { REPLY_POLL_MS } from './constants.js';

/**
 * The reply provider of one agent session: sends the conversation's last
 * message and yields the assistant's answer as one segment. A resend of the
 * same message after a failure keeps its client request id, so the server
 * recognises the repetition instead of answering twice.
 */
export class AgentProvider {
  constructor(client, sessionId, { randomUUID = randomUuid } = {}) {
    this.client = client;
    this.sessionId = sessionId;
    this.pending = null;
    this._randomUUID = randomUUID;
  }

  async *reply({ messages, signal } = {}) {
    const last = Array.isArray(messages) ? messages.at(-1) : null;
    const text = typeof last?.text === 'string' ? last.text : '';
    const fileId = last?.file?.id ?? null;
    if ((text.trim() === '' && fileId == null) || signal?.aborted) return;
    if (this.pending?.text !== text || this.pending?.fileId !== fileId) {
      this.pending = { text, fileId, id: this._randomUUID() };
    }
    const answer = await this.client.send(this.sessionId, text, signal, this.pending.id, REPLY_POLL_MS, performanceCatalogue(), fileId);
    if (signal?.aborted) return;
    this.pending = null;
    yield { type: 'segment', id: answer.messageId, messageId: answer.messageId, text: answer.text };
    yield { type: 'done' };
  }
}

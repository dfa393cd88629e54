// Cross-window control requests left in local storage by the records page and the agent-control drawer.
import { CONTROL_REQUEST_KEY, readControlRequest, removeControlRequest } from '../../misskey/index.js';
import { errorText } from './viewDom.js';

const REPLY_GONE = '这条回复已删除，无法重新播放。';

export const controlMethods = {
  wireControl() {
    const { win } = this;
    win.addEventListener('storage', (event) => {
      if (event.key === CONTROL_REQUEST_KEY) this.applyControlRequest();
    });
    win.addEventListener('focus', () => {
      const request = this.readRequest();
      if (request && this.now() - request.at > this.components.CONTROL_REQUEST_FOCUS_AGE_MS) removeControlRequest(this.storage, request.at);
      else this.applyControlRequest();
    });
  },

  readRequest() {
    try {
      return readControlRequest(this.storage, this.now());
    } catch {
      return null;
    }
  },

  async applyControlRequest() {
    if (this._parts.screens.resetting || this._parts.screens.screen !== 'ready' || this.controller.busy === true || this.controlRequestActive) return;
    const request = this.readRequest();
    if (!request || request.sessionId !== this._parts.sessions.activeSession?.id) return;
    // A navigation request stays in storage until the records page takes it; show its window once.
    const navigation = request.action === 'navigate' ? `${request.sessionId}:${request.at}` : null;
    if (navigation && navigation === this.lastNavigation) return;
    this.controlRequestActive = true;
    const sequence = this._parts.screens.sequence;
    try {
      if (!navigation) removeControlRequest(this.storage, request.at);
      switch (request.action) {
        case 'deleted':
          this._parts.sessions.leave();
          this._parts.sessions.loadSessions();
          break;
        case 'refresh':
          this._parts.sessions.enterSession(this._parts.sessions.activeSession);
          break;
        case 'replay':
          await this.replay(request.messageId, sequence);
          break;
        default:
          this.lastNavigation = navigation;
          this.invokeQuietly('show_records');
      }
    } catch (error) {
      if (sequence === this._parts.screens.sequence) this._parts.composer.setStatus(errorText(error));
    } finally {
      this.controlRequestActive = false;
      const next = this.readRequest();
      if (next && next.at !== request.at) this.applyControlRequest();
    }
  },

  async replay(messageId, sequence) {
    let message = this.controller.messages.find((entry) => (entry.messageId || entry.id) === messageId);
    if (!message) {
      const around = await this.client().messagesAround(this._parts.sessions.activeSession.id, messageId, this._parts.screens.operation.signal);
      if (sequence !== this._parts.screens.sequence) return;
      const found = around.find((entry) => entry?.id === messageId);
      if (found) {
        message = { id: found.id, messageId: found.id, role: found.role, text: found.content, file: found.file ?? null, status: 'complete' };
      }
    }
    if (message?.role !== 'assistant') {
      this._parts.composer.setStatus(REPLY_GONE);
      return;
    }
    this.setOpen(true);
    this.showReply(message);
    this.invokeQuietly('show_chat');
  },
};

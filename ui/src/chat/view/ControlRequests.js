// Cross-window control requests left in local storage by the records page and the agent-control drawer.
import { COMMANDS } from '../../platform/bridgeNames.js';
import { TEXT_EXPIRED, asksForSignIn } from '../../misskey/failures.js';
import { CONTROL_REQUEST_KEY } from '../../misskey/origin.js';
import { readControlRequest, removeControlRequest } from '../../misskey/records.js';
import { errorText } from './viewDom.js';

const REPLY_GONE = '这条回复已删除，无法重新播放。';

/** Owns which request is being applied and which navigation was already shown. env, parts: as PanelLayout's. */
export class ControlRequests {
  constructor(env, parts) {
    this._env = env;
    this._parts = parts;
    this._active = false;
    this._lastNavigation = null;
  }

  /** A request is being applied. */
  get active() {
    return this._active;
  }

  /** The navigation request whose window was shown, as "sessionId:at", or null. */
  get lastNavigation() {
    return this._lastNavigation;
  }

  /** The page came back (PageResume): the navigation the page before it showed stays shown. */
  restoreNavigation(navigation) {
    this._lastNavigation = typeof navigation === 'string' ? navigation : null;
  }

  wire() {
    const { win, now, storage, components } = this._env;
    win.addEventListener('storage', (event) => {
      if (event.key === CONTROL_REQUEST_KEY) this.applyControlRequest();
    });
    win.addEventListener('focus', () => {
      const request = this._readRequest();
      if (request && now() - request.at > components.CONTROL_REQUEST_FOCUS_AGE_MS) removeControlRequest(storage, request.at);
      else this.applyControlRequest();
    });
  }

  async applyControlRequest() {
    const { controller, storage, invokeQuietly } = this._env;
    const { screens, sessions } = this._parts;
    if (screens.resetting || this._active) return;
    const request = this._readRequest();
    if (request?.action === 'sign-in') {
      this._signInAgain(request);
      return;
    }
    if (screens.screen !== 'ready' || controller.busy === true) return;
    if (!request || request.sessionId !== sessions.activeSession?.id) return;
    // A navigation request stays in storage until the records page takes it; show its window once.
    const navigation = request.action === 'navigate' ? `${request.sessionId}:${request.at}` : null;
    if (navigation && navigation === this._lastNavigation) return;
    this._active = true;
    const sequence = screens.sequence;
    try {
      if (!navigation) removeControlRequest(storage, request.at);
      switch (request.action) {
        case 'deleted':
          sessions.leave();
          sessions.loadSessions();
          break;
        case 'refresh':
          sessions.enterSession(sessions.activeSession);
          break;
        case 'replay':
          await this._replay(request.messageId, sequence);
          break;
        default:
          this._lastNavigation = navigation;
          invokeQuietly(COMMANDS.SHOW_RECORDS);
      }
    } catch (error) {
      if (sequence === screens.sequence) this._parts.composer.setStatus(errorText(error));
    } finally {
      this._active = false;
      const next = this._readRequest();
      if (next && next.at !== request.at) this.applyControlRequest();
    }
  }

  /** Whatever the view shows, the connect screen takes over, unless it is there already (a sign-in may be running). */
  _signInAgain(request) {
    removeControlRequest(this._env.storage, request.at);
    if (this._parts.screens.screen === 'connect') return;
    this._parts.connection.reauthorize(asksForSignIn(request.reason) ? request.reason : TEXT_EXPIRED);
  }

  _readRequest() {
    try {
      return readControlRequest(this._env.storage, this._env.now());
    } catch {
      return null;
    }
  }

  async _replay(messageId, sequence) {
    const { controller, client, invokeQuietly } = this._env;
    const { screens, sessions } = this._parts;
    let message = controller.messages.find((entry) => (entry.messageId || entry.id) === messageId);
    if (!message) {
      const around = await client().messagesAround(sessions.activeSession.id, messageId, screens.operation.signal);
      if (sequence !== screens.sequence) return;
      const found = around.find((entry) => entry?.id === messageId);
      if (found) {
        message = { id: found.id, messageId: found.id, role: found.role, text: found.content, file: found.file ?? null, status: 'complete' };
      }
    }
    if (message?.role !== 'assistant') {
      this._parts.composer.setStatus(REPLY_GONE);
      return;
    }
    this._parts.shell.setOpen(true);
    this._parts.playback.showReply(message);
    invokeQuietly(COMMANDS.SHOW_CHAT);
  }
}

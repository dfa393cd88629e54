// One iframe of the hosted agent-control page and its side of the message protocol.
import { MISSKEY_ORIGIN } from '../misskey/origin.js';
import { pageClearTimeout, pageSetTimeout } from '../platform/timers.js';
import { CONTROL_APPEARANCE, LOAD_TIMEOUT_MS, MESSAGE_PREFIX, READY_AFTER_LOAD_MS, messageType, panelLabel } from './controlProtocol.js';

const FRAME_SANDBOX = 'allow-scripts allow-same-origin allow-forms';

const frameTitle = (panel) => `Nuvel · ${panelLabel(panel)}`;

/**
 * onEvent(name, message) gets every accepted message after the frame's own handling, and the
 * local errors (AUTHENTICATION_FAILED when there is no token to sign in with, LOAD_FAILED when
 * the frame's document loaded without the hosted page saying ready, LOAD_TIMEOUT).
 * getToken() may answer a promise; it is asked only when the hosted page is ready.
 */
export class AgentControlFrame {
  constructor(
    body,
    sessionId,
    panel,
    getToken,
    onEvent,
    { window: win = globalThis.window, setTimeout = pageSetTimeout, clearTimeout = pageClearTimeout } = {},
  ) {
    this.destroyed = false;
    this.authenticated = false;
    this.ready = false;
    this.readyTimer = null;
    this.getToken = getToken;
    this.onEvent = onEvent;
    this.win = win;
    this.setTimer = setTimeout;
    this.clearTimer = clearTimeout;
    const iframe = body.ownerDocument.createElement('iframe');
    iframe.className = 'agent-control-frame';
    iframe.title = frameTitle(panel);
    iframe.referrerPolicy = 'origin';
    // The hosted page keeps its scripts, its own storage and its forms; it opens links through the
    // program's message, so it gets no popups, no downloads and no hold on the settings window.
    iframe.setAttribute('sandbox', FRAME_SANDBOX);
    iframe.src = `${MISSKEY_ORIGIN}/agents/embed/${encodeURIComponent(sessionId)}/${panel}`;
    this.iframe = iframe;
    this.onMessage = (event) => {
      this.receive(event);
    };
    win.addEventListener('message', this.onMessage);
    // Whether the focus left the settings page (into the frame) after its own last press or key:
    // input inside the frame reaches this page only as that blur.
    this.focusLeftPage = false;
    this.onOwnInput = () => {
      this.focusLeftPage = false;
    };
    this.onLeave = () => {
      this.focusLeftPage = true;
    };
    for (const kind of ['pointerdown', 'keydown']) body.ownerDocument.addEventListener(kind, this.onOwnInput, true);
    win.addEventListener('blur', this.onLeave);
    this.loadTimer = setTimeout(() => {
      this.loadTimer = null;
      this.onEvent('error', { type: messageType('error'), code: 'LOAD_TIMEOUT' });
    }, LOAD_TIMEOUT_MS);
    iframe.addEventListener('load', () => this.onFrameLoad());
    body.append(iframe);
  }

  // Only the Misskey origin, and only this iframe's own window, may speak to the program.
  accepts(event) {
    if (this.destroyed || event.origin !== MISSKEY_ORIGIN) return false;
    const own = this.iframe.contentWindow;
    if (!own || event.source !== own) return false;
    const data = event.data;
    return data !== null && typeof data === 'object' && typeof data.type === 'string' && data.type.startsWith(MESSAGE_PREFIX);
  }

  async receive(event) {
    if (!this.accepts(event)) return;
    const message = event.data;
    const name = message.type.slice(MESSAGE_PREFIX.length);
    if (name === 'ready') {
      this.ready = true;
      this.stopReadyTimer();
      const token = await this.readToken();
      if (this.destroyed) return;
      if (!token) {
        this.onEvent('error', { type: messageType('error'), code: 'AUTHENTICATION_FAILED' });
        return;
      }
      this.post('configure', { token, appearance: { ...CONTROL_APPEARANCE } });
    } else if (name === 'authenticated') {
      this.authenticated = true;
      this.stopLoadTimer();
      this.iframe.classList.add('ready');
    } else if (name === 'error') {
      this.authenticated = false;
      this.stopLoadTimer();
      this.stopReadyTimer();
    }
    this.onEvent(name, message);
  }

  async readToken() {
    try {
      const token = await this.getToken();
      return typeof token === 'string' ? token : '';
    } catch {
      return '';
    }
  }

  // The target origin keeps the token from a page that navigated the frame elsewhere.
  post(name, members) {
    this.iframe.contentWindow?.postMessage({ type: messageType(name), ...members }, MISSKEY_ORIGIN);
  }

  /**
   * Whether the user acted in this frame moments ago: the browser's transient activation, which a
   * press or key in a frame gives its parent too, after the focus went into the frame and not back
   * to the settings page (a press there gives the same activation). WebKit may leave the page's
   * `activeElement` where it was on a press in a frame, so the page's own blur tells instead.
   */
  userActed() {
    if (this.destroyed || this.win.navigator?.userActivation?.isActive !== true) return false;
    const doc = this.iframe.ownerDocument;
    return doc.activeElement === this.iframe || this.focusLeftPage;
  }

  setToken(token) {
    if (!this.destroyed) this.post('update-token', { token });
  }

  setPanel(panel) {
    if (this.destroyed || !this.authenticated) return false;
    this.iframe.title = frameTitle(panel);
    this.post('set-panel', { panel });
    return true;
  }

  // A failed load (an HTTP error, a network error) shows at once instead of after the time-out.
  onFrameLoad() {
    if (this.destroyed || this.ready || this.loadTimer === null) return;
    this.stopReadyTimer();
    this.readyTimer = this.setTimer(() => {
      this.readyTimer = null;
      if (this.destroyed || this.ready) return;
      this.stopLoadTimer();
      this.onEvent('error', { type: messageType('error'), code: 'LOAD_FAILED' });
    }, READY_AFTER_LOAD_MS);
  }

  stopLoadTimer() {
    if (this.loadTimer === null) return;
    this.clearTimer(this.loadTimer);
    this.loadTimer = null;
  }

  stopReadyTimer() {
    if (this.readyTimer === null) return;
    this.clearTimer(this.readyTimer);
    this.readyTimer = null;
  }

  destroy() {
    this.destroyed = true;
    this.stopLoadTimer();
    this.stopReadyTimer();
    this.win.removeEventListener('message', this.onMessage);
    for (const kind of ['pointerdown', 'keydown']) this.iframe.ownerDocument.removeEventListener(kind, this.onOwnInput, true);
    this.win.removeEventListener('blur', this.onLeave);
    this.iframe.remove();
  }
}

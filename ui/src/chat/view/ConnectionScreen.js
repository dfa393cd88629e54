// The connect screen: restoring the stored connection, signing in, signing out.
import { AddressCopy } from './AddressCopy.js';
import { element, errorText } from './viewDom.js';

const TEXT_WAITING = '等待授权……';
const TEXT_RESTORING = '正在恢复连接……';
// A restore of the kept connection quicker than this shows nothing before her chat.
export const RESTORE_NOTICE_MS = 600;
const TEXT_KEYRING_WAIT = '正在等待系统密钥环……';
const TEXT_NO_BROWSER = '无法打开默认浏览器。请复制下面的地址，在浏览器中打开并允许连接：';

/** Gets the user from "not connected" to the session list; keeps no state of its own. env, parts: as PanelLayout's. */
export class ConnectionScreen {
  constructor(env, parts) {
    this._env = env;
    this._parts = parts;
  }

  /** `token`: the text to leave in the open token field (after a refused paste); `loading`: the message says something is on its way. */
  showConnect(message = '', { token, loading = false } = {}) {
    const { doc, dom, auth } = this._env;
    const { screens, layout } = this._parts;
    screens.show('connect');
    this._parts.playback.stopRenders();
    this._parts.composer.syncComposerState();

    const authorize = element(doc, 'button', { type: 'button', class: 'authorize btn-primary', text: '打开浏览器授权' });
    const reconnect = element(doc, 'button', { type: 'button', class: 'reconnect ghost', text: '重试连接', hidden: !auth.token });
    const cancel = element(doc, 'button', { type: 'button', class: 'cancel-auth ghost', text: '取消' });
    const tokenField = element(doc, 'input', { type: 'password', autocomplete: 'off', 'aria-label': 'Misskey token' });
    const manual = element(doc, 'form', { class: 'manual' }, [tokenField, element(doc, 'button', { type: 'submit', class: 'btn-primary', text: '连接' })]);
    const tokenBox = element(doc, 'details', { open: token !== undefined }, [element(doc, 'summary', { text: '使用已有 token' }), manual]);
    if (token !== undefined) tokenField.value = token;
    authorize.addEventListener('click', () => this.login());
    reconnect.addEventListener('click', () => this.bootstrap());
    cancel.addEventListener('click', () => {
      screens.abort();
      this.showConnect('已取消。');
    });
    manual.addEventListener('submit', (event) => {
      event.preventDefault();
      this.login(tokenField.value);
    });

    dom.content.replaceChildren(
      element(doc, 'h2', { text: '连接 Misskey' }),
      element(doc, 'p', { text: '在浏览器中授权，然后选择与 Nuvel 的会话。' }),
      element(doc, 'div', { class: 'auth-actions' }, [authorize, reconnect, cancel]),
      tokenBox,
      element(doc, 'p', { class: 'auth-status', role: 'status', text: message }),
    );
    layout.showPanel({ loading });
    layout.animateContent('stagger');
    if (token !== undefined) tokenField.focus();
  }

  /** quiet: at start, when the panel shows only if restoring takes longer than a moment. */
  async bootstrap({ quiet = false } = {}) {
    const { auth, client } = this._env;
    const { sessions, layout } = this._parts;
    const signal = this._parts.screens.reset();
    if (quiet) layout.holdPanel(RESTORE_NOTICE_MS);
    this.showConnect(TEXT_RESTORING, { loading: true });
    try {
      // The token lives in the native secret store, so it is read afresh here.
      await auth.load?.();
      if (signal.aborted) return;
      const resumed = await auth.resumeCallback(signal);
      if (signal.aborted) return;
      if (resumed?.user) {
        sessions.loadSessions(true);
        return;
      }
      if (!auth.token) {
        this.showConnect();
        return;
      }
      // The listing outlives this operation: the session list's own operation takes it over.
      const listing = new AbortController();
      const prefetch = client().listNuvelSessions(listing.signal);
      prefetch.catch(() => {});
      try {
        await auth.validateSaved(signal);
      } catch (error) {
        listing.abort();
        throw error;
      }
      if (signal.aborted) return;
      sessions.loadSessions(true, prefetch);
    } catch (error) {
      if (!signal.aborted) this.showConnect(errorText(error));
    }
  }

  /**
   * The page came back for the session it had entered (PageResume): the ready screen at once, the
   * token read again from the secret store behind it; without one, the connection is restored as
   * at start.
   */
  async resume(record) {
    const { auth } = this._env;
    this._parts.sessions.resume(record);
    const signal = this._parts.screens.operation.signal;
    await auth.load?.();
    if (!signal.aborted && !auth.token) this.bootstrap({ quiet: true });
  }

  async login(token) {
    const { auth, dom } = this._env;
    const signal = this._parts.screens.reset();
    this.showConnect(TEXT_WAITING);
    dom.content.querySelector('.authorize').disabled = true;
    const onKeyringWait = () => this._showAuthStatus(signal, TEXT_KEYRING_WAIT);
    try {
      if (token === undefined) {
        await auth.loginBrowser(signal, { onKeyringWait, onBrowserUnavailable: (address) => this._showAddressToCopy(signal, address) });
      } else {
        await auth.loginManual(token, signal, { onKeyringWait });
      }
      if (signal.aborted) return;
      this._parts.sessions.loadSessions(false);
    } catch (error) {
      // A refused token stays in its field, so the user can correct it.
      if (!signal.aborted) this.showConnect(errorText(error), token === undefined ? {} : { token });
    }
  }

  /** Leaves whatever the view shows for the connect screen, which says why (the token stays for "重试连接"). */
  reauthorize(message) {
    this._parts.screens.reset();
    this.showConnect(message);
  }

  disconnect() {
    const { composer } = this._parts;
    this._parts.screens.reset();
    // The store forgets the token at once; its secret-store removal finishes on its own.
    try {
      Promise.resolve(this._env.auth.logout()).catch(() => {});
    } catch {
      // signing out locally goes on regardless
    }
    this._parts.sessions.leave();
    composer.clearField();
    composer.setAttachment(null);
    this.showConnect('已退出账号。');
    composer.notify();
  }

  /** Changes the connect screen's status line, as long as `signal` is the current operation's. */
  _showAuthStatus(signal, message) {
    if (signal.aborted || this._parts.screens.screen !== 'connect') return;
    const status = this._env.dom.content.querySelector('.auth-status');
    if (status) status.textContent = message;
  }

  /** The sign-in goes on; the user opens its address in a browser by hand. */
  _showAddressToCopy(signal, address) {
    if (signal.aborted || this._parts.screens.screen !== 'connect') return;
    const { doc, dom, win } = this._env;
    this._showAuthStatus(signal, TEXT_NO_BROWSER);
    const copy = new AddressCopy(doc, address, { clipboard: win.navigator?.clipboard });
    dom.content.querySelector('.auth-status')?.after(copy.root);
  }
}

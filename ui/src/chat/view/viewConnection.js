// Screen operations and the connect screen: restoring the stored connection, signing in, signing out.
import { element, errorText } from './viewDom.js';

export const connectionMethods = {
  /** Starts a screen operation: everything older is aborted and its results are ignored. */
  reset() {
    this.operation.abort();
    this.operation = new AbortController();
    this.sequence += 1;
    if (this.uploading) {
      this.uploading = false;
      this.dom.attachmentBox.classList.remove('uploading');
      this.dom.attachmentState.textContent = '';
    }
    // Stopping reports a change; a control request waiting for it must wait for the next screen.
    this.resetting = true;
    try {
      this.controller.stop();
    } finally {
      this.resetting = false;
    }
    this.clearPlayback();
    this.stopRenders();
    this.renderer?.cancelAll();
    return this.operation.signal;
  },

  client() {
    return this.auth.client(this.auth.token);
  },

  showConnect(message = '') {
    const doc = this.doc;
    this.screen = 'connect';
    this.stopRenders();
    this.syncComposerState();

    const authorize = element(doc, 'button', { type: 'button', class: 'authorize btn-primary', text: '打开浏览器授权' });
    const reconnect = element(doc, 'button', { type: 'button', class: 'reconnect ghost', text: '重试连接', hidden: !this.auth.token });
    const cancel = element(doc, 'button', { type: 'button', class: 'cancel-auth ghost', text: '取消' });
    const tokenField = element(doc, 'input', { type: 'password', autocomplete: 'off', 'aria-label': 'Misskey token' });
    const manual = element(doc, 'form', { class: 'manual' }, [tokenField, element(doc, 'button', { type: 'submit', class: 'btn-primary', text: '连接' })]);
    authorize.addEventListener('click', () => this.login());
    reconnect.addEventListener('click', () => this.bootstrap());
    cancel.addEventListener('click', () => {
      this.operation.abort();
      this.showConnect('已取消。');
    });
    manual.addEventListener('submit', (event) => {
      event.preventDefault();
      this.login(tokenField.value);
    });

    this.dom.content.replaceChildren(
      element(doc, 'h2', { text: '连接 Misskey' }),
      element(doc, 'p', { text: '在浏览器中授权，然后选择与 Nuvel 的会话。' }),
      element(doc, 'div', { class: 'auth-actions' }, [authorize, reconnect, cancel]),
      element(doc, 'details', {}, [element(doc, 'summary', { text: '使用已有 token' }), manual]),
      element(doc, 'p', { class: 'auth-status', role: 'status', text: message }),
    );
    this.showPanel();
    this.animateContent('stagger');
  },

  async bootstrap() {
    const signal = this.reset();
    this.showConnect('正在恢复连接……');
    try {
      // The token lives in the native secret store, so it is read afresh here.
      await this.auth.load?.();
      if (signal.aborted) return;
      const resumed = await this.auth.resumeCallback(signal);
      if (signal.aborted) return;
      if (resumed?.user) {
        this.loadSessions(true);
        return;
      }
      if (!this.auth.token) {
        this.showConnect();
        return;
      }
      // The listing outlives this operation: the session list's own operation takes it over.
      const listing = new AbortController();
      const prefetch = this.client().listNuvelSessions(listing.signal);
      prefetch.catch(() => {});
      try {
        await this.auth.validateSaved(signal);
      } catch (error) {
        listing.abort();
        throw error;
      }
      if (signal.aborted) return;
      this.loadSessions(true, prefetch);
    } catch (error) {
      if (!signal.aborted) this.showConnect(errorText(error));
    }
  },

  async login(token) {
    const signal = this.reset();
    this.showConnect('等待授权……');
    this.dom.content.querySelector('.authorize').disabled = true;
    try {
      if (token === undefined) await this.auth.loginBrowser(signal);
      else await this.auth.loginManual(token, signal);
      if (signal.aborted) return;
      this.loadSessions(false);
    } catch (error) {
      if (!signal.aborted) this.showConnect(errorText(error));
    }
  },

  disconnect() {
    this.reset();
    // The store forgets the token at once; its secret-store removal finishes on its own.
    try {
      Promise.resolve(this.auth.logout()).catch(() => {});
    } catch {
      // signing out locally goes on regardless
    }
    this.activeSession = null;
    this.controller.replaceHistory([]);
    this.clearField();
    this.setAttachment(null);
    this.showConnect('已退出账号。');
    this.notify();
  },
};

// The settings window's modal drawer around the hosted agent-control page of the chosen session.
import { MisskeyClient } from '../misskey/MisskeyClient.js';
import { MISSKEY_ORIGIN } from '../misskey/origin.js';
import { prefersReducedMotion } from '../platform/reducedMotion.js';
import { pageClearTimeout, pageSetTimeout } from '../platform/timers.js';
import { readControlContext, removeSessionRecord, writeControlRequest, writeSessionRecord } from './accountStore.js';
import { AgentControlFrame } from './AgentControlFrame.js';
import { CONTROL_PANELS, changesSession } from './controlProtocol.js';
import { actButton, element, replayClass } from './dom.js';
import { DrawerMemory } from './DrawerMemory.js';
import { DrawerNav } from './DrawerNav.js';
import { UserActionGate } from './UserActionGate.js';

const CLOSE_MS = 160;
const TEXT_OPENER = '配置当前会话';
const TEXT_NEEDS_SESSION = '请先在聊天中连接账号并选择会话';
const TEXT_LOADING = '正在连接配置页';
const TEXT_AUTH_FAILED = '连接已失效，请回聊天重新授权。';
const TEXT_LOAD_FAILED = '配置页未能加载，请确认 Misskey 已启动并支持托管控制台。';
const TEXT_REFRESH_FAILED = '配置已保存，但会话信息刷新失败。';
const TEXT_RECORDS_FAILED = '无法打开聊天记录。';

const isWebAddress = (url) => url.protocol === 'http:' || url.protocol === 'https:';
const messageIdOf = (message) => (typeof message.messageId === 'string' && message.messageId ? message.messageId : null);

/**
 * Dependencies: the chat card to put the opener in; openRecords() (show_records, may reject);
 * refreshConnectionRows() of the page; loadToken() reading the stored token; storage, the page's
 * sessionStorage, fetchImpl, openUrl(url), now(), timers, the document, the window and a console.
 */
export class AgentControlDrawer {
  constructor({
    card,
    openRecords,
    refreshConnectionRows,
    loadToken,
    storage,
    sessionStorage = null,
    fetchImpl,
    openUrl,
    now = () => Date.now(),
    setTimeout = pageSetTimeout,
    clearTimeout = pageClearTimeout,
    document: doc = globalThis.document,
    window: win = globalThis.window,
    console: log = globalThis.console,
  }) {
    Object.assign(this, { openRecords, refreshConnectionRows, loadToken, storage, fetchImpl, openUrl, now, win, doc });
    // Links and the records window open only for what the user did in the hosted page.
    this.outsideActions = new UserActionGate({ now, log });
    this.timers = { setTimeout, clearTimeout };
    this.memory = new DrawerMemory(sessionStorage);
    this.sessionId = '';
    this.userId = '';
    this.token = '';
    this.panel = this.memory.panel;
    this.frame = null;
    this.generation = 0;
    this.syncGeneration = 0;
    // Counts opening and closing requests: an opening that waited for the token yields to a later one.
    this.request = 0;
    this.closeTimer = null;
    this.build(doc, card);
    win.addEventListener('pagehide', () => this.destroyFrame());
    // A frame counts as lost only when it was on screen: a hidden window's page may be given back.
    doc.addEventListener('visibilitychange', () => this.rememberFrame());
    this.sync();
    this.resumeLostFrame();
  }

  build(doc, card) {
    this.opener = actButton(doc, TEXT_OPENER, true);
    this.opener.addEventListener('click', () => this.open());
    card.append(this.opener);

    this.sessionLine = element(doc, 'p', { className: 'control-session' });
    const closeButton = element(doc, 'button', { className: 'control-close', attrs: { type: 'button', 'aria-label': '关闭会话配置' } });
    closeButton.addEventListener('click', () => this.close());
    const header = element(doc, 'header', {}, [
      element(doc, 'div', {}, [element(doc, 'small', { text: 'NUVEL' }), element(doc, 'h2', { text: '会话配置' }), this.sessionLine]),
      closeButton,
    ]);
    this.nav = element(doc, 'nav', { attrs: { 'aria-label': '会话配置面板' } });
    this.panelButtons = CONTROL_PANELS.map(([id, label]) => {
      const button = element(doc, 'button', { text: label, attrs: { type: 'button', 'data-panel': id, 'aria-pressed': 'false' } });
      button.addEventListener('click', () => this.choosePanel(id));
      return button;
    });
    this.nav.append(...this.panelButtons);
    this.navBar = new DrawerNav(this.nav, { window: this.win, reducedMotion: () => this.reducedMotion() });
    this.status = element(doc, 'div', { className: 'control-status', attrs: { role: 'status' } });
    this.retry = element(doc, 'button', { className: 'control-retry', text: '重新加载', attrs: { type: 'button' } });
    this.retry.hidden = true;
    this.retry.addEventListener('click', () => this.loadFrame());
    this.body = element(doc, 'div', { className: 'control-body' });
    this.dialog = element(doc, 'dialog', { className: 'agent-control-drawer' }, [header, this.nav, this.status, this.retry, this.body]);
    this.dialog.addEventListener('cancel', (event) => {
      event.preventDefault();
      this.close();
    });
    this.dialog.addEventListener('close', () => this.onClosed());
    doc.body.append(this.dialog);
  }

  reducedMotion() {
    return prefersReducedMotion(this.win);
  }

  context() {
    return readControlContext({ storage: this.storage, loadToken: this.loadToken });
  }

  showStatus(text, kind = null) {
    this.status.textContent = text;
    this.status.className = kind ? `control-status ${kind}` : 'control-status';
  }

  async open() {
    const request = ++this.request;
    const context = await this.context();
    if (request !== this.request) return;
    if (!context.token || !context.id) {
      await this.sync();
      this.opener.focus();
      return;
    }
    this.cancelClosing();
    this.sessionId = context.id;
    this.userId = context.userId;
    this.token = context.token;
    this.sessionLine.textContent = context.name;
    if (!this.dialog.open) this.dialog.showModal();
    this.loadFrame();
    this.navBar.refreshFades();
  }

  cancelClosing() {
    if (this.closeTimer !== null) this.timers.clearTimeout(this.closeTimer);
    this.closeTimer = null;
    this.dialog.classList.remove('closing');
  }

  close() {
    this.request += 1;
    if (!this.dialog.open || this.dialog.classList.contains('closing')) return;
    if (this.reducedMotion()) {
      this.dialog.close();
      return;
    }
    this.dialog.classList.add('closing');
    this.closeTimer = this.timers.setTimeout(() => {
      this.closeTimer = null;
      this.dialog.close();
    }, CLOSE_MS);
  }

  onClosed() {
    // The close event is queued; an opening in between owns the dialog again.
    if (this.dialog.open) return;
    this.cancelClosing();
    this.generation += 1;
    this.destroyFrame();
    this.opener.focus();
  }

  destroyFrame() {
    this.frame?.destroy();
    this.frame = null;
    this.rememberFrame();
  }

  rememberFrame() {
    const shown = this.frame !== null && this.doc.visibilityState !== 'hidden';
    this.memory.remember(this.panel, shown ? this.sessionId : null);
  }

  // The frame on screen when the last document went down with its web process (WebKit ends the
  // process of a frame sent to a local file): the drawer opens again where it was, with the
  // frame's load error and the retry button in place of a frame that would take the page down
  // again. An opening or closing asked for meanwhile wins.
  async resumeLostFrame() {
    const lost = this.memory.takeLostSession();
    if (!lost) return;
    this.rememberFrame();
    const request = ++this.request;
    const context = await this.context();
    if (request !== this.request || !context.token || context.id !== lost) return;
    this.sessionId = context.id;
    this.userId = context.userId;
    this.token = context.token;
    this.sessionLine.textContent = context.name;
    if (!this.dialog.open) this.dialog.showModal();
    this.markPanel();
    this.showStatus(TEXT_LOAD_FAILED, 'error');
    this.retry.hidden = false;
    this.navBar.refreshFades();
  }

  markPanel() {
    for (const button of this.panelButtons) button.setAttribute('aria-pressed', String(button.dataset.panel === this.panel));
  }

  loadFrame() {
    this.destroyFrame();
    this.showStatus(TEXT_LOADING, 'loading');
    this.retry.hidden = true;
    this.markPanel();
    this.navBar.scrollIntoView(this.panelButtons.find((button) => button.dataset.panel === this.panel));
    replayClass(this.body, 'swap');
    const frame = new AgentControlFrame(
      this.body,
      this.sessionId,
      this.panel,
      async () => (await this.context()).token,
      (name, message) => {
        if (this.frame === frame && this.dialog.open) this.onFrameEvent(name, message);
      },
      { window: this.win, ...this.timers },
    );
    this.frame = frame;
    this.rememberFrame();
  }

  choosePanel(panel) {
    if (panel === this.panel) return;
    this.panel = panel;
    if (this.frame?.setPanel(panel)) {
      this.markPanel();
      replayClass(this.body, 'swap');
      this.rememberFrame();
    } else {
      this.loadFrame();
    }
  }

  onFrameEvent(name, message) {
    switch (name) {
      case 'authenticated':
        this.showStatus('');
        this.retry.hidden = true;
        break;
      case 'error':
        this.showStatus(message.code === 'AUTHENTICATION_FAILED' ? TEXT_AUTH_FAILED : TEXT_LOAD_FAILED, 'error');
        this.retry.hidden = false;
        break;
      case 'api-success':
        if (changesSession(message.endpoint)) this.refreshSession();
        break;
      case 'open-url':
        this.openLink(message.url);
        break;
      case 'navigate-message':
      case 'navigate-context-divider':
        this.navigate(name, messageIdOf(message), name === 'navigate-context-divider');
        break;
      case 'close-requested':
        this.onCloseRequested(message.reason);
        break;
      default:
        break;
    }
  }

  admitOutsideAction(name) {
    return this.outsideActions.admit(name, this.frame?.userActed() === true);
  }

  openLink(text) {
    if (typeof text !== 'string') return;
    let url;
    try {
      url = new URL(text, MISSKEY_ORIGIN);
    } catch {
      return;
    }
    if (isWebAddress(url) && this.admitOutsideAction('open-url')) this.openUrl(url.href);
  }

  async navigate(name, messageId, divider) {
    if (!messageId || !this.admitOutsideAction(name)) return;
    writeControlRequest(this.storage, 'navigate', this.sessionId, this.now(), { messageId, divider });
    try {
      await this.openRecords();
    } catch {
      this.showStatus(TEXT_RECORDS_FAILED, 'error');
    }
  }

  onCloseRequested(reason) {
    if (reason === 'session-deleted') {
      writeControlRequest(this.storage, 'deleted', this.sessionId, this.now());
      removeSessionRecord(this.storage, this.userId);
    }
    this.close();
    this.refreshConnectionRows();
    this.sync();
  }

  async refreshSession() {
    const generation = ++this.generation;
    const sessionId = this.sessionId;
    const current = () => this.dialog.open && generation === this.generation;
    try {
      const before = await this.context();
      const answer = await new MisskeyClient(before.token, this.fetchImpl).post('/agents/sessions/show', { sessionId });
      const stored = await this.context();
      if (!current() || stored.id !== sessionId) return;
      const name = typeof answer?.name === 'string' && answer.name ? answer.name : 'Nuvel';
      writeSessionRecord(this.storage, this.userId, { id: sessionId, name, characterId: stored.characterId, characterName: stored.characterName });
      this.sessionLine.textContent = name;
      this.refreshConnectionRows();
      writeControlRequest(this.storage, 'refresh', sessionId, this.now());
    } catch {
      if (current()) this.showStatus(TEXT_REFRESH_FAILED, 'error');
    }
  }

  async sync() {
    const generation = ++this.syncGeneration;
    const context = await this.context();
    if (generation !== this.syncGeneration) return;
    const usable = Boolean(context.token && context.id);
    this.opener.disabled = !usable;
    if (usable) this.opener.removeAttribute('title');
    else this.opener.title = TEXT_NEEDS_SESSION;
    if (!this.dialog.open) return;
    if (context.id !== this.sessionId || context.userId !== this.userId || !context.token) {
      this.close();
    } else if (context.token !== this.token) {
      this.token = context.token;
      this.frame?.setToken(context.token);
    }
  }
}

// The view's element tree, its handlers, and opening and closing the shell.
import { element, icons, restartClass } from './viewDom.js';

const ENTER_MS = 320;
const EXIT_MS = 150;

function buildPanel(doc) {
  const closePanel = element(doc, 'button', { type: 'button', class: 'close-panel', 'aria-label': '关闭对话框' }, [icons.cross(doc, 10)]);
  const content = element(doc, 'div', { class: 'gal-content', tabindex: 0 });
  const hint = element(doc, 'span', { class: 'page-hint' });
  const footer = element(doc, 'footer', { class: 'gal-footer' }, [hint]);
  const panel = element(doc, 'section', { class: 'gal-panel', 'aria-label': 'Nuvel 对话', hidden: true }, [closePanel, content, footer]);
  return { panel, closePanel, content, footer, hint };
}

function buildComposer(doc) {
  const attachmentImage = element(doc, 'img', { alt: '待发送的图片' });
  const removeAttachment = element(doc, 'button', { type: 'button', class: 'remove-attachment', title: '移除图片', 'aria-label': '移除图片' }, [
    icons.cross(doc, 9),
  ]);
  const attachmentState = element(doc, 'span', { class: 'attachment-state' });
  const attachmentBox = element(doc, 'div', { class: 'composer-attachment', hidden: true }, [attachmentImage, removeAttachment, attachmentState]);

  const input = element(doc, 'textarea', { 'aria-label': '对 Nuvel 说', placeholder: '对 Nuvel 说……', rows: 1, maxlength: 2000 });
  const stop = element(doc, 'button', { type: 'button', class: 'stop', title: '停止等待回复', 'aria-label': '停止等待回复', disabled: true }, [
    icons.stop(doc),
  ]);
  const send = element(doc, 'button', { type: 'submit', class: 'send', title: '发送（Enter）', 'aria-label': '发送' }, [icons.arrowUp(doc)]);
  const row = element(doc, 'div', { class: 'composer-row' }, [input, element(doc, 'span', { class: 'composer-action' }, [stop, send])]);

  const history = element(doc, 'button', { type: 'button', class: 'history', text: '记录' });
  const sessions = element(doc, 'button', { type: 'button', class: 'sessions', text: '会话' });
  const sessionConfig = element(doc, 'button', { type: 'button', class: 'session-config', title: '配置当前会话', text: '配置' });
  const appSettings = element(doc, 'button', { type: 'button', class: 'app-settings', title: '打开桌宠设置', text: '设置' });
  const status = element(doc, 'span', { class: 'chat-status', role: 'status' });
  const attach = element(doc, 'button', { type: 'button', class: 'attach', title: '发送图片', 'aria-label': '发送图片' }, [icons.picture(doc)]);
  const fileInput = element(doc, 'input', { type: 'file', class: 'attach-input', accept: 'image/*', hidden: true });
  const closeWindow = element(doc, 'button', { type: 'button', class: 'close-window', title: '关闭', 'aria-label': '关闭聊天窗口' }, [icons.cross(doc, 10)]);
  const toolbar = element(doc, 'div', { class: 'composer-toolbar' }, [history, sessions, sessionConfig, appSettings, status, attach, fileInput, closeWindow]);

  const composer = element(doc, 'form', { class: 'chat-composer', hidden: true }, [attachmentBox, row, toolbar]);
  return {
    composer,
    attachmentBox,
    attachmentImage,
    removeAttachment,
    attachmentState,
    input,
    stop,
    send,
    history,
    sessions,
    sessionConfig,
    appSettings,
    status,
    attach,
    fileInput,
    closeWindow,
  };
}

/** Builds #chat-ui and appends it to the page body; answers the named elements. */
export function buildSkeleton(doc) {
  const launcher = element(doc, 'button', { type: 'button', class: 'chat-launcher', 'aria-label': '和 Nuvel 聊天' }, [
    icons.bubble(doc),
    element(doc, 'span', { text: '聊天' }),
  ]);
  const panelParts = buildPanel(doc);
  const composerParts = buildComposer(doc);
  const shell = element(doc, 'div', { class: 'chat-shell' }, [panelParts.panel, composerParts.composer]);
  const root = element(doc, 'div', { id: 'chat-ui' }, [launcher, shell]);
  doc.body.append(root);
  return { root, launcher, shell, ...panelParts, ...composerParts };
}

export const skeletonMethods = {
  wireSkeleton() {
    const { dom } = this;
    dom.launcher.addEventListener('click', () => this.setOpen(true));
    dom.closeWindow.addEventListener('click', () => this.close());
    dom.closePanel.addEventListener('click', () => {
      if (this._parts.screens.screen === 'ready') this.hideReply();
      else this.close();
    });
    dom.history.addEventListener('click', () => this.invokeQuietly('show_records'));
    dom.sessions.addEventListener('click', () => this._parts.sessions.loadSessions());
    dom.sessionConfig.addEventListener('click', () => this.invokeQuietly('show_settings', { target: 'session-control' }));
    dom.appSettings.addEventListener('click', () => this.invokeQuietly('show_settings', { target: 'main' }));
    dom.root.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || event.isComposing || this._parts.composer.composing) return;
      event.preventDefault();
      event.stopPropagation();
      this.hideReply();
    });
    this._parts.playback.wire();
    this._parts.layout.wire();
    this._parts.composer.wire();
    this._parts.control.wire();
  },

  reducedMotion() {
    return this.win.matchMedia?.('(prefers-reduced-motion: reduce)')?.matches === true;
  },

  invokeQuietly(cmd, args = {}) {
    Promise.resolve()
      .then(() => this.invoke(cmd, args))
      .catch(() => {});
  },

  setOpen(open) {
    const opening = open === true;
    const { dom } = this;
    this._parts.layout.cancelLeave();
    if (opening) {
      dom.shell.classList.remove('shell-exit');
      this.clearTimer('exitTimer');
    } else {
      this._parts.playback.clearPlayback();
      this._parts.playback.stopRenders();
      this.cancelEnter();
      const focused = this.doc.activeElement;
      if (focused && focused !== this.doc.body) focused.blur?.();
    }
    const wasOpen = this.isOpen;
    this.isOpen = opening;
    dom.launcher.hidden = opening;
    dom.composer.hidden = !opening;
    // On the ready screen the panel comes up only for a reply.
    if (!opening) dom.panel.hidden = true;
    else if (this._parts.screens.screen !== 'ready') dom.panel.hidden = false;
    if (dom.panel.hidden) dom.panel.style.animation = '';
    if (opening && this._parts.screens.screen === 'ready') dom.input.focus();
    this.doc.body.classList.toggle('chat-open', opening);
    if (opening && !wasOpen) this.playEnter();
    this.updateLayoutMode();
    this.onOpen(opening);
    this.notify();
  },

  playEnter() {
    if (!this.isOpen || this.reducedMotion()) return;
    restartClass(this.dom.shell, 'shell-enter');
    this.clearTimer('enterTimer');
    this.enterTimer = this.setTimeout(() => {
      this.enterTimer = null;
      this.dom.shell.classList.remove('shell-enter');
    }, ENTER_MS);
  },

  cancelEnter() {
    this.clearTimer('enterTimer');
    this.dom.shell.classList.remove('shell-enter');
  },

  close() {
    if (this.exitTimer) return;
    if (this.isOpen && !this.reducedMotion()) {
      this.cancelEnter();
      this._parts.layout.cancelLeave();
      this.dom.shell.classList.add('shell-exit');
      this.exitTimer = this.setTimeout(() => {
        this.exitTimer = null;
        this.dom.shell.classList.remove('shell-exit');
        this.setOpen(false);
        this.invokeQuietly('hide_chat');
      }, EXIT_MS);
      return;
    }
    this.setOpen(false);
    this.invokeQuietly('hide_chat');
  },

  clearTimer(name) {
    if (this[name] == null) return;
    this.clearTimeout(this[name]);
    this[name] = null;
  },
};

// The composer: its state, the text field, sending with or without an image, the attachment and the stop button.
import { COMMANDS } from '../../platform/bridgeNames.js';
import { MAX_UPLOAD_BYTES } from '../../misskey/constants.js';
import { asksForSignIn } from '../../misskey/failures.js';
import { errorText, restartClass } from './viewDom.js';

const FIELD_MAX_PX = 88;
const NOT_AN_IMAGE = '只能发送图片。';
const TOO_LARGE = '图片太大了（上限 20MB）。';
const STOPPED = '已停止等待；服务器可能仍在生成，可在记录中刷新。';

function placeholderFor(screen, busy) {
  if (screen === 'ready') return busy ? 'Nuvel 正在想……' : '对 Nuvel 说……';
  return screen === 'connect' ? '先连接 Misskey…' : '先选择会话…';
}

/** A name for a file that came without one: "image.png", "image.jpg", ... */
export function attachmentName(file, baseName) {
  if (file.name) return file.name;
  const subtype = String(file.type ?? '').split('/')[1] || 'png';
  return `${baseName}.${subtype === 'jpeg' ? 'jpg' : subtype}`;
}

/** Owns the text field's composition, the waiting image and its upload. env, parts: as PanelLayout's. */
export class Composer {
  constructor(env, parts) {
    this._env = env;
    this._parts = parts;
    this._composing = false;
    this._attachment = null;
    this._uploading = false;
  }

  get composing() {
    return this._composing;
  }

  get attachment() {
    return this._attachment;
  }

  get uploading() {
    return this._uploading;
  }

  /** The text field has the keyboard focus (a field in a window without focus has none). */
  get typing() {
    const { doc, dom } = this._env;
    return doc.activeElement === dom.input && doc.hasFocus?.() !== false;
  }

  wire() {
    const { dom, win, controller } = this._env;
    const input = dom.input;
    dom.composer.addEventListener('submit', (event) => {
      event.preventDefault();
      this.send();
    });
    input.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.shiftKey) return;
      if (event.isComposing || this._composing || event.keyCode === 229) return;
      event.preventDefault();
      this.send();
    });
    input.addEventListener('compositionstart', () => {
      this._composing = true;
    });
    input.addEventListener('compositionend', () => {
      this._composing = false;
    });
    input.addEventListener('input', () => {
      this.syncComposerState();
      this._fitField();
      this._parts.layout.reportLayout();
    });
    input.addEventListener('focus', () => this.notify());
    input.addEventListener('blur', () => this.notify());
    win.addEventListener('blur', () => this.notify());
    input.addEventListener('paste', (event) => {
      if (this.attachBlocked()) return;
      const item = [...(event.clipboardData?.items ?? [])].find((entry) => entry.kind === 'file' && String(entry.type).startsWith('image/'));
      const file = item?.getAsFile();
      if (!file) return;
      event.preventDefault();
      this.setAttachment(file, 'image');
    });
    dom.stop.addEventListener('click', () => {
      controller.stop();
      this.setStatus(STOPPED);
      this._parts.layout.reportLayout();
    });
    dom.attach.addEventListener('click', () => {
      if (!this.attachBlocked()) dom.fileInput.click();
    });
    dom.fileInput.addEventListener('change', () => {
      const file = dom.fileInput.files?.[0];
      dom.fileInput.value = '';
      if (file) this.setAttachment(file, 'image');
    });
    dom.removeAttachment.addEventListener('click', () => {
      if (!this._uploading) this.setAttachment(null);
    });
  }

  attachBlocked() {
    return this._parts.screens.screen !== 'ready' || this._env.controller.busy === true || this._uploading;
  }

  syncComposerState() {
    const { dom, controller } = this._env;
    const { screen } = this._parts.screens;
    const busy = controller.busy === true;
    dom.composer.classList.toggle('empty', !dom.input.value.trim() && !this._attachment);
    dom.composer.classList.toggle('busy', busy);
    dom.composer.classList.toggle('errored', !busy && Boolean(controller.error));
    dom.attach.disabled = this.attachBlocked();
    dom.removeAttachment.disabled = this._uploading || busy;
    const ready = screen === 'ready';
    dom.input.disabled = !ready;
    dom.input.readOnly = ready && busy;
    const placeholder = placeholderFor(screen, busy);
    if (dom.input.placeholder !== placeholder) {
      dom.input.placeholder = placeholder;
      if (!dom.input.value) restartClass(dom.input, 'hint-in');
    }
  }

  clearField() {
    const { input } = this._env.dom;
    input.value = '';
    input.style.height = '';
  }

  setStatus(text) {
    const { status } = this._env.dom;
    if (status.textContent === text) return;
    status.textContent = text;
    if (text) restartClass(status, 'status-in');
  }

  notify() {
    this._env.invokeQuietly(COMMANDS.SET_CHAT_STATE, { busy: this._env.controller.busy === true, typing: this.typing });
    this._parts.resume.settle();
  }

  /** A screen operation started: a running upload is forgotten and its result will be ignored. */
  dropUpload() {
    if (!this._uploading) return;
    const { dom } = this._env;
    this._uploading = false;
    dom.attachmentBox.classList.remove('uploading');
    dom.attachmentState.textContent = '';
  }

  async send() {
    const { dom, controller } = this._env;
    if (this._parts.screens.screen !== 'ready' || controller.busy === true || this._composing || this._uploading) return;
    const text = dom.input.value.trim();
    if (!text && !this._attachment) return;
    if (this._attachment) {
      await this._sendWithImage(text);
      return;
    }
    this.clearField();
    this.syncComposerState();
    this._parts.playback.showPending();
    controller.send(text);
  }

  async _sendWithImage(text) {
    const { dom, controller } = this._env;
    const screens = this._parts.screens;
    const sequence = screens.sequence;
    const attachment = this._attachment;
    if (!attachment.uploaded) {
      this._uploading = true;
      dom.attachmentBox.classList.remove('failed');
      dom.attachmentBox.classList.add('uploading');
      dom.attachmentState.textContent = '上传中';
      this.setStatus('');
      this.syncComposerState();
      let uploaded = null;
      let failure = null;
      try {
        uploaded = await this._env.client().uploadFile(attachment.blob, attachment.name, screens.operation.signal);
      } catch (error) {
        failure = error;
      }
      const current = sequence === screens.sequence;
      if (failure && current && this._attachment === attachment) {
        dom.attachmentBox.classList.add('failed');
        dom.attachmentState.textContent = '上传失败';
        this.setStatus(errorText(failure));
        // An upload refused for the sign-in leads to the connect screen, as a refused reply does.
        if (asksForSignIn(failure)) this._parts.playback.showFailure(errorText(failure));
      }
      if (current) {
        this._uploading = false;
        dom.attachmentBox.classList.remove('uploading');
        this.syncComposerState();
      }
      if (failure || !current || this._attachment !== attachment || screens.screen !== 'ready') return;
      attachment.uploaded = uploaded;
    }
    this.clearField();
    this.setAttachment(null);
    this._parts.playback.showPending();
    controller.send(text, attachment.uploaded);
  }

  setAttachment(file, baseName = 'image') {
    const { dom, win } = this._env;
    const box = dom.attachmentBox;
    if (this._attachment) win.URL?.revokeObjectURL?.(this._attachment.url);
    this._attachment = null;
    dom.attachmentState.textContent = '';
    box.classList.remove('failed', 'uploading');
    if (file) {
      if (!String(file.type ?? '').startsWith('image/')) this.setStatus(NOT_AN_IMAGE);
      else if (file.size > MAX_UPLOAD_BYTES) this.setStatus(TOO_LARGE);
      else {
        const url = win.URL.createObjectURL(file);
        this._attachment = { blob: file, name: attachmentName(file, baseName), url, uploaded: null };
        dom.attachmentImage.src = url;
        if (dom.status.textContent === NOT_AN_IMAGE || dom.status.textContent === TOO_LARGE) this.setStatus('');
      }
    }
    if (this._attachment) {
      if (box.hidden) {
        box.hidden = false;
        restartClass(box, 'attach-in');
      }
    } else {
      box.hidden = true;
      dom.attachmentImage.removeAttribute('src');
    }
    this.syncComposerState();
    this._parts.layout.reportLayout();
    if (this._attachment) dom.input.focus();
  }

  _fitField() {
    const { input } = this._env.dom;
    input.style.height = 'auto';
    input.style.height = `${Math.min(FIELD_MAX_PX, input.scrollHeight)}px`;
  }
}

// The composer: its state, the text field, sending with or without an image, the attachment and the stop button.
import { MAX_UPLOAD_BYTES } from '../../misskey/index.js';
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

export const composerMethods = {
  wireComposer() {
    const { dom, win } = this;
    const input = dom.input;
    dom.composer.addEventListener('submit', (event) => {
      event.preventDefault();
      this.send();
    });
    input.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.shiftKey) return;
      if (event.isComposing || this.composing || event.keyCode === 229) return;
      event.preventDefault();
      this.send();
    });
    input.addEventListener('compositionstart', () => {
      this.composing = true;
    });
    input.addEventListener('compositionend', () => {
      this.composing = false;
    });
    input.addEventListener('input', () => {
      this.syncComposerState();
      this.fitField();
      this.reportLayout();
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
      this.controller.stop();
      this.setStatus(STOPPED);
      this.reportLayout();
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
      if (!this.uploading) this.setAttachment(null);
    });
  },

  attachBlocked() {
    return this.screen !== 'ready' || this.controller.busy === true || this.uploading;
  },

  syncComposerState() {
    const { dom, controller } = this;
    const busy = controller.busy === true;
    dom.composer.classList.toggle('empty', !dom.input.value.trim() && !this.attachment);
    dom.composer.classList.toggle('busy', busy);
    dom.composer.classList.toggle('errored', !busy && Boolean(controller.error));
    dom.attach.disabled = this.attachBlocked();
    dom.removeAttachment.disabled = this.uploading || busy;
    const ready = this.screen === 'ready';
    dom.input.disabled = !ready;
    dom.input.readOnly = ready && busy;
    const placeholder = placeholderFor(this.screen, busy);
    if (dom.input.placeholder !== placeholder) {
      dom.input.placeholder = placeholder;
      if (!dom.input.value) restartClass(dom.input, 'hint-in');
    }
  },

  fitField() {
    const { input } = this.dom;
    input.style.height = 'auto';
    input.style.height = `${Math.min(FIELD_MAX_PX, input.scrollHeight)}px`;
  },

  clearField() {
    this.dom.input.value = '';
    this.dom.input.style.height = '';
  },

  setStatus(text) {
    const { status } = this.dom;
    if (status.textContent === text) return;
    status.textContent = text;
    if (text) restartClass(status, 'status-in');
  },

  notify() {
    this.invokeQuietly('set_chat_state', { busy: this.controller.busy === true, typing: this.typing });
  },

  async send() {
    if (this.screen !== 'ready' || this.controller.busy === true || this.composing || this.uploading) return;
    const text = this.dom.input.value.trim();
    if (!text && !this.attachment) return;
    if (this.attachment) {
      await this.sendWithImage(text);
      return;
    }
    this.clearField();
    this.syncComposerState();
    this.showPending();
    this.controller.send(text);
  },

  async sendWithImage(text) {
    const { dom } = this;
    const sequence = this.sequence;
    const attachment = this.attachment;
    if (!attachment.uploaded) {
      this.uploading = true;
      dom.attachmentBox.classList.remove('failed');
      dom.attachmentBox.classList.add('uploading');
      dom.attachmentState.textContent = '上传中';
      this.setStatus('');
      this.syncComposerState();
      let uploaded = null;
      let failure = null;
      try {
        uploaded = await this.client().uploadFile(attachment.blob, attachment.name, this.operation.signal);
      } catch (error) {
        failure = error;
      }
      const current = sequence === this.sequence;
      if (failure && current && this.attachment === attachment) {
        dom.attachmentBox.classList.add('failed');
        dom.attachmentState.textContent = '上传失败';
        this.setStatus(errorText(failure));
      }
      if (current) {
        this.uploading = false;
        dom.attachmentBox.classList.remove('uploading');
        this.syncComposerState();
      }
      if (failure || !current || this.attachment !== attachment || this.screen !== 'ready') return;
      attachment.uploaded = uploaded;
    }
    this.clearField();
    this.setAttachment(null);
    this.showPending();
    this.controller.send(text, attachment.uploaded);
  },

  setAttachment(file, baseName = 'image') {
    const { dom, win } = this;
    const box = dom.attachmentBox;
    if (this.attachment) win.URL?.revokeObjectURL?.(this.attachment.url);
    this.attachment = null;
    dom.attachmentState.textContent = '';
    box.classList.remove('failed', 'uploading');
    if (file) {
      if (!String(file.type ?? '').startsWith('image/')) this.setStatus(NOT_AN_IMAGE);
      else if (file.size > MAX_UPLOAD_BYTES) this.setStatus(TOO_LARGE);
      else {
        const url = win.URL.createObjectURL(file);
        this.attachment = { blob: file, name: attachmentName(file, baseName), url, uploaded: null };
        dom.attachmentImage.src = url;
        if (dom.status.textContent === NOT_AN_IMAGE || dom.status.textContent === TOO_LARGE) this.setStatus('');
      }
    }
    if (this.attachment) {
      if (box.hidden) {
        box.hidden = false;
        restartClass(box, 'attach-in');
      }
    } else {
      box.hidden = true;
      dom.attachmentImage.removeAttribute('src');
    }
    this.syncComposerState();
    this.reportLayout();
    if (this.attachment) dom.input.focus();
  },
};

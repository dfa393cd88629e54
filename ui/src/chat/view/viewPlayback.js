// Reply playback: the model's change handler, the waiting dots, the error panel and the paged reply.
import { element } from './viewDom.js';

const REPLY_UNFINISHED = '回复未完成';
const LEFT_ALONE = 'a, button, [data-msk-action]';

function typingDots(doc) {
  return element(doc, 'div', { class: 'typing-dots', 'aria-label': 'Nuvel 正在输入' }, [element(doc, 'i'), element(doc, 'i'), element(doc, 'i')]);
}

const isCue = (page) => page.classList.contains('msk-cue');

export const playbackMethods = {
  wirePlayback() {
    // Captured before the reply's own elements see the click.
    this.dom.panel.addEventListener('click', (event) => this.onPanelClick(event), true);
  },

  changed() {
    const { controller, dom } = this;
    const busy = controller.busy === true;
    dom.send.disabled = busy || this.screen !== 'ready';
    dom.stop.disabled = !busy;
    const composer = this._parts.composer;
    if (busy) composer.setStatus('');
    else if (controller.error) composer.setStatus(REPLY_UNFINISHED);
    else if (dom.status.textContent === REPLY_UNFINISHED) composer.setStatus('');
    this.syncComposerState();

    if (this.screen === 'ready' && this.lastBusy && !busy) {
      const latest = controller.latest;
      if (latest?.role === 'assistant' && latest.status === 'complete' && latest.id !== this.lastAnswer) {
        this.lastAnswer = latest.id;
        this.showReply(latest);
      } else if (controller.error) {
        this.showReplyError(controller.error);
      } else {
        this.hideReply();
      }
    }
    this.lastBusy = busy;
    this.notify();
    this.reportLayout();
    if (!busy) this.applyControlRequest();
  },

  showReplyError(text) {
    const doc = this.doc;
    this.clearPlayback();
    this.stopRenders();
    const retry = element(doc, 'button', { type: 'button', class: 'btn-primary', text: '重新发送' });
    retry.addEventListener('click', () => {
      retry.disabled = true;
      this.showPending();
      this.controller.retry();
    });
    this.dom.content.replaceChildren(element(doc, 'div', { class: 'reply-error' }, [element(doc, 'p', { text }), retry]));
    this.showPanel();
    this.animateContent('fade');
  },

  bindMessage(message, target, segmented, onUpdate) {
    if (!this.renderer || !this.activeSession) return null;
    const task = this.renderer.render({
      sessionId: this.activeSession.id,
      messageId: message.messageId || message.id,
      text: message.text,
      role: message.role,
      file: message.file ?? null,
      liveArrived: false,
      segmented,
      onUpdate,
    });
    task.bind(target);
    this.rendered.push(task);
    return task;
  },

  stopRenders() {
    const tasks = this.rendered;
    this.rendered = [];
    for (const task of tasks) task.cancel();
  },

  clearContent() {
    const { content } = this.dom;
    content.classList.remove('fade-in', 'stagger-in');
    content.replaceChildren();
    content.scrollTop = 0;
  },

  showPending() {
    if (this.screen !== 'ready') return;
    this.clearPlayback();
    this.stopRenders();
    this.clearContent();
    this.dom.content.append(typingDots(this.doc));
    this.showPanel();
  },

  showReply(message) {
    this.clearPlayback();
    this.stopRenders();
    this.clearContent();
    this.replyActive = true;
    const dots = typingDots(this.doc);
    const text = element(this.doc, 'div', { class: 'message-text', hidden: true });
    this.dom.content.append(dots, text);
    const token = message.id;
    this.replyToken = token;
    const task = this.bindMessage(message, text, message.role === 'assistant', () => {
      if (this.playing) this.syncPages();
      if (!this.typewriter?.typing) this.reportLayout();
    });
    this.showPanel();
    this.updateHint();
    if (!task) {
      this.replyActive = false;
      this.updateHint();
      return;
    }
    task.settled.then(() => {
      if (!this.replyActive || this.replyToken !== token) return;
      dots.remove();
      text.hidden = false;
      text.classList.add('gal-text-in');
      this.playing = true;
      this.syncPages();
    });
  },

  /** Follows the rendered page list; a changed list keeps the current page, shown complete. */
  syncPages() {
    if (!this.replyActive || !this.playing) return;
    const pages = [...this.dom.content.querySelectorAll('.msk-segment')];
    if (!pages.length) {
      this.hideReply();
      return;
    }
    if (pages.length === this.segments.length && pages.every((page, i) => page === this.segments[i])) return;
    const first = this.segments.length === 0;
    this.segments = pages;
    this.pageIndex = Math.min(this.pageIndex, pages.length - 1);
    this.cancelTypewriter();
    this.showPage(this.pageIndex, first);
  },

  showPage(index, fresh) {
    this.pageIndex = index;
    this.segments.forEach((page, i) => {
      page.hidden = i !== index;
    });
    this.cancelTypewriter();
    this.clearTimer('cueTimer');
    this.updateHint();
    const page = this.segments[index];
    if (isCue(page)) {
      if (fresh && page.dataset.dispatched !== '1') {
        page.dataset.dispatched = '1';
        const cue = {};
        if (page.hasAttribute('data-express')) cue.expression = page.getAttribute('data-express');
        if (page.hasAttribute('data-play')) cue.action = page.getAttribute('data-play');
        this.controller.onCue?.(cue);
      }
      this.cueTimer = this.setTimeout(() => {
        this.cueTimer = null;
        if (!this.replyActive || this.pageIndex !== index) return;
        if (index + 1 < this.segments.length) this.showPage(index + 1, true);
        else this.completeReply();
      }, this.components.CUE_PAGE_MS);
      this.updateHint();
      return;
    }
    this.updateHint();
    this.lockPanel();
    if (fresh) {
      page.classList.add('gal-page-in');
      const typewriter = new this.components.Typewriter(page);
      typewriter.onProgress = () => {
        this.dom.content.scrollTop = this.dom.content.scrollHeight;
      };
      typewriter.onDone = () => {
        this.dom.content.scrollTop = 0;
        this.updateHint();
        this.reportLayout();
      };
      this.typewriter = typewriter;
      typewriter.start();
    }
    this.dom.content.scrollTop = 0;
    this.updateHint();
  },

  cancelTypewriter() {
    this.typewriter?.cancel();
    this.typewriter = null;
  },

  onPanelClick(event) {
    if (this.screen !== 'ready' || !this.replyActive || !this.segments.length) return;
    if (event.target?.closest?.(LEFT_ALONE)) return;
    event.stopPropagation();
    event.preventDefault();
    this.win.getSelection?.()?.removeAllRanges();
    if (this.typewriter?.typing) this.typewriter.finish();
    else if (this.pageIndex + 1 < this.segments.length) this.showPage(this.pageIndex + 1, true);
    else this.completeReply();
  },

  updateHint() {
    const { panel, footer, hint } = this.dom;
    const active = this.screen === 'ready' && this.replyActive;
    panel.classList.toggle('replying', active);
    const show = active && this.playing;
    footer.classList.toggle('show', show);
    if (!show) {
      hint.textContent = '';
      hint.classList.remove('blink');
      return;
    }
    const total = this.segments.filter((page) => !isCue(page)).length;
    const reached = this.segments.slice(0, this.pageIndex + 1).filter((page) => !isCue(page)).length;
    const typing = this.typewriter?.typing === true;
    hint.classList.toggle('blink', !typing && total > 0);
    let text = '';
    if (total > 0 && typing) text = total > 1 ? `${reached}/${total}` : '';
    else if (total > 0 && reached < total) text = `点击继续 ${reached}/${total}`;
    else if (total > 1) text = `点击收起 ${reached}/${total}`;
    else if (total === 1) text = '点击收起';
    hint.textContent = text;
  },

  clearPlayback(keepLock = false) {
    if (!keepLock) this.unlockPanel();
    if (this.replyActive) this.controller.onCancelPerformance?.();
    this.replyActive = false;
    this.replyToken = null;
    this.playing = false;
    this.segments = [];
    this.pageIndex = 0;
    this.cancelTypewriter();
    this.clearTimer('cueTimer');
    this.updateHint();
  },

  completeReply() {
    const token = this.auth.token;
    const session = this.activeSession;
    if (token && session) {
      Promise.resolve()
        .then(() => this.auth.client(token).markSessionRead(session.id))
        .catch(() => {});
    }
    this.hideReply();
  },

  hideReply() {
    if (this.screen !== 'ready') return;
    this.clearPlayback(true);
    this.stopRenders();
    this.hidePanelAnimated();
    this.updateLayoutMode();
  },
};

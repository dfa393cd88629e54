// Reply playback: the model's change handler, the waiting dots, the error panel and the paged reply.
import { asksForSignIn } from '../../misskey/failures.js';
import { cancelTimer, element } from './viewDom.js';

const REPLY_UNFINISHED = '回复未完成';
const LEFT_ALONE = 'a, button, [data-msk-action]';

function typingDots(doc) {
  return element(doc, 'div', { class: 'typing-dots', 'aria-label': 'Nuvel 正在输入' }, [element(doc, 'i'), element(doc, 'i'), element(doc, 'i')]);
}

const isCue = (page) => page.classList.contains('msk-cue');

/** Owns the reply on the panel, its pages, its typewriter and the running render tasks. env, parts: as PanelLayout's. */
export class ReplyPlayback {
  constructor(env, parts) {
    this._env = env;
    this._parts = parts;
    this._lastAnswer = null;
    this._lastBusy = false;
    this._replyActive = false;
    this._replyToken = null;
    this._playing = false;
    this._segments = [];
    this._pageIndex = 0;
    this._typewriter = null;
    this._cueTimer = null;
    this._rendered = [];
  }

  get lastAnswer() {
    return this._lastAnswer;
  }

  get replyActive() {
    return this._replyActive;
  }

  get playing() {
    return this._playing;
  }

  get segments() {
    return this._segments;
  }

  get pageIndex() {
    return this._pageIndex;
  }

  get typewriter() {
    return this._typewriter;
  }

  wire() {
    // Captured before the reply's own elements see the click.
    this._env.dom.panel.addEventListener('click', (event) => this._onPanelClick(event), true);
  }

  /** A session was entered: its newest message is history, not a reply to play. */
  skipAnswer(id) {
    this._lastAnswer = id;
  }

  changed() {
    const { controller, dom } = this._env;
    const { composer, layout } = this._parts;
    const ready = this._parts.screens.screen === 'ready';
    const busy = controller.busy === true;
    dom.send.disabled = busy || !ready;
    dom.stop.disabled = !busy;
    if (busy) composer.setStatus('');
    else if (controller.error) composer.setStatus(REPLY_UNFINISHED);
    else if (dom.status.textContent === REPLY_UNFINISHED) composer.setStatus('');
    composer.syncComposerState();

    if (ready && this._lastBusy && !busy) {
      const latest = controller.latest;
      if (latest?.role === 'assistant' && latest.status === 'complete' && latest.id !== this._lastAnswer) {
        this._lastAnswer = latest.id;
        this.showReply(latest);
      } else if (controller.error) {
        this.showFailure(controller.error);
      } else {
        this.hideReply();
      }
    }
    this._lastBusy = busy;
    composer.notify();
    layout.reportLayout();
    if (!busy) this._parts.control.applyControlRequest();
  }

  stopRenders() {
    const tasks = this._rendered;
    this._rendered = [];
    for (const task of tasks) task.cancel();
  }

  showPending() {
    if (this._parts.screens.screen !== 'ready') return;
    this.clearPlayback();
    this.stopRenders();
    this._clearContent();
    this._env.dom.content.append(typingDots(this._env.doc));
    this._parts.layout.showPanel();
  }

  showReply(message) {
    const { doc, dom } = this._env;
    this.clearPlayback();
    this.stopRenders();
    this._clearContent();
    this._replyActive = true;
    const dots = typingDots(doc);
    const text = element(doc, 'div', { class: 'message-text', hidden: true });
    dom.content.append(dots, text);
    const token = message.id;
    this._replyToken = token;
    const task = this._bindMessage(message, text, message.role === 'assistant', () => {
      if (this._playing) this._syncPages();
      if (!this._typewriter?.typing) this._parts.layout.reportLayout();
    });
    this._parts.layout.showPanel();
    this.updateHint();
    if (!task) {
      this._replyActive = false;
      this.updateHint();
      return;
    }
    task.settled.then(() => {
      if (!this._replyActive || this._replyToken !== token) return;
      dots.remove();
      text.hidden = false;
      text.classList.add('gal-text-in');
      this._playing = true;
      this._syncPages();
    });
  }

  updateHint() {
    const { panel, footer, hint } = this._env.dom;
    const active = this._parts.screens.screen === 'ready' && this._replyActive;
    panel.classList.toggle('replying', active);
    const show = active && this._playing;
    footer.classList.toggle('show', show);
    if (!show) {
      hint.textContent = '';
      hint.classList.remove('blink');
      return;
    }
    const total = this._segments.filter((page) => !isCue(page)).length;
    const reached = this._segments.slice(0, this._pageIndex + 1).filter((page) => !isCue(page)).length;
    const typing = this._typewriter?.typing === true;
    hint.classList.toggle('blink', !typing && total > 0);
    let text = '';
    if (total > 0 && typing) text = total > 1 ? `${reached}/${total}` : '';
    else if (total > 0 && reached < total) text = `点击继续 ${reached}/${total}`;
    else if (total > 1) text = `点击收起 ${reached}/${total}`;
    else if (total === 1) text = '点击收起';
    hint.textContent = text;
  }

  clearPlayback(keepLock = false) {
    if (!keepLock) this._parts.layout.unlockPanel();
    if (this._replyActive) this._env.controller.onCancelPerformance?.();
    this._replyActive = false;
    this._replyToken = null;
    this._playing = false;
    this._segments = [];
    this._pageIndex = 0;
    this._cancelTypewriter();
    this._cueTimer = cancelTimer(this._env, this._cueTimer);
    this.updateHint();
  }

  completeReply() {
    const { auth } = this._env;
    const token = auth.token;
    const session = this._parts.sessions.activeSession;
    if (token && session) {
      Promise.resolve()
        .then(() => auth.client(token).markSessionRead(session.id))
        .catch(() => {});
    }
    this.hideReply();
  }

  hideReply() {
    if (this._parts.screens.screen !== 'ready') return;
    const { layout } = this._parts;
    this.clearPlayback(true);
    this.stopRenders();
    layout.hidePanelAnimated();
    layout.updateLayoutMode();
  }

  /** The failure on the panel with its way on: sending again, or signing in again when only that mends it. */
  showFailure(text) {
    const { doc, dom, controller } = this._env;
    this.clearPlayback();
    this.stopRenders();
    const signIn = asksForSignIn(text);
    const action = element(doc, 'button', { type: 'button', class: 'btn-primary', text: signIn ? '重新授权' : '重新发送' });
    action.addEventListener('click', () => {
      action.disabled = true;
      if (signIn) {
        this._parts.connection.reauthorize(text);
        return;
      }
      this.showPending();
      controller.retry();
    });
    dom.content.replaceChildren(element(doc, 'div', { class: 'reply-error' }, [element(doc, 'p', { text }), action]));
    this._parts.layout.showPanel();
    this._parts.layout.animateContent('fade');
  }

  _bindMessage(message, target, segmented, onUpdate) {
    const { renderer, activeSession } = this._parts.sessions;
    if (!renderer || !activeSession) return null;
    const task = renderer.render({
      sessionId: activeSession.id,
      messageId: message.messageId || message.id,
      text: message.text,
      role: message.role,
      file: message.file ?? null,
      liveArrived: false,
      segmented,
      onUpdate,
    });
    task.bind(target);
    this._rendered.push(task);
    return task;
  }

  _clearContent() {
    const { content } = this._env.dom;
    content.classList.remove('fade-in', 'stagger-in');
    content.replaceChildren();
    content.scrollTop = 0;
  }

  /** Follows the rendered page list; a changed list keeps the current page, shown complete. */
  _syncPages() {
    if (!this._replyActive || !this._playing) return;
    const pages = [...this._env.dom.content.querySelectorAll('.msk-segment')];
    if (!pages.length) {
      this.hideReply();
      return;
    }
    if (pages.length === this._segments.length && pages.every((page, i) => page === this._segments[i])) return;
    const first = this._segments.length === 0;
    this._segments = pages;
    this._pageIndex = Math.min(this._pageIndex, pages.length - 1);
    this._cancelTypewriter();
    this._showPage(this._pageIndex, first);
  }

  _showPage(index, fresh) {
    const { dom, components, controller, setTimeout } = this._env;
    this._pageIndex = index;
    this._segments.forEach((page, i) => {
      page.hidden = i !== index;
    });
    this._cancelTypewriter();
    this._cueTimer = cancelTimer(this._env, this._cueTimer);
    this.updateHint();
    const page = this._segments[index];
    if (isCue(page)) {
      if (fresh && page.dataset.dispatched !== '1') {
        page.dataset.dispatched = '1';
        const cue = {};
        if (page.hasAttribute('data-express')) cue.expression = page.getAttribute('data-express');
        if (page.hasAttribute('data-play')) cue.action = page.getAttribute('data-play');
        controller.onCue?.(cue);
      }
      this._cueTimer = setTimeout(() => {
        this._cueTimer = null;
        if (!this._replyActive || this._pageIndex !== index) return;
        if (index + 1 < this._segments.length) this._showPage(index + 1, true);
        else this.completeReply();
      }, components.CUE_PAGE_MS);
      this.updateHint();
      return;
    }
    this.updateHint();
    this._parts.layout.lockPanel();
    if (fresh) {
      page.classList.add('gal-page-in');
      const typewriter = new components.Typewriter(page);
      typewriter.onProgress = () => {
        dom.content.scrollTop = dom.content.scrollHeight;
      };
      typewriter.onDone = () => {
        dom.content.scrollTop = 0;
        this.updateHint();
        this._parts.layout.reportLayout();
      };
      this._typewriter = typewriter;
      typewriter.start();
    }
    dom.content.scrollTop = 0;
    this.updateHint();
  }

  _cancelTypewriter() {
    this._typewriter?.cancel();
    this._typewriter = null;
  }

  _onPanelClick(event) {
    if (this._parts.screens.screen !== 'ready' || !this._replyActive || !this._segments.length) return;
    if (event.target?.closest?.(LEFT_ALONE)) return;
    event.stopPropagation();
    event.preventDefault();
    this._env.win.getSelection?.()?.removeAllRanges();
    if (this._typewriter?.typing) this._typewriter.finish();
    else if (this._pageIndex + 1 < this._segments.length) this._showPage(this._pageIndex + 1, true);
    else this.completeReply();
  }
}

import { MisskeyClient } from '../misskey/MisskeyClient.js';
import { asksForSignIn } from '../misskey/failures.js';
import { readControlRequest, removeControlRequest, writeControlRequest } from '../misskey/records.js';
import { MessageRenderer } from '../renderer/MessageRenderer.js';
import { loadPetPrefs } from '../platform/petPrefs.js';
import { prefersReducedMotion } from '../platform/reducedMotion.js';
import { COMMANDS, EVENTS } from '../platform/bridgeNames.js';
import { dayLabelOf, timeLabelOf } from './dayLabels.js';
import { ROUNDS_SHOWN, TIMELINE_SIZE, latestRounds } from './latestRounds.js';
import { ListScroller } from './ListScroller.js';
import { dayEntry, emptyEntry, kindOf, messageEntry, skeletonEntries, truncatedEntry } from './recordEntries.js';
import { affectsRecords, readRecordsContext } from './recordsContext.js';
import { buildRecordsShell } from './recordsShell.js';
import { fetchRendererSources, rendererContext } from './rendererContext.js';

const FOCUS_RELOAD_MS = 30000;
const TOAST_MS = 4200;
const REPLAY_CONFIRM_MS = 1600;

const TEXT_TARGET_GONE = '目标消息已删除或不在可见记录中。';
const TEXT_DIVIDER = '从这里开始新的上下文';

const messageOf = (error) => (typeof error?.message === 'string' && error.message ? error.message : '');

/**
 * The chat-records window: the chosen session's latest rounds grouped by day,
 * or the messages around a target that the agent-control drawer asked for,
 * each assistant reply replayable in the chat window.
 *
 * loadToken() answers the Misskey token from the secret store ('' for none);
 * invoke(cmd, args) reaches native commands; openUrl opens a link outside.
 */
export class RecordsPage {
  constructor({
    app,
    document = app.ownerDocument,
    view = document.defaultView,
    storage,
    loadToken,
    invoke,
    openUrl,
    fetchImpl,
    now = () => Date.now(),
    setTimeout = (fn, ms) => view.setTimeout(fn, ms),
    clearTimeout = (id) => view.clearTimeout(id),
    requestAnimationFrame = (fn) => view.requestAnimationFrame(fn),
    cancelAnimationFrame = (id) => view.cancelAnimationFrame(id),
    timeZone,
    console = globalThis.console,
  }) {
    Object.assign(this, { app, document, view, storage, loadToken, invoke, openUrl, fetchImpl, now, setTimeout, clearTimeout, timeZone, console });
    this.operation = null;
    this.renderer = null;
    this.rendered = [];
    this.contextKey = '';
    this.signature = '';
    this.loading = false;
    this.hasContent = false;
    this.statusTimer = null;
    this.lastFocusLoad = 0;
    this.replayTimers = new WeakMap();
    this.parts = buildRecordsShell(document, app);
    this.scroller = new ListScroller(this.parts.list, this.parts.toBottom, {
      now,
      requestAnimationFrame,
      cancelAnimationFrame,
      reducedMotion: () => prefersReducedMotion(view),
    });
    this.parts.refresh.addEventListener('click', () => this.load('manual'));
    // A pointer on a button that shows the chat: a click is likely to follow, and the chat's page
    // loads meanwhile, so that its window shows drawn.
    this.parts.list.addEventListener('pointerover', (event) => {
      if (event.target.closest?.('.record-replay, .records-open-chat')) this.invoke(COMMANDS.LOAD_CHAT_AHEAD, {}).catch(() => {});
    });
  }

  /**
   * Follows window focus, the storage keys the records depend on and, given
   * the bridge's listenOwn, "records-open".
   */
  async connect(listenOwn = null) {
    this.view.addEventListener('focus', () => this.onFocus());
    this.view.addEventListener('storage', (event) => {
      if (affectsRecords(event.key)) this.load('auto');
    });
    if (listenOwn) await listenOwn(EVENTS.RECORDS_OPEN, () => this.onOpen());
  }

  onOpen() {
    // The open load reads all a focus load would: the focus that comes with the window's showing
    // would only reload, and after a navigation replace the messages the window was opened at.
    this.lastFocusLoad = this.now();
    const { shell } = this.parts;
    shell.classList.remove('enter');
    void shell.offsetWidth; // restarts the entrance animation
    shell.classList.add('enter');
    this.load('open');
  }

  onFocus() {
    const now = this.now();
    if (now - this.lastFocusLoad < FOCUS_RELOAD_MS) return;
    this.lastFocusLoad = now;
    this.load('auto');
  }

  /** mode: "open" (window shown), "manual" (refresh button) or "auto" (focus, storage). */
  async load(mode) {
    const context = readRecordsContext(this.storage);
    const request = readControlRequest(this.storage, this.now());
    const sessionId = context.session?.id ?? '';
    const navigation = request?.action === 'navigate' && sessionId && request.sessionId === sessionId ? request : null;
    const key = `${context.userId}:${sessionId}:${navigation?.at ?? ''}`;
    if (this.loading && key === this.contextKey) return;
    this.contextKey = key;
    this.operation?.abort();
    const operation = new AbortController();
    this.operation = operation;
    const { signal } = operation;
    this.setLoading(true);
    this.setStatus('');
    const animate = !this.hasContent;
    if (!this.hasContent) this.parts.list.replaceChildren(...skeletonEntries(this.document));
    const stick = mode !== 'auto' || this.isAtBottom();
    const scrollTop = this.parts.list.scrollTop;
    try {
      const token = context.signedIn ? await this.loadToken() : '';
      if (signal.aborted) return;
      if (!token) {
        this.setHeading('', '');
        this.showEmpty('尚未连接 Misskey', '请先在聊天窗口完成授权。');
        return;
      }
      const { session } = context;
      if (!session) {
        this.setHeading('', '');
        this.showEmpty('尚未选择会话', '回到聊天窗口选择一个会话后，这里会显示记录。');
        return;
      }
      this.parts.title.textContent = session.name || session.characterName || 'Nuvel';
      const client = new MisskeyClient(token, this.fetchImpl);
      if (navigation) await this.showAround(client, session, navigation, animate, signal);
      else await this.showLatest(client, session, { mode, animate, stick, scrollTop }, signal);
    } catch (error) {
      if (signal.aborted) return;
      this.console.warn('[records] load failed:', messageOf(error) || error);
      const text = messageOf(error);
      if (this.hasContent) this.setStatus(text || '记录读取失败，请稍后重试。', 'error', true);
      else this.showEmpty('记录读取失败', text || '请稍后重试。', asksForSignIn(text) ? { signIn: sessionId } : {});
    } finally {
      if (this.operation === operation) this.setLoading(false);
    }
  }

  /** The latest rounds, unless they are what the list already shows. */
  async showLatest(client, session, { mode, animate, stick, scrollTop }, signal) {
    const messages = await client.timeline(session.id, TIMELINE_SIZE, signal);
    if (signal.aborted) return;
    const signature = `${session.id}:${messages.length}:${messages.at(-1)?.id ?? ''}:${loadPetPrefs(this.storage).showGeneratedImages}`;
    if (!messages.length) {
      this.showEmpty('还没有聊天记录', '在聊天窗口和 Nuvel 说点什么吧。');
      this.signature = signature;
      this.parts.meta.textContent = `最近 ${ROUNDS_SHOWN} 轮 · 0 条`;
      return;
    }
    if (signature === this.signature && this.hasContent) {
      if (mode === 'manual') this.setStatus('已是最新', 'info', true);
      if (stick) this.pinBottom();
      return;
    }
    await this.ensureRenderer(client, session, signal);
    if (signal.aborted) return;
    const count = this.renderLatest(messages, session.id, animate);
    this.signature = signature;
    this.hasContent = count > 0;
    this.parts.meta.textContent = `最近 ${ROUNDS_SHOWN} 轮 · ${count} 条`;
    if (stick) this.pinBottom();
    else this.scroller.restore(scrollTop);
  }

  async showAround(client, session, navigation, animate, signal) {
    this.parts.meta.textContent = '上下文定位';
    await this.ensureRenderer(client, session, signal);
    if (signal.aborted) return;
    const messages = await client.messagesAround(session.id, navigation.messageId, signal);
    if (signal.aborted) return;
    const count = this.renderMessages(messages, {
      sessionId: session.id,
      targetId: navigation.messageId,
      divider: navigation.divider === true,
      animate,
    });
    this.hasContent = count > 0;
    this.signature = '';
    this.syncToBottom();
    removeControlRequest(this.storage, navigation.at);
    const target = this.parts.list.querySelector('.record-target');
    if (target) this.scroller.centre(target);
  }

  async ensureRenderer(client, session, signal) {
    const sources = await fetchRendererSources(client, session, signal);
    if (signal.aborted) return;
    this.cancelRendered();
    this.renderer = new MessageRenderer(rendererContext({ client, sources, openUrl: this.openUrl, storage: this.storage }));
  }

  cancelRendered() {
    for (const task of this.rendered) task.cancel();
    this.rendered = [];
    this.renderer?.cancelAll();
  }

  renderLatest(messages, sessionId, animate) {
    const latest = latestRounds(messages);
    return this.renderMessages(latest.messages, { sessionId, animate, truncated: latest.truncated });
  }

  /** Replaces the list with the messages under day separators; answers how many were shown. */
  renderMessages(messages, { sessionId, targetId = null, divider = false, animate = false, truncated = false }) {
    const { document } = this;
    const entries = truncated ? [truncatedEntry(document)] : [];
    const now = this.now();
    let dayKey = null;
    let count = 0;
    let target = null;
    for (const message of messages) {
      const isTarget = targetId !== null && message?.id === targetId;
      if (!message || (message.role === 'system' && !isTarget)) continue;
      const day = dayLabelOf(message.createdAt, now, this.timeZone);
      if (day && day.key !== dayKey) {
        dayKey = day.key;
        entries.push(dayEntry(document, day.label));
      }
      const replayable = message.role === 'assistant' && typeof message.id === 'string';
      const { article, text } = messageEntry(document, {
        role: message.role,
        createdAt: message.createdAt,
        timeLabel: timeLabelOf(message.createdAt, this.timeZone),
        onReplay: replayable ? (button) => this.replayMessage(sessionId, message.id, button) : null,
      });
      if (kindOf(message.role) === 'system') {
        text.textContent = divider ? TEXT_DIVIDER : (typeof message.content === 'string' && message.content) || '上下文分界';
      } else {
        const task = this.renderer.render({
          sessionId,
          messageId: message.id,
          text: typeof message.content === 'string' ? message.content : '',
          role: message.role,
          file: message.file,
          liveArrived: false,
        });
        task.bind(text);
        this.rendered.push(task);
      }
      count += 1;
      if (isTarget) {
        article.classList.add('record-target');
        article.tabIndex = -1;
        target = article;
      }
      entries.push(article);
    }
    entries.forEach((entry, index) => entry.style.setProperty('--i', String(index)));
    const { list } = this.parts;
    list.classList.toggle('no-anim', !animate);
    list.replaceChildren(...entries);
    if (!animate) {
      list.classList.remove('swap-in');
      void list.offsetWidth; // restarts the fade
      list.classList.add('swap-in');
    }
    if (targetId !== null && !target) this.setStatus(TEXT_TARGET_GONE, 'error', true);
    return count;
  }

  /** signIn: the session id, when the text asks for a new sign-in: the chat window then opens on its connect screen. */
  showEmpty(heading, text, { signIn } = {}) {
    this.cancelRendered();
    this.hasContent = false;
    this.signature = '';
    const openChat = () => {
      try {
        if (signIn !== undefined) writeControlRequest(this.storage, { sessionId: signIn, action: 'sign-in', reason: text, at: this.now() });
      } catch {
        // the chat window still opens; its next request to the server says the same
      }
      this.invoke(COMMANDS.SHOW_CHAT, {}).catch(() => {});
    };
    this.parts.list.classList.remove('no-anim');
    this.parts.list.replaceChildren(emptyEntry(this.document, heading, text, openChat));
    this.syncToBottom();
  }

  setHeading(title, meta) {
    this.parts.title.textContent = title;
    this.parts.meta.textContent = meta;
  }

  setLoading(loading) {
    this.loading = loading;
    this.parts.refresh.disabled = loading;
    this.parts.refresh.classList.toggle('loading', loading);
  }

  /** kind: "info" or "error"; autoHide hides the toast after TOAST_MS. */
  setStatus(text, kind = 'info', autoHide = false) {
    const { status } = this.parts;
    if (this.statusTimer !== null) this.clearTimeout(this.statusTimer);
    this.statusTimer = null;
    status.classList.toggle('show', Boolean(text));
    if (!text) return;
    status.textContent = text;
    status.dataset.kind = kind;
    if (autoHide) {
      this.statusTimer = this.setTimeout(() => {
        this.statusTimer = null;
        status.classList.remove('show');
      }, TOAST_MS);
    }
  }

  /** Asks the chat window to play the reply again, through a control request it reads. */
  async replayMessage(sessionId, messageId, button) {
    button.disabled = true;
    button.classList.add('busy');
    try {
      writeControlRequest(this.storage, { sessionId, messageId, action: 'replay', at: this.now() });
      await this.invoke(COMMANDS.SHOW_CHAT, {});
      button.textContent = '已播放';
      button.classList.add('done');
      if (this.replayTimers.has(button)) this.clearTimeout(this.replayTimers.get(button));
      this.replayTimers.set(
        button,
        this.setTimeout(() => {
          this.replayTimers.delete(button);
          button.textContent = '重新播放';
          button.classList.remove('done');
        }, REPLAY_CONFIRM_MS),
      );
    } catch (error) {
      this.setStatus(messageOf(error) || '重新播放失败，请重试。', 'error', true);
    } finally {
      button.disabled = false;
      button.classList.remove('busy');
    }
  }

  isAtBottom() {
    return this.scroller.isAtBottom();
  }

  pinBottom() {
    this.scroller.pinBottom();
  }

  syncToBottom() {
    this.scroller.syncToBottom();
  }
}

// The chat window's user interface: one class, its methods gathered from files of one job each.
import { openUrl as platformOpenUrl } from '../../platform/platform.js';
import { AgentProvider, CONTROL_REQUEST_FOCUS_AGE_MS, CUE_PAGE_MS, TIMELINE_LIMIT, Typewriter, relativeTime } from '../model/index.js';
import { MessageRenderer } from '../../renderer/index.js';
import { pageClearTimeout, pageSetTimeout } from '../../platform/timers.js';
import { PanelLayout } from './PanelLayout.js';
import { ReplyPlayback } from './ReplyPlayback.js';
import { ScreenOperations } from './ScreenOperations.js';
import { SessionScreens } from './SessionScreens.js';
import { Composer } from './Composer.js';
import { ConnectionScreen } from './ConnectionScreen.js';
import { ControlRequests } from './ControlRequests.js';
import { readViewOptions, viewEnvironment } from './viewEnvironment.js';
import { buildSkeleton, skeletonMethods } from './viewSkeleton.js';

/** The classes and values the view builds on; tests may swap any of them. */
export const VIEW_COMPONENTS = Object.freeze({
  MessageRenderer,
  AgentProvider,
  Typewriter,
  relativeTime,
  TIMELINE_LIMIT,
  CUE_PAGE_MS,
  CONTROL_REQUEST_FOCUS_AGE_MS,
});

// The framework's command module is loaded on first use.
const loadInvoke = () => import('../../platform/bridge/core.js').then((m) => m.invoke);

export class ChatView {
  /**
   * controller: the ChatModel; auth: the AuthStore; onOpen(open); storage: local storage or null.
   * options: the page's window, document, clock, timers, invoke(cmd, args), openUrl(url), components.
   */
  constructor(controller, auth, onOpen = () => {}, storage = null, options = {}) {
    const {
      window: win = globalThis,
      document: doc = win.document,
      now = () => Date.now(),
      setTimeout = pageSetTimeout,
      clearTimeout = pageClearTimeout,
      setInterval = (fn, ms) => globalThis.setInterval(fn, ms),
      clearInterval = (id) => globalThis.clearInterval(id),
      invoke,
      openUrl = platformOpenUrl,
      components = {},
    } = options;
    this.controller = controller;
    this.auth = auth;
    this.onOpen = typeof onOpen === 'function' ? onOpen : () => {};
    this.storage = storage ?? null;
    this.win = win;
    this.doc = doc;
    this.now = now;
    this.setTimeout = setTimeout;
    this.clearTimeout = clearTimeout;
    this.openUrl = (url) =>
      Promise.resolve()
        .then(() => openUrl(url))
        .catch(() => false);
    this.invoke = invoke ?? ((cmd, args) => loadInvoke().then((call) => call(cmd, args)));
    const parts = { ...VIEW_COMPONENTS, ...components };
    const { Typewriter: TypewriterClass, relativeTime: sinceText } = parts;
    this.components = {
      ...parts,
      Typewriter: class extends TypewriterClass {
        constructor(root) {
          super(root, { setInterval, clearInterval });
        }
      },
      relativeTime: (time) => sinceText(time, now()),
    };

    this.isOpen = false;
    this.started = false;
    this.enterTimer = null;
    this.exitTimer = null;

    this.historyVisible = false;

    this.dom = buildSkeleton(doc);
    this.root = this.dom.root;
    this._env = viewEnvironment({ controller, auth, storage: this.storage, dom: this.dom, options: readViewOptions(options) });
    this._parts = { shell: this };
    this._parts.connection = new ConnectionScreen(this._env, this._parts);
    this._parts.control = new ControlRequests(this._env, this._parts);
    this._parts.sessions = new SessionScreens(this._env, this._parts);
    this._parts.screens = new ScreenOperations(this._env, this._parts);
    this._parts.playback = new ReplyPlayback(this._env, this._parts);
    this._parts.layout = new PanelLayout(this._env, this._parts);
    this._parts.composer = new Composer(this._env, this._parts);
    this.wireSkeleton();
    controller.persist = false;
    controller.onChange = () => this.changed();
    this._parts.connection.showConnect();
    this.syncComposerState();
  }

  /** The text field has the keyboard focus (a field in a window without focus has none). */
  get typing() {
    return this._parts.composer.typing;
  }

  get composing() {
    return this._parts.composer.composing;
  }

  get attachment() {
    return this._parts.composer.attachment;
  }

  get uploading() {
    return this._parts.composer.uploading;
  }

  send() {
    return this._parts.composer.send();
  }

  setAttachment(file, baseName) {
    this._parts.composer.setAttachment(file, baseName);
  }

  attachBlocked() {
    return this._parts.composer.attachBlocked();
  }

  syncComposerState() {
    this._parts.composer.syncComposerState();
  }

  notify() {
    this._parts.composer.notify();
  }

  get screen() {
    return this._parts.screens.screen;
  }

  get operation() {
    return this._parts.screens.operation;
  }

  get sequence() {
    return this._parts.screens.sequence;
  }

  reset() {
    return this._parts.screens.reset();
  }

  get activeSession() {
    return this._parts.sessions.activeSession;
  }

  get renderer() {
    return this._parts.sessions.renderer;
  }

  loadSessions(autoEnter, listing) {
    return this._parts.sessions.loadSessions(autoEnter, listing);
  }

  enterSession(session) {
    return this._parts.sessions.enterSession(session);
  }

  get controlRequestActive() {
    return this._parts.control.active;
  }

  applyControlRequest() {
    return this._parts.control.applyControlRequest();
  }

  showConnect(message, options) {
    this._parts.connection.showConnect(message, options);
  }

  bootstrap() {
    return this._parts.connection.bootstrap();
  }

  login(token) {
    return this._parts.connection.login(token);
  }

  disconnect() {
    this._parts.connection.disconnect();
  }

  get lastAnswer() {
    return this._parts.playback.lastAnswer;
  }

  get lastBusy() {
    return this._parts.playback.lastBusy;
  }

  get replyActive() {
    return this._parts.playback.replyActive;
  }

  get replyToken() {
    return this._parts.playback.replyToken;
  }

  get playing() {
    return this._parts.playback.playing;
  }

  get segments() {
    return this._parts.playback.segments;
  }

  get pageIndex() {
    return this._parts.playback.pageIndex;
  }

  get typewriter() {
    return this._parts.playback.typewriter;
  }

  get cueTimer() {
    return this._parts.playback.cueTimer;
  }

  get rendered() {
    return this._parts.playback.rendered;
  }

  changed() {
    this._parts.playback.changed();
  }

  showPending() {
    this._parts.playback.showPending();
  }

  showReply(message) {
    this._parts.playback.showReply(message);
  }

  hideReply() {
    this._parts.playback.hideReply();
  }

  completeReply() {
    this._parts.playback.completeReply();
  }

  clearPlayback(keepLock) {
    this._parts.playback.clearPlayback(keepLock);
  }

  get leaveTimer() {
    return this._parts.layout.leaveTimer;
  }

  get morph() {
    return this._parts.layout.morph;
  }

  get panelHeight() {
    return this._parts.layout.panelHeight;
  }

  showPanel() {
    this._parts.layout.showPanel();
  }

  hidePanelAnimated() {
    this._parts.layout.hidePanelAnimated();
  }

  animateContent(kind) {
    this._parts.layout.animateContent(kind);
  }

  updateLayoutMode() {
    this._parts.layout.updateLayoutMode();
  }

  reportLayout() {
    this._parts.layout.reportLayout();
  }

  lockPanel() {
    return this._parts.layout.lockPanel();
  }

  unlockPanel() {
    this._parts.layout.unlockPanel();
  }

  start() {
    if (this.started) return;
    this.started = true;
    this._parts.connection.bootstrap();
  }
}

Object.assign(ChatView.prototype, skeletonMethods);

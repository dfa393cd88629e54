// The chat window's user interface: the view's public names over parts that each own their state.
import { Composer } from './Composer.js';
import { ConnectionScreen } from './ConnectionScreen.js';
import { ControlRequests } from './ControlRequests.js';
import { PageResume } from './PageResume.js';
import { PanelLayout } from './PanelLayout.js';
import { ReplyPlayback } from './ReplyPlayback.js';
import { ScreenOperations } from './ScreenOperations.js';
import { SessionScreens } from './SessionScreens.js';
import { ViewShell } from './ViewShell.js';
import { readViewOptions, viewEnvironment } from './viewEnvironment.js';
import { buildSkeleton } from './viewSkeleton.js';

export class ChatView {
  /**
   * controller: the ChatModel; auth: the AuthStore; onOpen(open); storage: local storage or null.
   * options: the page's window, document, clock, timers, invoke(cmd, args), openUrl(url), components,
   * sessionStorage, onSettle(releasable) (told after each change whether the page may go, PageResume).
   */
  constructor(controller, auth, onOpen = () => {}, storage = null, options = {}) {
    this.controller = controller;
    this.auth = auth;
    this.onOpen = typeof onOpen === 'function' ? onOpen : () => {};
    this.storage = storage ?? null;
    // The history button opens the records window; the panel never lists the history itself.
    this.historyVisible = false;
    this._started = false;

    const settings = readViewOptions(options);
    const dom = buildSkeleton(settings.doc);
    this.root = dom.root;
    this._parts = this._createParts(viewEnvironment({ controller, auth, storage: this.storage, dom, options: settings }), settings.onSettle);
    this._wireParts();
    this._attachModel();
    this._showFirstScreen();
  }

  /** Each part is given the shared environment and the others, which it reaches only when it runs. */
  _createParts(env, onSettle) {
    const parts = {};
    parts.screens = new ScreenOperations(env, parts);
    parts.shell = new ViewShell(env, parts, (open) => this.onOpen(open));
    parts.layout = new PanelLayout(env, parts);
    parts.connection = new ConnectionScreen(env, parts);
    parts.sessions = new SessionScreens(env, parts);
    parts.playback = new ReplyPlayback(env, parts);
    parts.composer = new Composer(env, parts);
    parts.control = new ControlRequests(env, parts);
    parts.resume = new PageResume(env, parts, onSettle);
    return Object.freeze(parts);
  }

  _wireParts() {
    const { shell, playback, layout, composer, control } = this._parts;
    shell.wire();
    playback.wire();
    layout.wire();
    composer.wire();
    control.wire();
  }

  _attachModel() {
    this.controller.persist = false;
    this.controller.onChange = () => this._parts.playback.changed();
  }

  _showFirstScreen() {
    this._parts.connection.showConnect();
    this._parts.composer.syncComposerState();
  }

  get started() {
    return this._started;
  }

  /** Restores the kept connection, or resumes the page that went while hidden (PageResume). */
  start() {
    if (this._started) return;
    this._started = true;
    const { resume, connection, shell } = this._parts;
    const record = resume.take();
    if (!record || !resume.current(record)) {
      connection.bootstrap({ quiet: true });
      return;
    }
    // Opened again on the ready screen, as the page before it was when its window was shown.
    const open = shell.isOpen;
    shell.setOpen(false);
    connection.resume(record);
    if (open) shell.setOpen(true);
  }

  /** Whether the page may go now (PageResume). */
  get releasable() {
    return this._parts.resume.releasable();
  }

  // The shell: opening, closing and the entry animation.
  setOpen(open) {
    this._parts.shell.setOpen(open);
  }

  close() {
    this._parts.shell.close();
  }

  playEnter() {
    this._parts.shell.playEnter();
  }

  // Screens and their operations.
  reset() {
    return this._parts.screens.reset();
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

  loadSessions(autoEnter, listing) {
    return this._parts.sessions.loadSessions(autoEnter, listing);
  }

  enterSession(session) {
    return this._parts.sessions.enterSession(session);
  }

  // Reply playback.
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

  // The panel's layout.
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

  // The composer.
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

  // Control requests from other windows.
  applyControlRequest() {
    return this._parts.control.applyControlRequest();
  }
}

// The view's state the page and the tests read, each from the part that owns it:
// [member, part, the part's field].
const PART_STATE = [
  ['isOpen', 'shell', 'isOpen'],
  ['screen', 'screens', 'screen'],
  ['activeSession', 'sessions', 'activeSession'],
  ['renderer', 'sessions', 'renderer'],
  ['lastAnswer', 'playback', 'lastAnswer'],
  ['replyActive', 'playback', 'replyActive'],
  ['playing', 'playback', 'playing'],
  ['segments', 'playback', 'segments'],
  ['pageIndex', 'playback', 'pageIndex'],
  ['typewriter', 'playback', 'typewriter'],
  ['attachment', 'composer', 'attachment'],
  ['controlRequestActive', 'control', 'active'],
];
for (const [member, part, field] of PART_STATE) {
  Object.defineProperty(ChatView.prototype, member, {
    configurable: true,
    get() {
      return this._parts[part][field];
    },
  });
}

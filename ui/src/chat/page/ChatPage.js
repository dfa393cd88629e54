import { AuthStore } from '../../auth/AuthStore.js';
import { currentWindow, emitTo as pageEmitTo, invoke as pageInvoke, listenOwn } from '../../platform/pageBridge.js';
import { pageStorage } from '../../platform/pageStorage.js';
import { openUrl as platformOpenUrl } from '../../platform/platform.js';
import { ChatModel } from '../model/ChatModel.js';
import { COMMANDS, EVENTS } from '../../platform/bridgeNames.js';
import { ChatHitMaskReporter } from './ChatHitMaskReporter.js';
import { ChatLayoutApplier } from './ChatLayoutApplier.js';
import { ChatOpenFollower } from './ChatOpenFollower.js';
import { unconnectedProvider } from './unconnectedProvider.js';

// The window's outer position and size in physical pixels, read together.
async function readWindowGeometry() {
  const win = await currentWindow();
  const [position, size] = await Promise.all([win.outerPosition(), win.outerSize()]);
  const geometry = { x: position?.x, y: position?.y, w: size?.width, h: size?.height };
  if (!Object.values(geometry).every(Number.isFinite)) throw new Error('window geometry unavailable');
  return { x: Math.round(geometry.x), y: Math.round(geometry.y), w: Math.round(geometry.w), h: Math.round(geometry.h) };
}

const ignore = () => {};

/**
 * The chat window's page: builds the chat model and the chat view and wires
 * them to the native side (open state, chat layout, cues for the pet, the
 * click-through grid). createView(model, auth, onOpen, storage, options) builds the view; options
 * {onSettle(releasable)}: after each change of the view, whether the page may go while hidden.
 */
export class ChatPage {
  constructor({
    window: win = globalThis,
    document: doc = globalThis.document,
    storage = pageStorage('localStorage', win),
    invoke = pageInvoke,
    listen = listenOwn,
    emitTo = pageEmitTo,
    readGeometry = readWindowGeometry,
    keepPage = (keep) => currentWindow().then((w) => w.keepPage(keep)),
    openUrl = platformOpenUrl,
    fetch: fetchImpl = (...args) => globalThis.fetch(...args),
    requestAnimationFrame = (fn) => win.requestAnimationFrame(fn),
    setInterval = (fn, ms) => win.setInterval(fn, ms),
    ResizeObserver = win.ResizeObserver,
    createView = null,
    console: log = globalThis.console,
  } = {}) {
    this._win = win;
    this._doc = doc;
    this._storage = storage;
    this._invoke = invoke;
    this._listen = listen;
    this._emitTo = emitTo;
    this._readGeometry = readGeometry;
    this._keepPage = keepPage;
    this._kept = null;
    this._openUrl = openUrl;
    this._fetch = fetchImpl;
    this._raf = requestAnimationFrame;
    this._setInterval = setInterval;
    this._ResizeObserver = ResizeObserver;
    this._createView = createView;
    this._console = log;
    this.model = null;
    this.auth = null;
    this.view = null;
    this.hitMask = null;
    this.layout = null;
  }

  // Resolves once the page listens for the chat state and layout and has asked for the current layout.
  async start() {
    const body = this._doc.body;
    body.classList.add('chat-window');
    const model = new ChatModel(unconnectedProvider);
    this.model = model;
    this.auth = new AuthStore({ storage: this._storage, fetchImpl: this._fetch, invoke: this._invoke, listen: this._listen, openUrl: this._openUrl });
    this.view = this._startView();

    const openState = new ChatOpenFollower(this.view);
    const listeningState = this._listen(EVENTS.CHAT_STATE, ({ payload }) => openState.follow(payload)).catch(ignore);

    model.onCue = (cue) => {
      this._invoke(COMMANDS.SEND_CHAT_CUE, { cue }).catch(ignore);
    };
    model.onCancelPerformance = () => {
      this._emitTo('pet', EVENTS.CHAT_CANCEL, {}).catch(ignore);
    };

    this.hitMask = new ChatHitMaskReporter({
      document: this._doc,
      window: this._win,
      readGeometry: this._readGeometry,
      invoke: this._invoke,
      requestAnimationFrame: this._raf,
      setInterval: this._setInterval,
      ResizeObserver: this._ResizeObserver,
    });
    this.hitMask.start();

    this.layout = new ChatLayoutApplier({ body, requestAnimationFrame: this._raf, onApplied: () => this.reportChatHitMask() });
    this._doc.addEventListener('transitionend', (event) => {
      if (event.target?.classList?.contains('chat-shell')) this.reportChatHitMask();
    });
    await this._listen(EVENTS.CHAT_LAYOUT, ({ payload }) => this.applyChatLayout(payload)).catch(ignore);
    let current = null;
    try {
      current = await this._invoke(COMMANDS.CHAT_LAYOUT);
    } catch {
      // No layout yet: the defaults of the style sheet hold until one arrives.
    }
    this.applyChatLayout(current);
    await listeningState;
  }

  // A layout {zoom, width} for the shell; anything without a positive zoom is ignored.
  applyChatLayout(layout) {
    return this.layout?.apply(layout) ?? false;
  }

  // Schedules a click-through report for the next animation frame.
  reportChatHitMask() {
    this.hitMask?.report();
  }

  // The window keeps its page (and the page's web process) while the view has anything running or
  // anything of its own on screen; otherwise the page may go while hidden and resume when shown.
  keepPage(keep) {
    if (this._kept === keep) return;
    this._kept = keep;
    Promise.resolve()
      .then(() => this._keepPage(keep))
      .catch(ignore);
  }

  // The view starts open inside the still hidden window and begins connecting.
  _startView() {
    if (!this._createView) return null;
    this.keepPage(true);
    try {
      const view = this._createView(this.model, this.auth, ignore, this._storage, { onSettle: (releasable) => this.keepPage(!releasable) });
      view.setOpen(true);
      Promise.resolve(view.start()).catch((error) => this._console.error('[chat] view start failed', error));
      return view;
    } catch (error) {
      this._console.error('[chat] view failed', error);
      return null;
    }
  }
}

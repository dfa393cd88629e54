// The pet page's side of the chat: the launcher at the feet, the chat events and the cue performance.
import { COMMANDS, EVENTS } from '../../platform/bridgeNames.js';

const CHAT_OPEN_KEY = 'nuvel_chat_open';
const LAUNCH_FAILED_MS = 1500;
const SVG_NS = 'http://www.w3.org/2000/svg';
const BUBBLE_PATH = 'M4 3h16a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2H9.4L4 21.6V18H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z';

function launcherIcon(doc) {
  const svg = doc.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('width', '13');
  svg.setAttribute('height', '13');
  svg.setAttribute('aria-hidden', 'true');
  const path = doc.createElementNS(SVG_NS, 'path');
  path.setAttribute('d', BUBBLE_PATH);
  path.setAttribute('fill', 'none');
  path.setAttribute('stroke', 'currentColor');
  path.setAttribute('stroke-width', '1.8');
  path.setAttribute('stroke-linejoin', 'round');
  svg.append(path);
  return svg;
}

/**
 * The chat window's state as the pet page knows it, the button that opens and closes that window,
 * and the character's performance of the chat's cues. Collaborators: invoke and listen of the
 * bridge; ChatPerformance the performance class; petAI() the character's facade (null until
 * built); busy() whether the user is handling the pet; paused() whether the page is hidden;
 * cancelSpeech() ends the pet's own line when the chat opens.
 */
export class PetChatLauncher {
  constructor({ document: doc, storage, now, setTimeout, clearTimeout, invoke, listen, ChatPerformance, petAI, busy, paused, cancelSpeech }) {
    this._doc = doc;
    this._storage = storage;
    this._now = now;
    this._setTimeout = setTimeout;
    this._clearTimeout = clearTimeout;
    this._invoke = invoke;
    this._listen = listen;
    this._ChatPerformance = ChatPerformance;
    this._petAI = petAI;
    this._busy = busy;
    this._paused = paused;
    this._cancelSpeech = cancelSpeech;
    this._state = { open: false, busy: false, typing: false };
    this._button = null;
    this._failedTimer = null;
    this._performance = null;
  }

  // The chat window's { open, busy, typing }.
  get state() {
    return this._state;
  }

  // The launcher button, once started.
  get element() {
    return this._button;
  }

  // Whether a cue is being performed.
  get performing() {
    return this._performance?.active === true;
  }

  start() {
    const facade = () => this._petAI();
    this._performance = new this._ChatPerformance(
      {
        expressions: () => facade()?.expressions() ?? [],
        actions: () => facade()?.state().actions ?? [],
        expression: () => facade()?.state().expression ?? null,
        express: (name) => facade()?.express(name),
        clearExpression: () => facade()?.clearExpression(),
        play: (name) => facade()?.play(name),
        busy: () => this._paused() || this._busy(),
      },
      { now: this._now },
    );
    this._button = this._createButton();
    this._doc.body.append(this._button);

    const listen = (name, handler) =>
      Promise.resolve()
        .then(() => this._listen(name, (message) => handler(message.payload)))
        .catch(() => {});
    listen(EVENTS.CHAT_STATE, (payload) => this._onChatState(payload));
    listen(EVENTS.CHAT_CUE, (payload) => {
      if (!this._paused()) this._performance.cue(payload);
    });
    listen(EVENTS.CHAT_CANCEL, () => this._performance.cancel());

    // The chat window reopens when it was open at the last run.
    if (this._readLocal(CHAT_OPEN_KEY) === '1') {
      Promise.resolve()
        .then(() => this._invoke(COMMANDS.SHOW_CHAT, {}))
        .catch(() => {});
    }
  }

  // Each frame: the performance moves on.
  tick() {
    this._performance?.tick();
  }

  cancelPerformance() {
    this._performance?.cancel();
  }

  _createButton() {
    const doc = this._doc;
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'chat-launcher';
    button.setAttribute('aria-label', '和 Nuvel 聊天');
    button.setAttribute('aria-pressed', 'false');
    const label = doc.createElement('span');
    label.textContent = '聊天';
    button.append(launcherIcon(doc), label);
    button.addEventListener('click', () => this._toggle(label));
    // A click is likely to follow: the chat's page loads meanwhile, so that its window shows drawn.
    button.addEventListener('pointerenter', () => this._loadChatAhead());
    return button;
  }

  _loadChatAhead() {
    if (this._state.open) return;
    Promise.resolve()
      .then(() => this._invoke(COMMANDS.LOAD_CHAT_AHEAD, {}))
      .catch(() => {});
  }

  async _toggle(label) {
    try {
      await this._invoke(this._state.open ? COMMANDS.HIDE_CHAT : COMMANDS.SHOW_CHAT, {});
    } catch {
      label.textContent = '打开失败';
      this._clearTimeout(this._failedTimer);
      this._failedTimer = this._setTimeout(() => {
        this._failedTimer = null;
        label.textContent = '聊天';
      }, LAUNCH_FAILED_MS);
    }
  }

  _onChatState(payload) {
    const state = { open: payload?.open === true, busy: payload?.busy === true, typing: payload?.typing === true };
    this._state = state;
    if (state.open) this._cancelSpeech();
    else this._performance?.cancel();
    const button = this._button;
    if (button) {
      button.classList.toggle('open', state.open);
      button.setAttribute('aria-pressed', state.open ? 'true' : 'false');
      button.hidden = state.open;
    }
    this._writeLocal(CHAT_OPEN_KEY, state.open ? '1' : '0');
  }

  _readLocal(key) {
    try {
      return this._storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }

  _writeLocal(key, value) {
    try {
      this._storage?.setItem(key, value);
    } catch {
      // The launcher still works; only the reopening at the next start is lost.
    }
  }
}

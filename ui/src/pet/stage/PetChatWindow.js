// The chat window as the pet page knows it: its state, the launcher at the feet and the chat's events.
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
 * Collaborators: invoke and listen of the bridge; cues (PetChatCues) performs what the chat's
 * replies cue; character (PetCharacter) has the bubble, whose line ends when the chat opens.
 */
export class PetChatWindow {
  constructor({ document: doc, storage, setTimeout, clearTimeout, invoke, listen, cues, character }) {
    this._doc = doc;
    this._storage = storage;
    this._setTimeout = setTimeout;
    this._clearTimeout = clearTimeout;
    this._invoke = invoke;
    this._listen = listen;
    this._cues = cues;
    this._character = character;
    this._state = { open: false, busy: false, typing: false };
    this._button = null;
    this._failedTimer = null;
  }

  // The chat window's { open, busy, typing }.
  get state() {
    return this._state;
  }

  // The launcher button, once started.
  get element() {
    return this._button;
  }

  start() {
    this._button = this._createButton();
    this._doc.body.append(this._button);

    const listen = (name, handler) =>
      Promise.resolve()
        .then(() => this._listen(name, (message) => handler(message.payload)))
        .catch(() => {});
    listen(EVENTS.CHAT_STATE, (payload) => this._onChatState(payload));
    listen(EVENTS.CHAT_CUE, (payload) => this._cues.cue(payload));
    listen(EVENTS.CHAT_CANCEL, () => this._cues.cancel());

    // The chat window reopens when it was open at the last run.
    if (this._readLocal(CHAT_OPEN_KEY) === '1') {
      Promise.resolve()
        .then(() => this._invoke(COMMANDS.SHOW_CHAT, {}))
        .catch(() => {});
    }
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
    if (state.open) this._character.bubble?.cancel();
    else this._cues.cancel();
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

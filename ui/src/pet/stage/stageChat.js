// The pet page's side of the chat: the launcher at the feet, the chat events and the cue performance.
export const CHAT_OPEN_KEY = 'nuvel_chat_open';
const LAUNCH_FAILED_MS = 1500;
const SVG_NS = 'http://www.w3.org/2000/svg';
const BUBBLE_PATH = 'M4 3h16a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2H9.4L4 21.6V18H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z';

export function initChatState(stage) {
  stage._remoteChat = { open: false, busy: false, typing: false };
  stage._chatLauncher = null;
  stage._chatLauncherTimer = null;
  stage._performance = null;
}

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

export const chatMethods = {
  _initializeChat() {
    const facade = () => this._petAI;
    this._performance = new this._components.ChatPerformance(
      {
        expressions: () => facade()?.expressions() ?? [],
        actions: () => facade()?.state().actions ?? [],
        expression: () => facade()?.state().expression ?? null,
        express: (name) => facade()?.express(name),
        clearExpression: () => facade()?.clearExpression(),
        play: (name) => facade()?.play(name),
        busy: () => this._loop.paused || this._dragging === true || this._leftDown === true || this.interaction?.isBusy === true,
      },
      { now: this._now },
    );
    this._chatLauncher = this._createChatLauncher();
    this._doc.body.append(this._chatLauncher);

    const listen = (name, handler) =>
      Promise.resolve()
        .then(() => this._listen(name, (message) => handler(message.payload)))
        .catch(() => {});
    listen('chat-state', (payload) => this._onChatState(payload));
    listen('chat-cue', (payload) => {
      if (!this._loop.paused) this._performance.cue(payload);
    });
    listen('chat-cancel', () => this._performance.cancel());

    // The chat window reopens when it was open at the last run.
    if (this._readLocal(CHAT_OPEN_KEY) === '1') this._invokeQuietly('show_chat');
  },

  _createChatLauncher() {
    const doc = this._doc;
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'chat-launcher';
    button.setAttribute('aria-label', '和 Nuvel 聊天');
    button.setAttribute('aria-pressed', 'false');
    const label = doc.createElement('span');
    label.textContent = '聊天';
    button.append(launcherIcon(doc), label);
    button.addEventListener('click', () => this._toggleChat(label));
    return button;
  },

  async _toggleChat(label) {
    try {
      await this._invoke(this._remoteChat.open ? 'hide_chat' : 'show_chat', {});
    } catch {
      label.textContent = '打开失败';
      this._clearTimeout(this._chatLauncherTimer);
      this._chatLauncherTimer = this._setTimeout(() => {
        this._chatLauncherTimer = null;
        label.textContent = '聊天';
      }, LAUNCH_FAILED_MS);
    }
  },

  _onChatState(payload) {
    const state = { open: payload?.open === true, busy: payload?.busy === true, typing: payload?.typing === true };
    this._remoteChat = state;
    if (state.open) this._bubble?.cancel();
    else this._performance?.cancel();
    const launcher = this._chatLauncher;
    if (launcher) {
      launcher.classList.toggle('open', state.open);
      launcher.setAttribute('aria-pressed', state.open ? 'true' : 'false');
      launcher.hidden = state.open;
    }
    this._writeLocal(CHAT_OPEN_KEY, state.open ? '1' : '0');
  },

  _invokeQuietly(cmd, args = {}) {
    Promise.resolve()
      .then(() => this._invoke(cmd, args))
      .catch(() => {});
  },

  _readLocal(key) {
    try {
      return this._storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  },

  _writeLocal(key, value) {
    try {
      this._storage?.setItem(key, value);
    } catch {
      // The launcher still works; only the reopening at the next start is lost.
    }
  },
};

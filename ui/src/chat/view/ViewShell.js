// Opening and closing the shell, and the buttons and keys that do it or open other windows.
import { COMMANDS } from '../../platform/bridgeNames.js';
import { cancelTimer, restartClass } from './viewDom.js';

const ENTER_MS = 320;
const EXIT_MS = 150;

/**
 * Owns the open state and the shell's entry and exit timers. env, parts: as PanelLayout's;
 * onOpen(open) hears every change of the open state.
 */
export class ViewShell {
  constructor(env, parts, onOpen) {
    this._env = env;
    this._parts = parts;
    this._onOpen = onOpen;
    this._isOpen = false;
    this._enterTimer = null;
    this._exitTimer = null;
  }

  get isOpen() {
    return this._isOpen;
  }

  get exitTimer() {
    return this._exitTimer;
  }

  wire() {
    const { dom, invokeQuietly } = this._env;
    const { playback, sessions } = this._parts;
    dom.launcher.addEventListener('click', () => this.setOpen(true));
    dom.closeWindow.addEventListener('click', () => this.close());
    dom.closePanel.addEventListener('click', () => {
      if (this._parts.screens.screen === 'ready') playback.hideReply();
      else this.close();
    });
    dom.history.addEventListener('click', () => invokeQuietly(COMMANDS.SHOW_RECORDS));
    dom.sessions.addEventListener('click', () => sessions.loadSessions());
    dom.sessionConfig.addEventListener('click', () => invokeQuietly(COMMANDS.SHOW_SETTINGS, { target: 'session-control' }));
    dom.appSettings.addEventListener('click', () => invokeQuietly(COMMANDS.SHOW_SETTINGS, { target: 'main' }));
    dom.root.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || event.isComposing || this._parts.composer.composing) return;
      event.preventDefault();
      event.stopPropagation();
      playback.hideReply();
    });
  }

  setOpen(open) {
    const opening = open === true;
    const { dom, doc } = this._env;
    const { layout, playback } = this._parts;
    layout.cancelLeave();
    if (opening) {
      dom.shell.classList.remove('shell-exit');
      this._exitTimer = cancelTimer(this._env, this._exitTimer);
    } else {
      playback.clearPlayback();
      playback.stopRenders();
      this._cancelEnter();
      const focused = doc.activeElement;
      if (focused && focused !== doc.body) focused.blur?.();
    }
    const ready = this._parts.screens.screen === 'ready';
    const wasOpen = this._isOpen;
    this._isOpen = opening;
    dom.launcher.hidden = opening;
    dom.composer.hidden = !opening;
    // On the ready screen the panel comes up only for a reply.
    if (!opening) dom.panel.hidden = true;
    else if (!ready && !layout.held) dom.panel.hidden = false;
    if (dom.panel.hidden) dom.panel.style.animation = '';
    if (opening && ready) dom.input.focus();
    doc.body.classList.toggle('chat-open', opening);
    if (opening && !wasOpen) this.playEnter();
    layout.updateLayoutMode();
    this._onOpen(opening);
    this._parts.composer.notify();
  }

  playEnter() {
    if (!this._isOpen || this._env.reducedMotion()) return;
    const { dom, setTimeout } = this._env;
    restartClass(dom.shell, 'shell-enter');
    this._enterTimer = cancelTimer(this._env, this._enterTimer);
    this._enterTimer = setTimeout(() => {
      this._enterTimer = null;
      dom.shell.classList.remove('shell-enter');
    }, ENTER_MS);
  }

  close() {
    if (this._exitTimer) return;
    const { dom, setTimeout, invokeQuietly } = this._env;
    if (this._isOpen && !this._env.reducedMotion()) {
      this._cancelEnter();
      this._parts.layout.cancelLeave();
      dom.shell.classList.add('shell-exit');
      this._exitTimer = setTimeout(() => {
        this._exitTimer = null;
        dom.shell.classList.remove('shell-exit');
        this.setOpen(false);
        invokeQuietly(COMMANDS.HIDE_CHAT);
      }, EXIT_MS);
      return;
    }
    this.setOpen(false);
    invokeQuietly(COMMANDS.HIDE_CHAT);
  }

  _cancelEnter() {
    this._enterTimer = cancelTimer(this._env, this._enterTimer);
    this._env.dom.shell.classList.remove('shell-enter');
  }
}

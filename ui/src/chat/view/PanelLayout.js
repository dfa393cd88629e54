// The panel's layout: show and hide animations, the height lock and its animation, the published layout state.
import { cancelTimer } from './viewDom.js';

const LEAVE_MS = 150;
const UNLEAVE_MS = 160;
const MORPH_MS = 220;
const MORPH_MIN_PX = 2;
const EASE_OUT = 'cubic-bezier(0.2, 0.8, 0.2, 1)';
const PANEL_HEIGHT = '--chat-panel-height';
const REPLY_IMAGES = '.msk-draw-card img, .msk-attachment img, img.msk-sticker, img.msk-emoji-img';

/**
 * Owns the panel's geometry over time. env: the view's environment (viewEnvironment.js);
 * parts: the view's other parts, read when a layout decision needs their state.
 */
export class PanelLayout {
  constructor(env, parts) {
    this._env = env;
    this._parts = parts;
    this._leaveTimer = null;
    this._morph = null;
    this._panelHeight = 0;
    this._panelObserver = null;
    this._innerWidth = 0;
    this._hold = null;
  }

  /** The panel is held back while a kept connection is restored (holdPanel). */
  get held() {
    return this._hold !== null;
  }

  get leaveTimer() {
    return this._leaveTimer;
  }

  wire() {
    const { win, dom } = this._env;
    if (typeof win.ResizeObserver === 'function') {
      this._panelObserver = new win.ResizeObserver((entries) => this._onPanelResize(entries.at(-1)));
      this._observePanel();
    }
    this._innerWidth = win.innerWidth;
    win.addEventListener('resize', () => {
      if (win.innerWidth === this._innerWidth) return;
      this._innerWidth = win.innerWidth;
      if (!this._typing()) this.reportLayout();
    });
    // Load events do not bubble; the capture phase still sees them.
    dom.content.addEventListener(
      'load',
      (event) => {
        const image = event.target;
        if (!image?.matches?.(REPLY_IMAGES) || image.closest('[hidden]')) return;
        if (this._parts.screens.screen === 'ready' && this._parts.playback.replyActive && !this._typing()) this.reportLayout();
      },
      true,
    );
  }

  /**
   * Keeps the panel hidden for `ms`, so that a quick restore of the kept connection shows her chat
   * and nothing before it. A loading note shown meanwhile comes up only when the time is over;
   * anything else (a failure, the session list) ends the hold and shows at once.
   */
  holdPanel(ms) {
    const { dom, setTimeout } = this._env;
    this._endHold(false);
    dom.panel.hidden = true;
    dom.panel.style.animation = '';
    this._hold = { wanted: false, timer: setTimeout(() => this._endHold(true), ms) };
    this.updateLayoutMode();
  }

  /** loading: what the panel would show is only a note that something is on its way. */
  showPanel({ loading = false } = {}) {
    if (this._hold) {
      if (loading) {
        this._hold.wanted = true;
        return;
      }
      this._endHold(false);
    }
    const { panel } = this._env.dom;
    if (panel.hidden) panel.style.animation = '';
    this.cancelLeave();
    panel.hidden = !this._parts.shell.isOpen;
    this._parts.playback.updateHint();
    this.updateLayoutMode();
  }

  hidePanelAnimated() {
    this._endHold(false);
    const { dom, setTimeout } = this._env;
    const { panel } = dom;
    if (panel.hidden || panel.classList.contains('leaving')) return;
    if (this._env.reducedMotion()) {
      panel.hidden = true;
      this.unlockPanel();
      this.updateLayoutMode();
      return;
    }
    this._stopMorph();
    panel.style.animation = '';
    panel.classList.add('leaving');
    this._leaveTimer = cancelTimer(this._env, this._leaveTimer);
    this._leaveTimer = setTimeout(() => {
      this._leaveTimer = null;
      panel.classList.remove('leaving');
      panel.hidden = true;
      if (!this._parts.playback.replyActive) this.unlockPanel();
      this.updateLayoutMode();
    }, LEAVE_MS);
  }

  _endHold(showWanted) {
    const hold = this._hold;
    if (!hold) return;
    this._hold = null;
    this._env.clearTimeout(hold.timer);
    if (!showWanted || !hold.wanted) return;
    this.showPanel();
    this.animateContent('fade');
  }

  /** Stops a leave half-way and brings the panel back from wherever the leave had taken it. */
  cancelLeave() {
    const { panel } = this._env.dom;
    this._leaveTimer = cancelTimer(this._env, this._leaveTimer);
    if (!panel.classList.contains('leaving')) return;
    const style = this._env.win.getComputedStyle(panel);
    const from = { opacity: style.opacity, transform: style.transform || 'none' };
    panel.style.animation = 'none';
    panel.classList.remove('leaving');
    panel.animate?.([from, { opacity: 1, transform: 'none' }], { duration: UNLEAVE_MS, easing: EASE_OUT });
  }

  animateContent(kind) {
    const { content } = this._env.dom;
    content.classList.remove('fade-in', 'stagger-in');
    void content.offsetWidth;
    content.classList.add(kind === 'fade' ? 'fade-in' : 'stagger-in');
  }

  updateLayoutMode() {
    const { dom, doc, controller } = this._env;
    const { isOpen } = this._parts.shell;
    const { screen } = this._parts.screens;
    const panelShown = isOpen && !dom.panel.hidden;
    dom.shell.classList.toggle('with-panel', panelShown);
    dom.shell.classList.toggle('composer-only', isOpen && !dom.composer.hidden && dom.panel.hidden);
    let mode = 'composer';
    if (!isOpen) mode = 'closed';
    else if (panelShown) mode = screen === 'ready' ? 'reply' : 'setup';
    doc.body.dataset.chatLayout = mode;
    dom.send.disabled = !(screen === 'ready' && controller.busy !== true);
    this.reportLayout();
  }

  reportLayout() {
    const { dom, doc } = this._env;
    const { composer } = dom;
    // Layout sizes, not on-screen ones: the shell is scaled by the chat zoom.
    const height = composer.hidden ? 0 : composer.offsetHeight;
    doc.body.style.setProperty('--chat-composer-height', `${height}px`);
    const { playing, replyActive } = this._parts.playback;
    if (playing && replyActive && !this._typing()) this.lockPanel();
  }

  /** Locks the panel to the natural height of what it shows now, so typing does not grow it line by line. */
  lockPanel() {
    const { panel, root } = this._env.dom;
    if (panel.hidden) return 0;
    this._stopMorph();
    const previous = panel.style.getPropertyValue(PANEL_HEIGHT) ? this._borderHeight(panel) : 0;
    root.classList.add('layout-measuring');
    let height = Math.ceil(this._borderHeight(panel));
    const max = Math.floor(this._maxPanelHeight());
    root.classList.remove('layout-measuring');
    if (Number.isFinite(max) && max > 0) height = Math.min(height, max);
    if (height > 0) {
      panel.style.setProperty(PANEL_HEIGHT, `${height}px`);
      this._panelHeight = height;
      this._morphHeight(previous, height);
    } else {
      this.unlockPanel();
    }
    return height;
  }

  unlockPanel() {
    this._env.dom.panel.style.removeProperty(PANEL_HEIGHT);
  }

  _typing() {
    return this._parts.playback.typewriter?.typing === true;
  }

  /**
   * The panel's maximum height in pixels. A max-height built with calc() and a
   * percentage is reported unresolved, so the panel is then stretched for a moment
   * and measured where the maximum stops it.
   */
  _maxPanelHeight() {
    const { panel } = this._env.dom;
    const text = this._env.win.getComputedStyle(panel).maxHeight;
    if (/^[\d.]+px$/.test(text)) return Number.parseFloat(text);
    if (!text || text === 'none') return Number.NaN;
    const inline = panel.style.getPropertyValue('height');
    const priority = panel.style.getPropertyPriority('height');
    panel.style.setProperty('height', '100000px', 'important');
    const max = this._borderHeight(panel);
    if (inline) panel.style.setProperty('height', inline, priority);
    else panel.style.removeProperty('height');
    return max;
  }

  /** The element's border-box height in layout pixels (transforms left out). */
  _borderHeight(node) {
    const value = Number.parseFloat(this._env.win.getComputedStyle(node).height);
    return Number.isFinite(value) ? value : node.offsetHeight;
  }

  _onPanelResize(entry) {
    if (!entry) return;
    if (this._env.dom.panel.hidden) {
      this._panelHeight = 0;
      return;
    }
    if (this._morph) return;
    const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.contentRect?.height ?? 0;
    const previous = this._panelHeight;
    this._panelHeight = height;
    this._morphHeight(previous, height);
  }

  _morphHeight(from, to) {
    const { panel } = this._env.dom;
    if (!from || Math.abs(to - from) < MORPH_MIN_PX || panel.classList.contains('leaving')) return;
    if (typeof panel.animate !== 'function' || this._env.reducedMotion()) return;
    const morph = panel.animate([{ height: `${from}px` }, { height: `${to}px` }], { duration: MORPH_MS, easing: EASE_OUT });
    const timeline = this._env.doc.timeline;
    if (timeline && timeline.currentTime != null) morph.startTime = timeline.currentTime;
    this._morph = morph;
    // The morph changes the panel's size, often from inside the panel's own resize
    // notification; observed meanwhile, that change would be left undelivered and reported as a
    // resize-observer loop. Size changes during a morph are ignored anyway.
    this._panelObserver?.unobserve(panel);
    morph.onfinish = () => {
      if (this._morph !== morph) return;
      this._morph = null;
      this._observePanel();
    };
  }

  _observePanel() {
    this._panelObserver?.observe(this._env.dom.panel, { box: 'border-box' });
  }

  _stopMorph() {
    if (!this._morph) return;
    this._panelHeight = this._borderHeight(this._env.dom.panel);
    this._morph.cancel();
    this._morph = null;
    this._observePanel();
  }
}

// The panel's layout: show and hide animations, the height lock and its animation, the published layout state.
const LEAVE_MS = 150;
const UNLEAVE_MS = 160;
const MORPH_MS = 220;
const MORPH_MIN_PX = 2;
const EASE_OUT = 'cubic-bezier(0.2, 0.8, 0.2, 1)';
const PANEL_HEIGHT = '--chat-panel-height';
const REPLY_IMAGES = '.msk-draw-card img, .msk-attachment img, img.msk-sticker, img.msk-emoji-img';

export const layoutMethods = {
  wireLayout() {
    const { win, dom } = this;
    if (typeof win.ResizeObserver === 'function') {
      this.panelObserver = new win.ResizeObserver((entries) => this.onPanelResize(entries.at(-1)));
      this.observePanel();
    }
    this.innerWidth = win.innerWidth;
    win.addEventListener('resize', () => {
      if (win.innerWidth === this.innerWidth) return;
      this.innerWidth = win.innerWidth;
      if (!this.typewriter?.typing) this.reportLayout();
    });
    // Load events do not bubble; the capture phase still sees them.
    dom.content.addEventListener(
      'load',
      (event) => {
        const image = event.target;
        if (!image?.matches?.(REPLY_IMAGES) || image.closest('[hidden]')) return;
        if (this.screen === 'ready' && this.replyActive && !this.typewriter?.typing) this.reportLayout();
      },
      true,
    );
  },

  showPanel() {
    const { panel } = this.dom;
    if (panel.hidden) panel.style.animation = '';
    this.cancelLeave();
    panel.hidden = !this.isOpen;
    this.updateHint();
    this.updateLayoutMode();
  },

  hidePanelAnimated() {
    const { panel } = this.dom;
    if (panel.hidden || panel.classList.contains('leaving')) return;
    if (this.reducedMotion()) {
      panel.hidden = true;
      this.unlockPanel();
      this.updateLayoutMode();
      return;
    }
    this.stopMorph();
    panel.style.animation = '';
    panel.classList.add('leaving');
    this.clearTimer('leaveTimer');
    this.leaveTimer = this.setTimeout(() => {
      this.leaveTimer = null;
      panel.classList.remove('leaving');
      panel.hidden = true;
      if (!this.replyActive) this.unlockPanel();
      this.updateLayoutMode();
    }, LEAVE_MS);
  },

  /** Stops a leave half-way and brings the panel back from wherever the leave had taken it. */
  cancelLeave() {
    const { panel } = this.dom;
    this.clearTimer('leaveTimer');
    if (!panel.classList.contains('leaving')) return;
    const style = this.win.getComputedStyle(panel);
    const from = { opacity: style.opacity, transform: style.transform || 'none' };
    panel.style.animation = 'none';
    panel.classList.remove('leaving');
    panel.animate?.([from, { opacity: 1, transform: 'none' }], { duration: UNLEAVE_MS, easing: EASE_OUT });
  },

  animateContent(kind) {
    const { content } = this.dom;
    content.classList.remove('fade-in', 'stagger-in');
    void content.offsetWidth;
    content.classList.add(kind === 'fade' ? 'fade-in' : 'stagger-in');
  },

  updateLayoutMode() {
    const { dom } = this;
    const panelShown = this.isOpen && !dom.panel.hidden;
    dom.shell.classList.toggle('with-panel', panelShown);
    dom.shell.classList.toggle('composer-only', this.isOpen && !dom.composer.hidden && dom.panel.hidden);
    let mode = 'composer';
    if (!this.isOpen) mode = 'closed';
    else if (panelShown) mode = this.screen === 'ready' ? 'reply' : 'setup';
    this.doc.body.dataset.chatLayout = mode;
    dom.send.disabled = !(this.screen === 'ready' && this.controller.busy !== true);
    this.reportLayout();
  },

  reportLayout() {
    const { composer } = this.dom;
    // Layout sizes, not on-screen ones: the shell is scaled by the chat zoom.
    const height = composer.hidden ? 0 : composer.offsetHeight;
    this.doc.body.style.setProperty('--chat-composer-height', `${height}px`);
    if (this.playing && this.replyActive && !this.typewriter?.typing) this.lockPanel();
  },

  /** Locks the panel to the natural height of what it shows now, so typing does not grow it line by line. */
  lockPanel() {
    const { panel, root } = this.dom;
    if (panel.hidden) return 0;
    this.stopMorph();
    const previous = panel.style.getPropertyValue(PANEL_HEIGHT) ? this.borderHeight(panel) : 0;
    root.classList.add('layout-measuring');
    let height = Math.ceil(this.borderHeight(panel));
    const max = Math.floor(this.maxPanelHeight());
    root.classList.remove('layout-measuring');
    if (Number.isFinite(max) && max > 0) height = Math.min(height, max);
    if (height > 0) {
      panel.style.setProperty(PANEL_HEIGHT, `${height}px`);
      this.panelHeight = height;
      this.morphHeight(previous, height);
    } else {
      this.unlockPanel();
    }
    return height;
  },

  /**
   * The panel's maximum height in pixels. A max-height built with calc() and a
   * percentage is reported unresolved, so the panel is then stretched for a moment
   * and measured where the maximum stops it.
   */
  maxPanelHeight() {
    const { panel } = this.dom;
    const text = this.win.getComputedStyle(panel).maxHeight;
    if (/^[\d.]+px$/.test(text)) return Number.parseFloat(text);
    if (!text || text === 'none') return Number.NaN;
    const inline = panel.style.getPropertyValue('height');
    const priority = panel.style.getPropertyPriority('height');
    panel.style.setProperty('height', '100000px', 'important');
    const max = this.borderHeight(panel);
    if (inline) panel.style.setProperty('height', inline, priority);
    else panel.style.removeProperty('height');
    return max;
  },

  unlockPanel() {
    this.dom.panel.style.removeProperty(PANEL_HEIGHT);
  },

  /** The element's border-box height in layout pixels (transforms left out). */
  borderHeight(node) {
    const value = Number.parseFloat(this.win.getComputedStyle(node).height);
    return Number.isFinite(value) ? value : node.offsetHeight;
  },

  onPanelResize(entry) {
    if (!entry) return;
    if (this.dom.panel.hidden) {
      this.panelHeight = 0;
      return;
    }
    if (this.morph) return;
    const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.contentRect?.height ?? 0;
    const previous = this.panelHeight;
    this.panelHeight = height;
    this.morphHeight(previous, height);
  },

  morphHeight(from, to) {
    const { panel } = this.dom;
    if (!from || Math.abs(to - from) < MORPH_MIN_PX || panel.classList.contains('leaving')) return;
    if (typeof panel.animate !== 'function' || this.reducedMotion()) return;
    const morph = panel.animate([{ height: `${from}px` }, { height: `${to}px` }], { duration: MORPH_MS, easing: EASE_OUT });
    const timeline = this.doc.timeline;
    if (timeline && timeline.currentTime != null) morph.startTime = timeline.currentTime;
    this.morph = morph;
    // The morph changes the panel's size, often from inside the panel's own resize
    // notification; observed meanwhile, that change would be left undelivered and reported as a
    // resize-observer loop. Size changes during a morph are ignored anyway.
    this.panelObserver?.unobserve(panel);
    morph.onfinish = () => {
      if (this.morph !== morph) return;
      this.morph = null;
      this.observePanel();
    };
  },

  observePanel() {
    this.panelObserver?.observe(this.dom.panel, { box: 'border-box' });
  },

  stopMorph() {
    if (!this.morph) return;
    this.panelHeight = this.borderHeight(this.dom.panel);
    this.morph.cancel();
    this.morph = null;
    this.observePanel();
  },
};

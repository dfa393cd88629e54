// The speech bubble above the character: shows a paged line one page after another, each for a time
// that grows with its length, then fades out. It never takes pointer input (see bubble.css).
import { prefersReducedMotion } from '../../platform/reducedMotion.js';
import { pageClearTimeout, pageSetTimeout } from '../../platform/timers.js';

const PAGE_BASE_MS = 600;
const PAGE_PER_UNIT_MS = 90;
const LINGER_MS = 600;
const LINGER_JITTER_MS = 600;
const CLOSE_MS = 150;

// One UTF-16 code unit per Chinese character.
const pageDisplayMs = (text) => PAGE_BASE_MS + PAGE_PER_UNIT_MS * text.length;

const px = (v) => `${v}px`;
const pageText = (page) => String(page?.text ?? '');

function createBubbleElement(doc) {
  const el = doc.createElement('div');
  el.id = 'dialogue-bubble';
  (doc.getElementById('stage') ?? doc.body).appendChild(el);
  return el;
}

export class DialogueBubble {
  constructor({
    element,
    document: doc = globalThis.document,
    window: win = globalThis,
    now = () => performance.now(),
    random = Math.random,
    setTimeout: setTimer = pageSetTimeout,
    clearTimeout: clearTimer = pageClearTimeout,
  } = {}) {
    this._el = element ?? createBubbleElement(doc);
    this._el.style.display = 'none';
    this._win = win;
    this._now = now;
    this._random = random;
    this._setTimeout = setTimer;
    this._clearTimeout = clearTimer;
    this._token = 0;
    this._active = false;
    this._hideTimer = null;
    this._pageWait = null;
  }

  get el() {
    return this._el;
  }

  get isActive() {
    return this._active;
  }

  // Resolves when the line has been shown and hidden, or as soon as a newer play or a cancel takes over.
  async play(line) {
    const pages = line?.pages;
    if (!Array.isArray(pages) || pages.length === 0) return;
    const token = this._supersede();
    this._active = true;
    // Every wait is measured from the start so the page schedule does not drift.
    const start = this._now();
    let elapsed = 0;
    try {
      for (const page of pages) {
        if (elapsed > 0 && !(await this._waitUntil(start + elapsed, token))) return;
        const text = pageText(page);
        this._showPage(text);
        elapsed += pageDisplayMs(text);
      }
      const linger = LINGER_MS + this._random() * LINGER_JITTER_MS;
      if (!(await this._waitUntil(start + elapsed + linger, token))) return;
      this._hide(false);
    } finally {
      if (token === this._token) this._active = false;
    }
  }

  cancel() {
    this._supersede();
    this._active = false;
    this._hide(true);
  }

  // A new token stops the running play at its pending wait, which resolves at once.
  _supersede() {
    this._token += 1;
    const wait = this._pageWait;
    if (wait) {
      this._pageWait = null;
      this._clearTimeout(wait.timer);
      wait.resolve(false);
    }
    return this._token;
  }

  _waitUntil(at, token) {
    return new Promise((resolve) => {
      const timer = this._setTimeout(
        () => {
          this._pageWait = null;
          resolve(token === this._token);
        },
        Math.max(0, at - this._now()),
      );
      this._pageWait = { timer, resolve };
    });
  }

  _showPage(text) {
    this._clearHideTimer();
    const el = this._el;
    if (el.style.display !== 'none' && !el.classList.contains('closing')) {
      el.textContent = text;
      el.classList.remove('turn');
      void el.offsetWidth; // restarts the page-turn animation
      el.classList.add('turn');
      return;
    }
    el.classList.remove('closing', 'turn');
    el.textContent = text;
    el.style.display = 'none';
    void el.offsetWidth; // replays the entry animation
    el.style.display = 'block';
  }

  _hide(immediate) {
    this._clearHideTimer();
    const el = this._el;
    if (immediate || prefersReducedMotion(this._win) || el.style.display === 'none') {
      el.classList.remove('closing');
      el.style.display = 'none';
      return;
    }
    el.classList.add('closing');
    this._hideTimer = this._setTimeout(() => {
      this._hideTimer = null;
      el.classList.remove('closing');
      el.style.display = 'none';
    }, CLOSE_MS);
  }

  _clearHideTimer() {
    if (this._hideTimer === null) return;
    this._clearTimeout(this._hideTimer);
    this._hideTimer = null;
  }
}

// Font size for the character's shown size factor (1 at scale 1).
export function bubbleFontSize(sizeFactor) {
  const f = Number.isFinite(sizeFactor) ? sizeFactor : 1;
  const raw = 20 * Math.max(0.05, f) ** 0.6;
  return Math.round(Math.min(30, Math.max(11, raw)) * 2) / 2;
}

const measureElement = (el) => el.getBoundingClientRect();

// A long line wraps at this many ems of the base font, and at most at this share of the viewport.
const WRAP_EM = 12.5;
const VIEWPORT_SHARE = 0.94;
// bubble.css: line height, padding above and below (ems), the border above and below (px).
const LINE_EM = 1.6;
const PADDING_EM = 0.95;
const BORDER_PX = 2;

// What a bubble of `lines` wrapped lines needs at a base font: the viewport width at which it
// wraps at its full width, its own width there, and its height.
export function bubbleBox(font, lines = 2) {
  return { viewportWidth: (WRAP_EM * font) / VIEWPORT_SHARE, width: WRAP_EM * font, height: (lines * LINE_EM + PADDING_EM) * font + BORDER_PX };
}

// Sizes the bubble's font and width for its text: short lines stay on one line, a line a little too
// long shrinks its font, a long one wraps; a bubble too tall for the viewport shrinks once more.
export function fitBubble(el, { viewportWidth, viewportHeight, baseFont = 20, minFont, maxWidth, measure = measureElement } = {}) {
  const s = baseFont;
  const c = Math.min(s, minFont ?? Math.max(11, 0.8 * s));
  const V = Math.max(1, Number(viewportWidth) || 0);
  const U = Math.max(4 * s, Math.min(VIEWPORT_SHARE * V, maxWidth ?? WRAP_EM * s));
  const M = Math.min(VIEWPORT_SHARE * V, 18.7 * s);
  const st = el.style;
  for (const prop of ['transform', 'transform-origin', 'margin', 'left', 'right']) st.removeProperty(prop);
  st.fontSize = px(s);
  st.maxWidth = 'none';
  st.width = 'max-content';
  const natural = Math.max(1, measure(el).width);

  if (natural > U && natural <= M) {
    st.maxWidth = px(Math.round(M));
    const box = measure(el);
    return { width: box.width, height: box.height, font: s, wrapped: false };
  }

  let font = s;
  let wrapped = false;
  if (natural > U) {
    const shrunk = natural <= 1.35 * U ? Math.floor(((U - 2) / natural) * s * 2) / 2 : -Infinity;
    if (shrunk >= c) font = shrunk;
    else wrapped = true;
  }
  const wrapAt = () => {
    st.width = px(Math.round(U));
    st.maxWidth = 'none';
  };
  if (font !== s) st.fontSize = px(font);
  if (wrapped) wrapAt();
  else st.maxWidth = px(Math.round(U));

  let box = measure(el);
  while (!wrapped && box.width > U && font > c) {
    font = Math.max(c, font - 0.5);
    st.fontSize = px(font);
    box = measure(el);
    if (font === c) {
      if (box.width > U) {
        wrapped = true;
        wrapAt();
        box = measure(el);
      }
      break;
    }
  }

  const { width } = box;
  let { height } = box;
  if (viewportHeight > 0 && height > 0.62 * viewportHeight && font > c) {
    font = Math.max(c, Math.floor(((font * 0.62 * viewportHeight) / height) * 2) / 2);
    st.fontSize = px(font);
    height = measure(el).height;
  }
  return { width, height, font, wrapped };
}

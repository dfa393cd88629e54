// Tells the shell where the character stands in the pet window, so the chat window anchors to
// her, and how wide the chat should lay out for her size.
import { COMMANDS } from '../../platform/bridgeNames.js';
import { WINDOW_MARGIN_RATIO, characterBand, stageOnFeet, stageRect, wholeRect } from './geometry.js';

/**
 * Collaborators: the page's window, epochNow the wall clock, console, invoke(cmd, args) the
 * native commands, metrics where the window is (PetWindowMetrics), scale the stage's scales
 * (PetStageScale), layout the stage's layout (PetStageLayout), surface (PetSurface: canvas and
 * stageElement, null until mounted).
 */
export class PetChatAnchor {
  constructor({ window: win, epochNow, console: log, invoke, metrics, scale, layout, surface }) {
    this._win = win;
    this._epochNow = epochNow;
    this._console = log ?? globalThis.console;
    this._invoke = invoke;
    this._metrics = metrics;
    this._scale = scale;
    this._layout = layout;
    this._surface = surface;
    this._revision = 0;
    this._layoutWidth = 0;
  }

  _send(cmd, args, onError) {
    Promise.resolve()
      .then(() => this._invoke(cmd, args))
      .catch((error) => onError?.(error));
  }

  // cssSize: the window's CSS size when the page has not caught up with it.
  syncChatAnchor(cssSize) {
    if (!this._metrics.synced) return;
    const { width: W, height: H } = cssSize ?? { width: this._win.innerWidth, height: this._win.innerHeight };
    if (!(W > 0) || !(H > 0)) return;
    const scale = this._scale;
    let rect;
    if (scale.capacityReady && scale.modelReady) {
      rect = cssSize ? stageOnFeet(scale.fittedScale(), stageRect(scale.windowScale, W, H, 1, scale.frame()), 1, scale.frame()) : this._layout.shownStageRect();
    } else if (cssSize) {
      rect = wholeRect(W, H);
    } else {
      const canvas = this._surface.canvas;
      if (!canvas) return;
      const box = canvas.getBoundingClientRect();
      rect = { left: box.left, top: box.top, width: box.width, height: box.height };
    }
    rect = characterBand(rect, scale.frame());
    const revision = Math.max(this._revision + 1, Math.round(this._epochNow() * 1000));
    this._revision = revision;
    this._send(COMMANDS.SYNC_CHAT_ANCHOR, { x: rect.left / W, y: rect.top / H, w: rect.width / W, h: rect.height / H, revision }, (error) =>
      this._console.warn('Failed to synchronize local chat anchor', error),
    );
  }

  reportChatLayout() {
    if (!this._metrics.synced || !this._scale.modelReady) return;
    const width = this._scale.capacityReady ? this._layout.shownStageRect().width : (this._surface.stageElement?.getBoundingClientRect().width ?? 0);
    if (!(width > 0)) return;
    const w = Math.round(width * WINDOW_MARGIN_RATIO);
    if (w === this._layoutWidth) return;
    this._layoutWidth = w;
    this._send(COMMANDS.SET_CHAT_LAYOUT, { width: w });
  }
}

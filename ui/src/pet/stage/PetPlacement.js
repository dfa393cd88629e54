// Per-frame placement of the speech bubble above the head and of the chat launcher at the feet.
import { BASE_HEIGHT, RENDER_MARGIN_RATIO } from './geometry.js';

const EDGE_GAP_PX = 4;
// Between the bubble's bottom and the head, in ems of the bubble's font.
const HEAD_GAP_EM = 0.3;
export const LAUNCHER_GAP_PX = 6;
const LAUNCHER_COMPACT_WIDTH = 76;

// The room a bubble needs above the head in the window: box is what the bubble needs at its font
// (bubbleBox), with the gap to the head and the window's edges around it.
export function bubbleRoom(box, font) {
  return { width: Math.max(box.viewportWidth, box.width + 2 * EDGE_GAP_PX), height: box.height + HEAD_GAP_EM * font + EDGE_GAP_PX };
}

/**
 * Collaborators: surface (PetSurface: canvas); character (PetCharacter: readyModel, bubble);
 * renderer (viewportTransform() and dpr of the drawn model); chat (PetChatWindow: element, the
 * launcher once started); shownStageRect() the stage rectangle as drawn (CSS px) once the window
 * has its full size, else null; and the bubble's bubbleFontSize(sizeFactor) and fitBubble(el, options).
 */
export class PetPlacement {
  constructor({ window: win, surface, character, renderer, chat, shownStageRect, bubbleFontSize, fitBubble }) {
    this._win = win;
    this._surface = surface;
    this._character = character;
    this._renderer = renderer;
    this._chat = chat;
    this._shownStageRect = shownStageRect;
    this._bubbleFontSize = bubbleFontSize;
    this._fitBubble = fitBubble;
    this._bubbleFitKey = null;
    this._bubbleFitW = 0;
    this._bubbleFitH = 0;
    this._launcherBottomCss = null;
    this._launcherLeftCss = null;
    this._launcherScaleK = null;
  }

  // The character's on-screen height relative to its height at scale 1.
  _shownSizeFactor() {
    const model = this._character.readyModel;
    if (!model) return 1;
    return this._renderer.viewportTransform().scale / this._renderer.dpr / (BASE_HEIGHT / RENDER_MARGIN_RATIO / model.boundsH);
  }

  placeBubble() {
    const bubble = this._character.bubble;
    if (!bubble?.isActive) return;
    const bounds = this._character.readyModel?.getDynamicBounds();
    if (!bounds) return;
    const { scale, originY } = this._renderer.viewportTransform();
    const headTop = (originY - bounds.maxY * scale) / this._renderer.dpr;
    const font = this._bubbleFontSize(this._shownSizeFactor());
    const el = bubble.el;
    const vw = this._win.innerWidth;
    const vh = this._win.innerHeight;
    const canvas = this._surface.canvas.getBoundingClientRect();
    const key = `${el.textContent}|${font}|${Math.round(vw)}x${Math.round(vh)}|${Math.round(canvas.left)}`;
    if (key !== this._bubbleFitKey) {
      const fit = this._fitBubble(el, { viewportWidth: vw, viewportHeight: vh, baseFont: font });
      this._bubbleFitKey = key;
      this._bubbleFitW = fit.width;
      this._bubbleFitH = fit.height;
    }
    // Stage coordinates: the bubble stays 4 px inside the window, its tail on the stage's centre line.
    const centre = canvas.width / 2;
    const lowest = EDGE_GAP_PX - canvas.left;
    const highest = vw - canvas.left - this._bubbleFitW - EDGE_GAP_PX;
    const left = Math.min(Math.max(centre - this._bubbleFitW / 2, lowest), Math.max(lowest, highest));
    const top = Math.max(EDGE_GAP_PX - canvas.top, headTop - this._bubbleFitH - font * HEAD_GAP_EM);
    el.style.margin = '0';
    el.style.right = 'auto';
    el.style.left = `${Math.round(left)}px`;
    el.style.setProperty('--tail-x', `${Math.round(centre - left)}px`);
    el.style.top = `${Math.round(top)}px`;
  }

  placeLauncher() {
    const el = this._chat.element;
    if (!el || el.hidden) return;
    const model = this._character.readyModel;
    const bounds = model?.getStaticBounds();
    if (!bounds) return;
    const rect = this._shownStageRect() ?? this._surface.canvas.getBoundingClientRect();
    if (!rect.height) return;
    const k = rect.height / RENDER_MARGIN_RATIO / model.boundsH;
    const footY = rect.top + rect.height / 2 - bounds.minY * k;
    const bottom = Math.max(EDGE_GAP_PX, Math.round(this._win.innerHeight - footY + LAUNCHER_GAP_PX));
    const left = Math.round(rect.left + rect.width / 2);
    if (bottom !== this._launcherBottomCss || left !== this._launcherLeftCss) {
      this._launcherBottomCss = bottom;
      this._launcherLeftCss = left;
      el.style.bottom = `${bottom}px`;
      el.style.left = `${left}px`;
    }
    const factor = Math.round(Math.min(1.6, Math.max(0.7, rect.height / BASE_HEIGHT)) * 1000) / 1000;
    if (factor !== this._launcherScaleK) {
      this._launcherScaleK = factor;
      el.style.setProperty('--launcher-k', String(factor));
    }
    el.classList.toggle('compact', rect.width / RENDER_MARGIN_RATIO < LAUNCHER_COMPACT_WIDTH * factor);
  }
}

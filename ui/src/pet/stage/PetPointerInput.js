// Pointer input on the pet canvas: presses on the character go to the interaction manager and to dragging.
import { clamp } from '../../platform/clamp.js';

const TAP_SLOP_PX = 5;
const FIRST_DT_S = 0.016;

// The pointer as fractions of the canvas's client rectangle, clamped to it.
function canvasFraction(rect, e) {
  const fx = rect.width > 0 ? (e.clientX - rect.left) / rect.width : 0.5;
  const fy = rect.height > 0 ? (e.clientY - rect.top) / rect.height : 0.5;
  return { x: clamp(fx, 0, 1), y: clamp(fy, 0, 1) };
}

/**
 * Follows the primary pointer on the canvas. A press off the character's pixels only turns the
 * gaze; a right press (or a touch in the head zone) is petting and never drags; a left press the
 * interaction manager leaves alone may become a drag. The canvas is measured once per event, and
 * every part the event reaches works from that rectangle.
 *
 * Collaborators: surface (PetSurface: canvas); character (PetCharacter: interaction the
 * interaction manager, readyModel, coordination told of input, bubble whose line Escape ends; null
 * until built); hitAreas (HitAreas); renderer (PetRenderer: viewportTransform() of the drawn
 * model); mirrored(); hitMask { isOnCharacter(e, rect), publish() }; gaze { lookAt(pointerType,
 * fraction) }; drag the window drag (PetDrag).
 */
export class PetPointerInput {
  constructor({ window: win, now, surface, character, hitAreas, renderer, mirrored, hitMask, gaze, drag }) {
    this._win = win;
    this._now = now;
    this._surface = surface;
    this._character = character;
    this._hitAreas = hitAreas;
    this._renderer = renderer;
    this._mirrored = mirrored;
    this._hitMask = hitMask;
    this._gaze = gaze;
    this._drag = drag;
    this._activePointerId = null;
    this._touchPetting = false;
    this._touchTapCandidate = false;
    this._downScreenX = 0;
    this._downScreenY = 0;
    this._lastMoveEventMs = null;
  }

  wire() {
    const canvas = this._surface.canvas;
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    canvas.addEventListener('pointerdown', (e) => this._onPointerDown(e));
    canvas.addEventListener('pointermove', (e) => this._onPointerMove(e));
    canvas.addEventListener('pointerup', (e) => this._onPointerUp(e));
    canvas.addEventListener('pointercancel', (e) => {
      if (this._activePointerId == null || e.pointerId === this._activePointerId) this.abort();
    });
    canvas.addEventListener('lostpointercapture', (e) => {
      if (this._activePointerId != null && e.pointerId !== this._activePointerId) return;
      if (this._underWay()) this.abort();
    });
    this._win.addEventListener('blur', () => this.abort());
    this._win.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape') return;
      this.abort();
      this._character.bubble?.cancel();
    });
  }

  // A press on the character under way, as the click-through grid reports it.
  isPressing() {
    return this._activePointerId != null || this._character.interaction?.isPetting() === true;
  }

  // The speech coordinator keeps her quiet a while after input.
  _activity() {
    this._character.coordination?.activity();
  }

  _underWay() {
    return this.isPressing() || this._drag.leftDown || this._touchPetting;
  }

  // Only the primary pointer is followed, and while one is active only that one.
  _follows(e) {
    return e.isPrimary && (this._activePointerId == null || e.pointerId === this._activePointerId);
  }

  _onPointerDown(e) {
    if (!e.isPrimary || (e.button !== 0 && e.button !== 2) || this._activePointerId != null) return;
    this._activity();
    const rect = this._surface.canvas.getBoundingClientRect();
    if (!this._hitMask.isOnCharacter(e, rect)) {
      this._gaze.lookAt(e.pointerType, canvasFraction(rect, e));
      return;
    }
    this._drag.stopSnapping();
    this._activePointerId = e.pointerId;
    this._hitMask.publish();
    try {
      this._surface.canvas.setPointerCapture(e.pointerId);
    } catch {
      // Capture is a convenience; moves over the canvas still arrive.
    }
    const touch = e.pointerType === 'touch';
    let petting = e.button === 2;
    if (touch && e.button === 0) {
      const norm = this.hitAreaPoint(e, rect);
      petting = this._hitAreas.isInHeadPetZone(norm.x, norm.y) === true;
    }
    const ctx = this._context(e, rect, petting);
    if (touch && petting) {
      this._touchPetting = true;
      this._touchTapCandidate = true;
    }
    this._downScreenX = e.screenX;
    this._downScreenY = e.screenY;
    this._gaze.lookAt(e.pointerType, canvasFraction(rect, e));
    const interaction = this._character.interaction;
    // A petting press never drags.
    if (petting) {
      interaction.onPointerDown(ctx);
      return;
    }
    this._drag.pressLeft();
    if (!interaction.onPointerDown(ctx)) this._drag.beginCandidate(e.screenX, e.screenY);
  }

  _onPointerMove(e) {
    if (!this._follows(e)) return;
    if (this._touchPetting && this._touchTapCandidate && Math.hypot(e.screenX - this._downScreenX, e.screenY - this._downScreenY) >= TAP_SLOP_PX) {
      this._touchTapCandidate = false;
    }
    const rect = this._surface.canvas.getBoundingClientRect();
    const ctx = this._context(e, rect, (e.buttons & 2) !== 0);
    const taken = this._character.interaction.onPointerMove(ctx);
    this._gaze.lookAt(e.pointerType, canvasFraction(rect, e));
    if (taken) this._drag.follow(e.screenX, e.screenY);
    else this._drag.pointerMove(e.screenX, e.screenY, ctx.dtSeconds);
  }

  _onPointerUp(e) {
    if (!this._follows(e)) return;
    this._activity();
    const interaction = this._character.interaction;
    const petting = e.button === 2 || this._touchPetting;
    const touchTap = this._touchPetting && this._touchTapCandidate && interaction.isHeadPressed();
    const ctx = this._context(e, this._surface.canvas.getBoundingClientRect(), petting);
    const taken = interaction.onPointerUp(ctx);
    this._touchPetting = false;
    if (touchTap) {
      interaction.tapHead(ctx);
    } else if (!petting && e.button === 0) {
      this._drag.leftRelease(ctx, taken);
    }
    this._activePointerId = null;
    this._touchTapCandidate = false;
    this._hitMask.publish();
  }

  // Pointer cancel, lost capture, focus loss, Escape and pausing end whatever is under way.
  abort() {
    this._drag.finish();
    this._activePointerId = null;
    this._touchPetting = false;
    this._touchTapCandidate = false;
    this._character.interaction?.cancel();
    this._activity();
    this._hitMask.publish();
    this._drag.reset();
  }

  _context(e, rect, isSecondary) {
    const now = this._now();
    const dtSeconds = this._lastMoveEventMs == null ? FIRST_DT_S : clamp((now - this._lastMoveEventMs) / 1000, 0.001, 0.2);
    this._lastMoveEventMs = now;
    const norm = this.hitAreaPoint(e, rect);
    const perCss = rect.width > 0 ? this._surface.canvas.width / rect.width : 0;
    return {
      normX: norm.x,
      normY: norm.y,
      pxX: (e.clientX - rect.left) * perCss,
      pxY: (e.clientY - rect.top) * perCss,
      dtSeconds,
      leftPressed: this._drag.leftDown === true,
      isSecondary,
    };
  }

  // The pointer in the hit areas' reference coordinates of the drawn model; rect: the canvas's
  // client rectangle.
  hitAreaPoint(e, rect) {
    const model = this._character.readyModel;
    if (!model || !(rect.width > 0 && rect.height > 0)) return canvasFraction(rect, e);
    const canvas = this._surface.canvas;
    const pixelX = ((e.clientX - rect.left) * canvas.width) / rect.width;
    const pixelY = ((e.clientY - rect.top) * canvas.height) / rect.height;
    const { scale, originX, originY } = this._renderer.viewportTransform();
    // Mirrored, her origin stands as far from the canvas's right edge as it would from its left.
    const drawnOriginX = this._mirrored() ? canvas.width - originX : originX;
    const pixelsPerUnit = scale * (this._hitAreas.referenceRenderMargin ?? 1);
    return {
      x: 0.5 + (pixelX - drawnOriginX) / (pixelsPerUnit * model.boundsW),
      y: 0.5 + (pixelY - originY) / (pixelsPerUnit * model.boundsH),
    };
  }
}

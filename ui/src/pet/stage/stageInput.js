// Pointer input on the pet canvas: presses on the character go to the interaction manager and to dragging.
const TAP_SLOP_PX = 5;
const FIRST_DT_S = 0.016;
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export function initInputState(stage) {
  stage._activePointerId = null;
  stage._touchPetting = false;
  stage._touchTapCandidate = false;
  stage._lastMoveEventMs = null;
  stage._globalMouse = null;
}

export const inputMethods = {
  _wirePointerEvents() {
    const canvas = this._canvas;
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    canvas.addEventListener('pointerdown', (e) => this._onPointerDown(e));
    canvas.addEventListener('pointermove', (e) => this._onPointerMove(e));
    canvas.addEventListener('pointerup', (e) => this._onPointerUp(e));
    canvas.addEventListener('pointercancel', (e) => {
      if (this._activePointerId == null || e.pointerId === this._activePointerId) this._abortPointerInteraction();
    });
    canvas.addEventListener('lostpointercapture', (e) => {
      if (this._activePointerId != null && e.pointerId !== this._activePointerId) return;
      if (this._pointerInteractionUnderWay()) this._abortPointerInteraction();
    });
    this._win.addEventListener('blur', () => this._abortPointerInteraction());
    this._win.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape') return;
      this._abortPointerInteraction();
      this._bubble?.cancel();
    });
  },

  // A press on the character under way, as the click-through grid reports it.
  _isPointerInteracting() {
    const state = this.interaction?.petting?.state;
    return this._activePointerId != null || state === 'pressed' || state === 'petting';
  },

  _pointerInteractionUnderWay() {
    const state = this.interaction?.petting?.state;
    return this._activePointerId != null || this._leftDown || this._touchPetting || state === 'pressed' || state === 'petting';
  },

  // Only the primary pointer is followed, and while one is active only that one.
  _followsPointer(e) {
    return e.isPrimary && (this._activePointerId == null || e.pointerId === this._activePointerId);
  },

  _onPointerDown(e) {
    if (!e.isPrimary || (e.button !== 0 && e.button !== 2) || this._activePointerId != null) return;
    this._coordination?.activity();
    if (!this._hitMask.isOnCharacter(e)) {
      this._updatePointerLook(e);
      return;
    }
    this._stopSnapping();
    this._activePointerId = e.pointerId;
    this._hitMask.publish();
    try {
      this._canvas.setPointerCapture(e.pointerId);
    } catch {
      // Capture is a convenience; moves over the canvas still arrive.
    }
    const touch = e.pointerType === 'touch';
    let petting = e.button === 2;
    if (touch && e.button === 0) {
      const norm = this._hitEventNorm(e);
      petting = this._hitAreas?.isInHeadPetZone(norm.x, norm.y) === true;
    }
    const ctx = this._ctx(e, petting);
    if (touch && petting) {
      this._touchPetting = true;
      this._touchTapCandidate = true;
    }
    this._downScreenX = e.screenX;
    this._downScreenY = e.screenY;
    this._updatePointerLook(e);
    // A petting press never drags.
    if (petting) {
      this.interaction.onPointerDown(ctx);
      return;
    }
    this._leftDown = true;
    if (!this.interaction.onPointerDown(ctx)) this._beginDragCandidate(e.screenX, e.screenY);
  },

  _onPointerMove(e) {
    if (!this._followsPointer(e)) return;
    if (this._touchPetting && this._touchTapCandidate && Math.hypot(e.screenX - this._downScreenX, e.screenY - this._downScreenY) >= TAP_SLOP_PX) {
      this._touchTapCandidate = false;
    }
    const ctx = this._ctx(e, (e.buttons & 2) !== 0);
    const taken = this.interaction.onPointerMove(ctx);
    this._updatePointerLook(e);
    if (taken) {
      this._lastScreenX = e.screenX;
      this._lastScreenY = e.screenY;
    } else {
      this._dragPointerMove(e.screenX, e.screenY, ctx.dtSeconds);
    }
  },

  _onPointerUp(e) {
    if (!this._followsPointer(e)) return;
    this._coordination?.activity();
    const petting = e.button === 2 || this._touchPetting;
    const touchTap = this._touchPetting && this._touchTapCandidate && this.interaction.petting?.state === 'pressed';
    const ctx = this._ctx(e, petting);
    const taken = this.interaction.onPointerUp(ctx);
    this._touchPetting = false;
    if (touchTap) {
      // A short tap in the head zone is a click, not petting.
      this.interaction.petting.exitPettingMode('modeChanged');
      this.interaction.onClick(ctx, false);
    } else if (!petting && e.button === 0) {
      this._onLeftRelease(ctx, taken);
    }
    this._activePointerId = null;
    this._touchTapCandidate = false;
    this._hitMask.publish();
  },

  // Pointer cancel, lost capture, focus loss, Escape and pausing end whatever is under way.
  _abortPointerInteraction() {
    if (this._dragging) this._onDragFinished();
    this._cancelInteraction();
    this._resetDragState();
  },

  _cancelInteraction() {
    this._activePointerId = null;
    this._touchPetting = false;
    this._touchTapCandidate = false;
    this.interaction?.cancel();
    this._coordination?.activity();
    this._hitMask.publish();
  },

  _ctx(e, isSecondary) {
    const now = this._now();
    const dtSeconds = this._lastMoveEventMs == null ? FIRST_DT_S : clamp((now - this._lastMoveEventMs) / 1000, 0.001, 0.2);
    this._lastMoveEventMs = now;
    const norm = this._hitEventNorm(e);
    const rect = this._canvas.getBoundingClientRect();
    const perCss = rect.width > 0 ? this._canvas.width / rect.width : 0;
    return {
      normX: norm.x,
      normY: norm.y,
      pxX: (e.clientX - rect.left) * perCss,
      pxY: (e.clientY - rect.top) * perCss,
      dtSeconds,
      leftPressed: this._leftDown === true,
      isSecondary,
    };
  },

  // The pointer in the hit areas' reference coordinates of the drawn model.
  _hitEventNorm(e) {
    const model = this._readyModel();
    if (!model) return this._eventNorm(e);
    const canvas = this._canvas;
    const rect = canvas.getBoundingClientRect();
    if (!(rect.width > 0 && rect.height > 0)) return this._eventNorm(e);
    const a = ((e.clientX - rect.left) * canvas.width) / rect.width;
    const o = ((e.clientY - rect.top) * canvas.height) / rect.height;
    const { scale, originX, originY } = this._renderer.viewportTransform();
    const s = this._settings.mirror ? canvas.width - originX : originX;
    const c = scale * (this._hitAreas?.referenceRenderMargin ?? 1);
    return { x: 0.5 + (a - s) / (c * model.boundsW), y: 0.5 + (o - originY) / (c * model.boundsH) };
  },

  // The pointer as fractions of the canvas, clamped to it.
  _eventNorm(e) {
    const rect = this._canvas.getBoundingClientRect();
    const fx = rect.width > 0 ? (e.clientX - rect.left) / rect.width : 0.5;
    const fy = rect.height > 0 ? (e.clientY - rect.top) / rect.height : 0.5;
    return { x: clamp(fx, 0, 1), y: clamp(fy, 0, 1) };
  },

  // The eyes follow the desktop cursor, in fractions of the canvas (beyond 0..1 outside it).
  _lookAtGlobalMouse() {
    const mouse = this._globalMouse;
    if (!mouse || !this._metricsSynced || !this._idle || !this._canvas) return;
    const rect = this._canvas.getBoundingClientRect();
    const f = this._scaleFactor;
    const w = rect.width * f;
    const h = rect.height * f;
    if (!(w > 0 && h > 0)) return;
    this._idle.updateLookTarget((mouse.x - this._winPhysX - rect.left * f) / w, (mouse.y - this._winPhysY - rect.top * f) / h);
  },

  // On the desktop the eyes follow the global cursor; only pens and touches steer them here.
  _updatePointerLook(e) {
    if (!this._idle) return;
    if (this._isDesktop && e.pointerType === 'mouse') return;
    const norm = this._eventNorm(e);
    this._idle.updateLookTarget(norm.x, norm.y);
  },
};

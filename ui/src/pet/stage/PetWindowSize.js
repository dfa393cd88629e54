// The pet window's size: the window is no larger than the character's stage at the user's scale
// and the speech bubble's room above her head (a compositor that keeps windows on the screen then
// never holds her back from an edge), and it changes size about her feet.
import { COMMANDS } from '../../platform/bridgeNames.js';
import { rectFeet, stageRect, wholeRect, windowBox, windowSize, windowTarget } from './geometry.js';

const SCALE_EPSILON = 0.001;
const PAGE_SIZE_FRAMES = 20;
// Frames after the page took its new size before the window shows its frames again: one to draw
// the new layout, one for WebKit to hand it over.
const SHOWN_AFTER_FRAMES = 2;
const SIZE_TOLERANCE_PX = 2;

/**
 * Collaborators: the page's window and document, requestAnimationFrame, invoke(cmd, args) the
 * native commands, prefs the preference store, handle the pet window's handle (PetWindowHandle),
 * queue the window's serial queue (PetWindowQueue), metrics where the window is
 * (PetWindowMetrics), handling what the user is doing with her (PetHandling), scale the stage's
 * scales (PetStageScale), layout the stage's layout (PetStageLayout; a scale animation runs while
 * it shows a scale of its own), position where the window stands (PetWindowPosition), saver
 * (PetPositionSaver), anchor the chat anchor (PetChatAnchor), bubbleRoom(s) the room (CSS px,
 * {width, height}) the speech bubble needs above the head at scale s.
 */
export class PetWindowSize {
  constructor({
    window: win,
    document: doc,
    requestAnimationFrame,
    invoke,
    prefs,
    handle,
    queue,
    metrics,
    handling,
    scale,
    layout,
    position,
    saver,
    anchor,
    bubbleRoom = () => ({ width: 0, height: 0 }),
  }) {
    this._win = win;
    this._doc = doc;
    this._raf = requestAnimationFrame;
    this._invoke = invoke;
    this._prefs = prefs;
    this._handle = handle;
    this._queue = queue;
    this._metrics = metrics;
    this._handling = handling;
    this._scale = scale;
    this._layout = layout;
    this._position = position;
    this._saver = saver;
    this._anchor = anchor;
    this._bubbleRoom = bubbleRoom;
    this._settingsRevision = 0;
    // Until a size application has reached the window, the saved position
    // still waits to be restored, whichever application gets there first.
    this._applied = false;
  }

  // A newer application of the preferences: a sizing for an older one gives up.
  supersede() {
    this._settingsRevision += 1;
  }

  // Whether a size application has reached the window with the stage laid out on its own.
  get sized() {
    return this._scale.capacityReady && this._applied;
  }

  _nextFrame() {
    return new Promise((resolve) => this._raf(resolve));
  }

  // Sizes the window for the preferences with the page hidden meanwhile; until a size has reached
  // the window, the saved position is restored, back onto a monitor that is there.
  sizeForSettings(settings) {
    const revision = this._settingsRevision;
    const positionRevision = this._position.revision;
    const saved = !this._applied && Number.isFinite(settings.posX) && Number.isFinite(settings.posY) ? { x: settings.posX, y: settings.posY } : null;
    const applied = this._queue.queue(
      () =>
        this.withHiddenPage(() => {
          this._scale.markCapacityReady();
          return this._applyGeometry(settings, revision, positionRevision, saved, false);
        }),
      'Failed to apply pet window settings',
    );
    if (!saved) return applied;
    // A position saved on a monitor that is gone, or on a larger screen, comes back onto one.
    return applied.then((ok) => this._position.keepCharacterOnWorkArea().then((kept) => ok && kept));
  }

  async withHiddenPage(task) {
    const body = this._doc?.body;
    if (body) body.style.visibility = 'hidden';
    try {
      await this._nextFrame();
      return await task();
    } finally {
      await this._settlePageSize().catch(() => {});
      if (body) body.style.visibility = '';
    }
  }

  // While the window takes a new size the screen keeps its present picture, until the page has
  // laid the stage out for the new size and drawn it.
  async _withHeldFrame(task) {
    await this._handle.holdFrame();
    try {
      return await task();
    } finally {
      await this._settlePageSize().catch(() => {});
      for (let i = 0; i < SHOWN_AFTER_FRAMES; i += 1) await this._nextFrame();
      await this._handle.releaseFrame();
    }
  }

  // After a resize the web view may still report the old page size for a few frames; from then
  // on the stage is laid out for the window's new size, whatever size the page has by then.
  async _settlePageSize() {
    const win = this._handle.current;
    if (!win) return;
    const [inner, factor] = await Promise.all([win.innerSize(), win.scaleFactor()]);
    const expected = inner.height / factor;
    for (let i = 0; i < PAGE_SIZE_FRAMES && Math.abs(this._win.innerHeight - expected) > 1; i += 1) {
      await this._nextFrame();
    }
    this._layout.adoptPending(true);
    await this._nextFrame();
  }

  // Sizes the window for the stage at scale s (the preference, or a running animation's larger
  // end), its feet where they are or its stage on a saved point.
  async _applyGeometry(settings, settingsRevision, positionRevision, saved = null, force = false, scale = null) {
    const win = this._handle.require();
    const superseded = () => !force && settingsRevision !== this._settingsRevision;
    if (superseded()) return;
    const frame = this._scale.frame();
    const monitor = await this._handle.readMonitor();
    if (superseded()) return;
    this._scale.capTo(monitor, frame);
    const s = scale ?? this._scale.fittedScale(settings.scale);
    const [outer, inner] = await Promise.all([win.outerPosition(), win.innerSize()]);
    if (superseded()) return;
    const factor = await win.scaleFactor();
    // Until the window first has its size the stage fills it.
    const made = this._scale.windowScale;
    const before = made ? stageRect(made, inner.width, inner.height, factor, frame) : wholeRect(inner.width, inner.height);
    const foot = rectFeet(before, frame);
    const rest = this._position.resizeRemainder;
    const feet = { x: outer.x + foot.x + rest.x, y: outer.y + foot.y + rest.y };
    const box = windowBox(s, frame, this._bubbleRoom(s));
    const size = windowSize(box, factor);
    const target = windowTarget({ saved, feet, box: size, scale: s, scaleFactor: factor, frame });
    this._scale.setWindowScale(s);
    this._layout.expect(s, size.width / factor, size.height / factor);

    // Aligns the window to the feet (or the saved point) at whatever size it really got; stays
    // pending until it has run through.
    const recovery = async (quiet) => {
      const [real, realFactor] = await Promise.all([win.innerSize(), win.scaleFactor()]);
      const realFrame = this._scale.frame();
      const aligned = windowTarget({ saved, feet, box: real, scale: s, scaleFactor: realFactor, frame: realFrame });
      const now = await win.outerPosition();
      if (now.x !== aligned.x || now.y !== aligned.y) await this._position.setPositionVerified(aligned);
      const realFeet = rectFeet(stageRect(s, real.width, real.height, realFactor, realFrame), realFrame);
      this._position.setResizeRemainder(saved ? { x: 0, y: 0 } : { x: feet.x - aligned.x - realFeet.x, y: feet.y - aligned.y - realFeet.y });
      this._position.rebasePosition(aligned, outer, positionRevision);
      this._metrics.read(realFactor);
      this._queue.clearError();
      this._queue.clearRecovery(recovery);
      if (quiet) return;
      const latest = positionRevision === this._position.revision;
      // A running animation saves the position when it ends.
      const animating = this._layout.shownScale !== null;
      if (latest && !this._handling.dragging && !animating && settingsRevision === this._settingsRevision) this._saver.persistPosition(real);
      this._anchor.syncChatAnchor({ width: real.width / realFactor, height: real.height / realFactor });
    };
    this._queue.setRecovery(recovery);
    try {
      await this._invoke(COMMANDS.SET_PET_BOUNDS, { x: target.x, y: target.y, w: size.width, h: size.height });
    } catch (error) {
      this._applied = true;
      await recovery(false).catch(() => {});
      throw error;
    }
    this._applied = true;
    await recovery(false);
  }

  // Queues a new size of the window for the stage at scale s, with the screen's picture held
  // while it changes; nothing when the window is already that size.
  resizeForScale(s, message = 'Failed to apply pet window settings') {
    const made = this._scale.windowScale;
    if (!this._scale.capacityReady || Math.abs(s / (made || s) - 1) < SCALE_EPSILON) return Promise.resolve(true);
    const revision = this._settingsRevision;
    const positionRevision = this._position.revision;
    return this._queue.queue(() => this._withHeldFrame(() => this._applyGeometry(this._prefs.current, revision, positionRevision, null, true, s)), message);
  }

  // After a drag, a change of the scale factor or of the work area: the window fits the stage as
  // large as the monitor now holds it, about her feet.
  refitWindow() {
    const scale = this._scale;
    if (!scale.capacityReady || this._layout.shownScale !== null || !scale.modelReady) return Promise.resolve(true);
    return this._queue.queue(async () => {
      const win = this._handle.require();
      const frame = scale.frame();
      scale.capTo(await this._handle.readMonitor(), frame);
      const s = scale.fittedScale();
      const [inner, factor] = await Promise.all([win.innerSize(), win.scaleFactor()]);
      const size = windowSize(windowBox(s, frame, this._bubbleRoom(s)), factor);
      if (Math.abs(inner.width - size.width) <= SIZE_TOLERANCE_PX && Math.abs(inner.height - size.height) <= SIZE_TOLERANCE_PX) return;
      await this._withHeldFrame(() => this._applyGeometry(this._prefs.current, this._settingsRevision, this._position.revision, null, true, s));
    }, 'Failed to refresh pet window capacity');
  }
}

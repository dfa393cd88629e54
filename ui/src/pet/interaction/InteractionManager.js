// Turns the stage's pointer input into character behaviour: head petting, click reactions,
// the doubt burst, fast-drag surprise, and the interaction lines they ask for.
import { HeadPettingController } from './HeadPettingController.js';
import { ClickSequenceClassifier, ClickSequenceResult } from './ClickSequenceClassifier.js';
import { DragReaction } from './DragReaction.js';
import { ProceduralAnimator } from './ProceduralAnimator.js';
import { ReactionRequest } from './reactions.js';

const EAR_GUARD_MS = 420;
const ACK_GUARD_MS = 240;
const SESSION_STATES = new Set(['pressed', 'petting', 'finishing']);
const HELD_STATES = new Set(['pressed', 'petting']);
const TILT_AREAS = new Set(['head', 'head_pet_zone', 'hair']);
const isEar = (area) => area === 'ear_left' || area === 'ear_right';

function clickReaction(area) {
  if (TILT_AREAS.has(area)) return ReactionRequest.eyesAndTilt(0.8);
  if (area === 'face') return ReactionRequest.blush(1);
  return ReactionRequest.acknowledge(0.8);
}

function clickTag(area) {
  if (area === 'head_pet_zone') return 'head';
  return area || 'body';
}

export class InteractionManager {
  constructor({
    hitAreas = null,
    getTarget = () => null,
    dialogue = null,
    pettingHost,
    playCharacterAction = () => false,
    now = () => performance.now(),
    random = Math.random,
    epochNow,
    createPetting = (options) => new HeadPettingController(options),
    createClickSequence = (options) => new ClickSequenceClassifier(options),
    createDragReaction = () => new DragReaction(),
    createProcedural = (options) => new ProceduralAnimator(options),
  } = {}) {
    this._now = now;
    this.hitAreas = hitAreas;
    this.petting = createPetting({ hitAreas, getModel: getTarget, dialogue, host: pettingHost, now, random, epochNow });
    this.clickSequence = createClickSequence({ now });
    this.dragReaction = createDragReaction();
    this.procedural = createProcedural({
      getModel: getTarget,
      isPettingActive: () => HELD_STATES.has(this.petting.state),
      takeOverPetting: () => this.petting.releaseFinishing(),
      playCharacterAction,
      now,
    });
    this._earGuardUntil = 0;
    this._ackGuardUntil = 0;
    // Set by the stage: its interaction-line gate, and whether the bubble is showing a line.
    this.playClickDialogue = () => {};
    this.isDialogueActive = () => false;
  }

  get isPettingModeActive() {
    return this.petting.state !== 'inactive';
  }

  get isBusy() {
    return SESSION_STATES.has(this.petting.state) || this.procedural.isPlaying || this.dragReaction.isDragging;
  }

  // A petting press or stroke under way (not its easing back).
  isPetting() {
    return HELD_STATES.has(this.petting.state);
  }

  // The head is pressed and the stroke has not begun: a touch lifted now was a tap.
  isHeadPressed() {
    return this.petting.state === 'pressed';
  }

  // A short tap in the head zone is a click, not petting.
  tapHead(context) {
    this.petting.exitPettingMode('modeChanged');
    return this.onClick(context, false);
  }

  beginDrag() {
    this.procedural.cancelAll();
    this.dragReaction.beginDrag();
  }

  // speed: the window's speed in physical pixels per second.
  onDragMove(speed) {
    this.dragReaction.onDragMove(speed);
  }

  cancelDrag() {
    this.dragReaction.cancel();
  }

  onPointerDown(context) {
    if (!context.isSecondary && this.isPettingModeActive) this.petting.exitPettingMode('modeChanged');
    if (!this.petting.onPointerDown(context)) return false;
    this.procedural.cancelAll(true);
    this.dragReaction.cancel();
    return true;
  }

  onPointerMove(context) {
    return Boolean(this.petting.onPointerMove(context));
  }

  onPointerUp(context) {
    return Boolean(this.petting.onPointerUp(context));
  }

  onClick(context, endedDrag) {
    if (endedDrag) {
      if (this.dragReaction.endDrag()) {
        this.procedural.apply(ReactionRequest.eyesWiden(1));
        this._askIfBubbleFree('drag_fast');
      }
      return false;
    }
    this.dragReaction.cancel();
    const area = this.hitAreas?.hitAreaAt(context.normX, context.normY) ?? null;

    if (isEar(area)) {
      if (this.clickSequence.isInCooldown) {
        this._acknowledgeCooldown();
      } else if (this._now() >= this._earGuardUntil) {
        this._earGuardUntil = this._now() + EAR_GUARD_MS;
        this.procedural.apply(ReactionRequest.earBlink(0.8, area));
        this._askIfBubbleFree(area);
      }
      return true;
    }

    const result = this.clickSequence.registerClick();
    if (result === ClickSequenceResult.cooldown) {
      this._acknowledgeCooldown();
    } else if (result === ClickSequenceResult.doubt || result === ClickSequenceResult.comment) {
      this.procedural.apply(ReactionRequest.doubt(0.9));
      this.playClickDialogue(result === ClickSequenceResult.doubt ? 'click_doubt' : 'click_comment');
    } else {
      this.procedural.apply(clickReaction(area));
      this.playClickDialogue(clickTag(area));
    }
    return true;
  }

  cancel() {
    this.petting.exitPettingMode('gestureCanceled');
    this.procedural.cancelAll();
    this.dragReaction.cancel();
    this.clickSequence.reset();
    this._earGuardUntil = 0;
    this._ackGuardUntil = 0;
  }

  // Exactly one of petting and the reactions writes the overlay channels in a frame.
  tick(frameMs) {
    if (SESSION_STATES.has(this.petting.state)) {
      if (this.procedural.isPlaying) this.procedural.cancelAll(true);
      this.petting.tick(frameMs);
    } else {
      this.procedural.tick();
    }
  }

  _acknowledgeCooldown() {
    if (this._now() < this._ackGuardUntil) return;
    this._ackGuardUntil = this._now() + ACK_GUARD_MS;
    this.procedural.apply(ReactionRequest.acknowledge(0.35));
  }

  _askIfBubbleFree(tag) {
    if (!this.isDialogueActive()) this.playClickDialogue(tag);
  }
}

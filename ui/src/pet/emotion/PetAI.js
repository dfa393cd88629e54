// The one front door to the character for shell actions and the chat performance.
import { MOOD_TABLE, moodExpression } from './moodTable.js';
import { Countdown } from './Countdown.js';

// Browsers fire longer timeouts at once.
const MAX_TIMEOUT_MS = 2 ** 31 - 1;

// The character's facade: moods, idle behaviour and speech behind one object (also window.petAI).
export class PetAI {
  // getModel answers the model while it is ready, else null; getMoodEngine the mood engine or null;
  // playAction(name) plays an action and answers whether it played.
  constructor(
    { getModel = () => null, getMoodEngine = () => null, playAction = () => false } = {},
    { setTimeout, clearTimeout, eventTarget = globalThis.window } = {},
  ) {
    this._getModel = getModel;
    this._getMoodEngine = getMoodEngine;
    this._playAction = playAction;
    this._events = eventTarget ?? null;
    this._temporaryExpression = new Countdown(setTimeout, clearTimeout);
  }

  expressions() {
    return this._getModel()?.getExpressionNames() ?? [];
  }

  express(name, durationSeconds) {
    const model = this._getModel();
    if (!model || !model.startExpression(name)) return false;
    this._dispatch('pet:expression', { expression: name });
    this._temporaryExpression.cancel();
    // An endless duration holds the expression until something else changes it.
    if (typeof durationSeconds === 'number' && Number.isFinite(durationSeconds) && durationSeconds > 0) {
      this._temporaryExpression.start(Math.min(MAX_TIMEOUT_MS, durationSeconds * 1000), () => this._showMoodExpression());
    }
    return true;
  }

  clearExpression() {
    this._showMoodExpression();
    this._temporaryExpression.cancel();
  }

  moods() {
    return MOOD_TABLE;
  }

  setMood(name, durationSeconds) {
    const engine = this._getMoodEngine();
    if (!engine) return false;
    const previous = engine.current.name;
    if (!engine.setMood(name, durationSeconds)) return false;
    this._dispatch('pet:mood', { mood: name, previous });
    return true;
  }

  mood() {
    return this._getMoodEngine()?.current ?? { name: 'neutral', elapsedSeconds: 0 };
  }

  play(name) {
    const played = this._playAction(name);
    if (played === true) this._dispatch('pet:action', { action: name });
    return played;
  }

  gaze(x, y) {
    this._getModel()?.setLookTarget((x + 1) / 2, (y + 1) / 2);
  }

  clearGaze() {
    this._getModel()?.clearLookTarget();
  }

  state() {
    const model = this._getModel();
    const rows = model?.actionManifest;
    return {
      mood: this.mood().name,
      expression: model?.getCurrentExpression() ?? null,
      expressions: this.expressions(),
      actions: Array.isArray(rows) ? rows.map((row) => row?.name) : [],
    };
  }

  _showMoodExpression() {
    const engine = this._getMoodEngine();
    const expression = engine ? moodExpression(engine.current.name) : null;
    if (this._getModel()?.startExpression(expression)) this._dispatch('pet:expression', { expression });
  }

  _dispatch(type, detail) {
    if (typeof this._events?.dispatchEvent === 'function') this._events.dispatchEvent(new CustomEvent(type, { detail }));
  }
}

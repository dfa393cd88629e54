// Applying the pet preferences, their synchronisation with the settings window, and tray actions.
import { EVENTS } from '../../platform/bridgeNames.js';
import { BATTERY_SAVER_FPS } from './PetFrameLoop.js';
import { reasonText } from './notices.js';

// Actions that need the character; they wait for the model.
const QUEUED_ACTIONS = new Set(['open-chat', 'play-action', 'random-speech', 'express', 'clear-expression', 'set-mood']);

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/**
 * Collaborators: prefs (PetPrefsStore), listen(event, handler) and emitTo(target, event, payload)
 * of the bridge; listeners() more page events to register with these (name -> handler of the
 * payload); idle() and hitAreas() (null until built); fps { set(cap), base() }; setMirrored(on);
 * stopSnapping(); applyGeometry(initial) the window side of a new record, answering a promise;
 * and the tray's actions { cycleSize, resetPosition, petAI(), playRandom(kind), trayMissing }.
 */
export class PetSettingsSync {
  constructor({ prefs, listen, emitTo, listeners, idle, hitAreas, fps, setMirrored, stopSnapping, applyGeometry, actions }) {
    this._prefs = prefs;
    this._listen = listen;
    this._emitTo = emitTo;
    this._listeners = listeners;
    this._idle = idle;
    this._hitAreas = hitAreas;
    this._fps = fps;
    this._setMirrored = setMirrored;
    this._stopSnapping = stopSnapping;
    this._applyGeometry = applyGeometry;
    this._actions = actions;
    this._pendingActions = [];
    this._actionsReady = false;
    this._wireTask = null;
    this._registered = new Set();
  }

  // A change from outside never moves the pet: only the first application places it.
  apply(record, initial = false) {
    this._stopSnapping();
    const current = this._prefs.current;
    const next = initial ? record : { ...record, posX: current.posX, posY: current.posY };
    // A record without a usable scale keeps the one in force; NaN would never finish animating.
    if (!initial && !Number.isFinite(next.scale)) next.scale = current.scale;
    this._prefs.replace(next);
    const idle = this._idle();
    if (idle) {
      idle.autoActions = next.autoActions;
      idle.randomSpeechEnabled = next.randomSpeech;
      idle.randomSpeechIntervalMinutes = next.randomSpeechMinutes;
      idle.mirrorX = next.mirror;
      idle.refreshRandomSpeech();
    }
    this._fps.set(next.batterySaver ? BATTERY_SAVER_FPS : this._fps.base());
    const hitAreas = this._hitAreas();
    if (hitAreas) hitAreas.mirrored = next.mirror === true;
    this._setMirrored(next.mirror === true);
    return this._applyGeometry(initial);
  }

  // Registers each event name once; a later call retries only the names that failed.
  wire() {
    if (!this._wireTask) {
      this._wireTask = this._register().finally(() => {
        this._wireTask = null;
      });
    }
    return this._wireTask;
  }

  async _register() {
    const handlers = {
      [EVENTS.SETTINGS_CHANGED]: (payload) => {
        if (isRecord(payload)) this.apply(payload, false);
      },
      [EVENTS.TRAY_ACTION]: (payload) => {
        if (typeof payload?.action === 'string') this.onShellAction(payload);
      },
      ...this._listeners(),
    };
    const failures = await Promise.all(
      Object.entries(handlers).map(async ([name, handler]) => {
        if (this._registered.has(name)) return null;
        try {
          await this._listen(name, (message) => handler(message.payload));
          this._registered.add(name);
          return null;
        } catch (error) {
          return `${name}: ${reasonText(error)}`;
        }
      }),
    );
    const first = failures.find((f) => f !== null);
    if (first) throw new Error(first);
  }

  broadcast() {
    this._emitQuietly('settings', EVENTS.SETTINGS_CHANGED, this._prefs.current);
  }

  broadcastMood(name) {
    this._emitQuietly('settings', EVENTS.PET_MOOD, { mood: name });
  }

  _emitQuietly(target, event, payload) {
    Promise.resolve()
      .then(() => this._emitTo(target, event, payload))
      .catch(() => {});
  }

  // Until the character is ready, the actions that need it wait.
  holdActions() {
    this._actionsReady = false;
  }

  onShellAction(action) {
    if (!this._actionsReady && QUEUED_ACTIONS.has(action.action)) {
      if (action.action === 'random-speech' && this._pendingActions.some((a) => a.action === 'random-speech')) return;
      this._pendingActions.push({ ...action });
      return;
    }
    this._run(action);
  }

  releaseActions() {
    this._actionsReady = true;
    const queued = this._pendingActions;
    this._pendingActions = [];
    for (const action of queued) this._run(action);
  }

  _run(action) {
    const { name, duration } = action;
    const named = typeof name === 'string';
    const petAI = this._actions.petAI();
    switch (action.action) {
      case 'cycle-size':
        // Sends the new record to the settings window itself.
        this._actions.cycleSize();
        break;
      case 'always-on-top':
        this.apply({ ...this._prefs.current, alwaysOnTop: typeof action.value === 'boolean' ? action.value : true }, false);
        this.broadcast();
        break;
      case 'reset-position':
        this._actions.resetPosition();
        break;
      case 'tray-missing':
        // No tray shows the icon, so its menu is out of reach; needs no character.
        this._actions.trayMissing();
        break;
      case 'play-action':
        if (named) petAI?.play(name);
        break;
      case 'random-speech':
        this._actions.playRandom('manual');
        break;
      case 'express':
        if (named) petAI?.express(name, duration);
        break;
      case 'clear-expression':
        petAI?.clearExpression();
        break;
      case 'set-mood':
        if (named) petAI?.setMood(name, duration);
        break;
      default:
        // "open-chat" has nothing to open here: the chat lives in its own window.
        break;
    }
  }
}

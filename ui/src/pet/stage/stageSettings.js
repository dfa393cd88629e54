// The pet preferences in force, their synchronisation with the settings window, and tray actions.
import { savePetPrefs } from '../../platform/pet-prefs.js';
import { reasonText } from './notices.js';
import { BATTERY_SAVER_FPS } from './PetFrameLoop.js';

// Actions that need the character; they wait for the model.
const QUEUED_ACTIONS = new Set(['open-chat', 'play-action', 'random-speech', 'express', 'clear-expression', 'set-mood']);

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function initSettingsState(stage) {
  stage._pendingShellActions = [];
  stage._shellActionsReady = false;
  stage._settingsSyncTask = null;
  stage._settingsSyncListeners = new Set();
}

export const settingsMethods = {
  // A change from outside never moves the pet: only the first application places it.
  applySettings(record, initial = false) {
    this._stopSnapping();
    const next = initial ? record : { ...record, posX: this._settings.posX, posY: this._settings.posY };
    // A record without a usable scale keeps the one in force; NaN would never finish animating.
    if (!initial && !Number.isFinite(next.scale)) next.scale = this._settings.scale;
    this._settings = next;
    savePetPrefs(next, this._storage);
    const idle = this._idle;
    if (idle) {
      idle.autoActions = next.autoActions;
      idle.randomSpeechEnabled = next.randomSpeech;
      idle.randomSpeechIntervalMinutes = next.randomSpeechMinutes;
      idle.mirrorX = next.mirror;
      idle.refreshRandomSpeech();
    }
    this.setFpsCap(next.batterySaver ? BATTERY_SAVER_FPS : this._loop.baseFpsCap);
    if (this._hitAreas) this._hitAreas.mirrored = next.mirror === true;
    this.setMirrored(next.mirror === true);
    return this._applySettingsGeometry(initial);
  },

  setMirrored(mirrored) {
    if (this._canvas) this._canvas.style.transform = mirrored ? 'scaleX(-1)' : 'none';
  },

  // Registers each event name once; a later call retries only the names that failed.
  _wireSettingsSync() {
    if (!this._settingsSyncTask) {
      this._settingsSyncTask = this._registerSettingsListeners().finally(() => {
        this._settingsSyncTask = null;
      });
    }
    return this._settingsSyncTask;
  },

  async _registerSettingsListeners() {
    const handlers = {
      'settings-changed': (payload) => {
        if (isRecord(payload)) this.applySettings(payload, false);
      },
      'tray-action': (payload) => {
        if (typeof payload?.action === 'string') this.onShellAction(payload);
      },
      ...this._gaze.listeners(),
    };
    const failures = await Promise.all(
      Object.entries(handlers).map(async ([name, handler]) => {
        if (this._settingsSyncListeners.has(name)) return null;
        try {
          await this._listen(name, (message) => handler(message.payload));
          this._settingsSyncListeners.add(name);
          return null;
        } catch (error) {
          return `${name}: ${reasonText(error)}`;
        }
      }),
    );
    const first = failures.find((f) => f !== null);
    if (first) throw new Error(first);
  },

  _broadcastSettings() {
    this._emitQuietly('settings', 'settings-changed', this._settings);
  },

  _broadcastMood(name) {
    this._emitQuietly('settings', 'pet-mood', { mood: name });
  },

  _emitQuietly(target, event, payload) {
    Promise.resolve()
      .then(() => this._emitTo(target, event, payload))
      .catch(() => {});
  },

  onShellAction(action) {
    if (!this._shellActionsReady && QUEUED_ACTIONS.has(action.action)) {
      if (action.action === 'random-speech' && this._pendingShellActions.some((a) => a.action === 'random-speech')) return;
      this._pendingShellActions.push({ ...action });
      return;
    }
    this._runShellAction(action);
  },

  _flushPendingShellActions() {
    this._shellActionsReady = true;
    const queued = this._pendingShellActions;
    this._pendingShellActions = [];
    for (const action of queued) this._runShellAction(action);
  },

  _runShellAction(action) {
    const { name, duration } = action;
    const named = typeof name === 'string';
    switch (action.action) {
      case 'cycle-size':
        // Sends the new record to the settings window itself.
        this._cycleSize();
        break;
      case 'always-on-top':
        this.applySettings({ ...this._settings, alwaysOnTop: typeof action.value === 'boolean' ? action.value : true }, false);
        this._broadcastSettings();
        break;
      case 'reset-position':
        this.resetPosition();
        break;
      case 'play-action':
        if (named) this._petAI?.play(name);
        break;
      case 'random-speech':
        this._speech.playRandom('manual');
        break;
      case 'express':
        if (named) this._petAI?.express(name, duration);
        break;
      case 'clear-expression':
        this._petAI?.clearExpression();
        break;
      case 'set-mood':
        if (named) this._petAI?.setMood(name, duration);
        break;
      default:
        // "open-chat" has nothing to open here: the chat lives in its own window.
        break;
    }
  },
};

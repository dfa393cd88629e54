// The tray's actions on the pet; those that need the character wait until she is ready.
import { NO_TRAY_ID, NO_TRAY_MESSAGE, showNotice } from './notices.js';

const QUEUED_ACTIONS = new Set(['open-chat', 'play-action', 'random-speech', 'express', 'clear-expression', 'set-mood']);

/**
 * Collaborators: prefs (PetPrefsStore) and settings (PetSettingsSync: apply, broadcast) for the
 * record; windowSettings (PetWindowSettings: cycleSize); position (PetWindowPosition: resetPosition); character (PetCharacter) her
 * facade, petAI, once built; speech (PetSpeech: playRandom); and the document and surface
 * (PetSurface) a notice is put up on.
 */
export class PetShellActions {
  constructor({ prefs, settings, windowSettings, position, character, speech, document: doc, surface }) {
    this._prefs = prefs;
    this._settings = settings;
    this._windowSettings = windowSettings;
    this._position = position;
    this._character = character;
    this._speech = speech;
    this._doc = doc;
    this._surface = surface;
    this._pending = [];
    this._ready = false;
  }

  // Until the character is ready, the actions that need it wait.
  hold() {
    this._ready = false;
  }

  onShellAction(action) {
    if (!this._ready && QUEUED_ACTIONS.has(action.action)) {
      if (action.action === 'random-speech' && this._pending.some((a) => a.action === 'random-speech')) return;
      this._pending.push({ ...action });
      return;
    }
    this._run(action);
  }

  release() {
    this._ready = true;
    const queued = this._pending;
    this._pending = [];
    for (const action of queued) this._run(action);
  }

  _run(action) {
    const { name, duration } = action;
    const named = typeof name === 'string';
    const petAI = this._character.petAI;
    switch (action.action) {
      case 'cycle-size':
        // Sends the new record to the settings window itself.
        this._windowSettings.cycleSize();
        break;
      case 'always-on-top':
        this._settings.apply({ ...this._prefs.current, alwaysOnTop: typeof action.value === 'boolean' ? action.value : true }, false);
        this._settings.broadcast();
        break;
      case 'reset-position':
        this._position.resetPosition();
        break;
      case 'tray-missing':
        // No tray shows the icon, so its menu is out of reach; needs no character. The notice goes
        // over her: the window hands over only damaged areas, and a change of the page outside her
        // canvas was seen never to reach the screen.
        showNotice(NO_TRAY_ID, NO_TRAY_MESSAGE, { document: this._doc, parent: this._surface.stageElement ?? this._doc.body });
        break;
      case 'play-action':
        if (named) petAI?.play(name);
        break;
      case 'random-speech':
        this._speech.playRandom('manual');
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

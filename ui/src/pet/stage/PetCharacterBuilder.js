// Builds the character: the model from its files, and the behaviour parts around it.
import { fetchOk } from '../model/modelFiles.js';

const SHADER_PATH = '/shaders/';

// The character's texture ships at its full size and at half of it, on the same atlas layout, each
// also as its mipmap levels ready to upload (a PNG's decoded copy and the GL's level building would
// stay in memory). Until the character is drawn taller than this many device pixels the two sizes
// give the same pixels (mipmapping samples the larger one at half size anyway), and the smaller
// loads, uploads and stays in memory at a quarter of the cost.
const SMALL_TEXTURE_MAX_DRAWN_PX = 1100;
const TEXTURES = Object.freeze({
  'nuvel.2048/texture_00.png': Object.freeze({ full: 'nuvel.2048/texture_00.mips', small: '16.1024/texture_00.mips' }),
});

// The tallest the character can be drawn is the screen's available height.
function textureFileFor(file, screenHeightPx) {
  const shipped = TEXTURES[file];
  if (!shipped) return file;
  return screenHeightPx > 0 && screenHeightPx <= SMALL_TEXTURE_MAX_DRAWN_PX ? shipped.small : shipped.full;
}

/**
 * components: the classes the character is built from (see components.js). The parts built here
 * speak through speech (the stage's PetSpeech) and report mood changes to settings
 * (PetSettingsSync: broadcastMood).
 */
export class PetCharacterBuilder {
  constructor({ components, fetch: fetchFn, random, now, epochNow, document: doc, window: win, timers, dialogue, hitAreas, speech, settings }) {
    this._components = components;
    this._fetch = fetchFn;
    this._random = random;
    this._now = now;
    this._epochNow = epochNow;
    this._doc = doc;
    this._win = win;
    this._timers = timers;
    this._dialogue = dialogue;
    this._hitAreas = hitAreas;
    this._speech = speech;
    this._settings = settings;
  }

  _tallestDrawnPx() {
    const dpr = Math.min(this._win.devicePixelRatio || 1, 2);
    return (Number(this._win.screen?.availHeight) || 0) * dpr;
  }

  // The model file, then the files it names; the dialogue and the hit areas alongside. onModel(model)
  // hears of the model as soon as its settings have arrived. Both loads are handled here, so that one
  // failing while the caller awaits something else is not reported as unhandled.
  loadFiles(url, { gl, frameBuffer, onModel }) {
    const model = new this._components.PetModel({ fetch: this._fetch, random: this._random });
    // A request for the model file that fails throws its own error.
    const loaded = fetchOk(this._fetch, url, (answer, requestError) => requestError ?? `failed to load ${url}: HTTP ${answer.status}`)
      .then((response) => response.arrayBuffer())
      .then(async (bytes) => {
        onModel(model);
        await model.loadFromSetting(bytes, bytes.byteLength, url.slice(0, url.lastIndexOf('/') + 1), {
          gl,
          frameBuffer,
          shaderPath: SHADER_PATH,
          textureFile: (file) => textureFileFor(file, this._tallestDrawnPx()),
        });
        return model;
      });
    const texts = Promise.all([this._dialogue.loadAll(), this._hitAreas.load()]);
    loaded.catch(() => {});
    texts.catch(() => {});
    return { model: loaded, texts };
  }

  // The behaviour parts around a loaded model.
  build(model) {
    const ready = () => (model.isReady() ? model : null);
    const bubble = this._bubble();
    const coordination = new this._components.SpeechCoordinator(() => this._speech.state(), { now: this._now });
    const interaction = this._interaction(model, ready, bubble);
    const idle = this._idle(model, ready, coordination);
    const moods = this._moods(model, idle);
    const petAI = this._facade(ready, moods, idle);
    return { bubble, coordination, interaction, idle, moods, petAI };
  }

  _bubble() {
    return new this._components.DialogueBubble({ document: this._doc, window: this._win, now: this._now, random: this._random, ...this._timers });
  }

  _interaction(model, ready, bubble) {
    const manager = new this._components.InteractionManager({
      hitAreas: this._hitAreas,
      getTarget: ready,
      dialogue: this._dialogue,
      pettingHost: {
        isDialogueActive: () => bubble.isActive,
        playPettingDialogue: (line) => this._speech.speak(line, 'interaction'),
      },
      playCharacterAction: (name) => model.playAction(name),
      now: this._now,
      random: this._random,
      epochNow: this._epochNow,
    });
    manager.playClickDialogue = (tag) => this._speech.playInteraction(tag);
    manager.isDialogueActive = () => bubble.isActive;
    return manager;
  }

  _idle(model, ready, coordination) {
    const idle = new this._components.IdleBehaviour(ready, { random: this._random, ...this._timers });
    idle.canIdle = () => coordination.canIdle();
    idle.onRandomSpeech = () => this._speech.playRandom('ambient');
    idle.setActionMeta(model.actionManifest);
    idle.start();
    return idle;
  }

  _moods(model, idle) {
    const moods = new this._components.MoodEngine(model);
    moods.onMoodChanged((current) => {
      idle.setMood(current.name);
      this._settings.broadcastMood(current.name);
    });
    return moods;
  }

  _facade(ready, moods, idle) {
    return new this._components.PetAI(
      {
        getModel: ready,
        getMoodEngine: () => moods,
        playAction: (name) => {
          const played = ready()?.playAction(name) === true;
          if (played) idle.notifyManualAction();
          return played;
        },
      },
      { ...this._timers, eventTarget: this._win },
    );
  }
}

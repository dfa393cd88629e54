// The character's parts once built, for the stage's parts that outlive her loading.

/**
 * Empty until the model's settings arrive (adoptModel) and the behaviour parts around it are
 * built (adopt); until then each part answers null.
 */
export class PetCharacter {
  constructor() {
    this._model = null;
    this._bubble = null;
    this._coordination = null;
    this._interaction = null;
    this._idle = null;
    this._moods = null;
    this._petAI = null;
  }

  adoptModel(model) {
    this._model = model;
  }

  // built: what PetCharacterBuilder.build answers.
  adopt({ bubble, coordination, interaction, idle, moods, petAI }) {
    this._bubble = bubble;
    this._coordination = coordination;
    this._interaction = interaction;
    this._idle = idle;
    this._moods = moods;
    this._petAI = petAI;
  }

  get model() {
    return this._model;
  }

  // The model once it can be drawn and measured, else null.
  get readyModel() {
    return this._model?.isReady() ? this._model : null;
  }

  get bubble() {
    return this._bubble;
  }

  get coordination() {
    return this._coordination;
  }

  get interaction() {
    return this._interaction;
  }

  get idle() {
    return this._idle;
  }

  get moods() {
    return this._moods;
  }

  get petAI() {
    return this._petAI;
  }
}

// What the user is doing with her: a left press on her, a drag, a glide to an edge after it, and
// the token that every stop of snapping moves on (work begun under an older one gives up). The drag
// writes it; the window's parts and the stage read it.
export class PetHandling {
  constructor({ hint }) {
    this._hint = hint;
    this._interaction = null;
    this.leftDown = false;
    this.dragging = false;
    this._snapToken = 0;
    this._glide = null;
  }

  // The character's interaction manager, once it is built.
  adopt(interaction) {
    this._interaction = interaction;
  }

  get snapToken() {
    return this._snapToken;
  }

  // Whether a glide to an edge is running.
  get gliding() {
    return this._glide !== null;
  }

  // glide: the running glide, { cancel() }; endGlide(glide) when it is over.
  startGlide(glide) {
    this._glide = glide;
  }

  endGlide(glide) {
    if (this._glide === glide) this._glide = null;
  }

  stopSnapping() {
    this._snapToken += 1;
    this._glide?.cancel();
    this._glide = null;
    this._hint.clear();
  }

  // Pressed, dragged, or busy with an interaction.
  get interacting() {
    return this.leftDown || this.dragging || this._interaction?.isBusy === true;
  }
}

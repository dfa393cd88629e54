// The character's performance of the chat's cues: the reply's face and motions on her.

/**
 * ChatPerformance: the performance class; character (PetCharacter) has her facade, petAI, once
 * built; a cue steps aside while handling (PetHandling) says the user handles the pet, or while
 * the loop (PetFrameLoop) is paused with the page hidden.
 */
export class PetChatCues {
  constructor({ now, ChatPerformance, character, handling, loop }) {
    this._now = now;
    this._ChatPerformance = ChatPerformance;
    this._character = character;
    this._handling = handling;
    this._loop = loop;
    this._performance = null;
  }

  // Whether a cue is being performed.
  get performing() {
    return this._performance?.active === true;
  }

  // The chat can be heard from now on.
  start() {
    const facade = () => this._character.petAI;
    this._performance = new this._ChatPerformance(
      {
        expressions: () => facade()?.expressions() ?? [],
        actions: () => facade()?.state().actions ?? [],
        expression: () => facade()?.state().expression ?? null,
        express: (name) => facade()?.express(name),
        clearExpression: () => facade()?.clearExpression(),
        play: (name) => facade()?.play(name),
        busy: () => this._loop.paused || this._handling.interacting,
      },
      { now: this._now },
    );
  }

  // A hidden page lets the cue go.
  cue(payload) {
    if (!this._loop.paused) this._performance?.cue(payload);
  }

  // Each frame: the performance moves on.
  tick() {
    this._performance?.tick();
  }

  cancel() {
    this._performance?.cancel();
  }
}

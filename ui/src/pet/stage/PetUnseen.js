// While nobody can see the screen (its saver runs, it is powered down or the session is locked) the
// pet draws nothing and does nothing of her own accord: no idle action, no random line, not even
// the countdowns to them. Once someone can again she goes on as she was, and the countdowns start
// afresh, so nothing that would have come meanwhile comes all at once.
import { EVENTS } from '../../platform/bridgeNames.js';

/**
 * loop: the frame loop (setUnseen); character (PetCharacter: idle, the idle behaviour, or null
 * until the character is built; see adopt).
 */
export class PetUnseen {
  constructor({ loop, character }) {
    this._loop = loop;
    this._character = character;
    this._unseen = false;
  }

  get unseen() {
    return this._unseen;
  }

  // The native side's word on the screen.
  listeners() {
    return {
      [EVENTS.SCREEN_UNSEEN]: (payload) => this.set(payload?.unseen === true),
    };
  }

  set(unseen) {
    if (unseen === this._unseen) return;
    this._unseen = unseen;
    this._loop.setUnseen(unseen);
    const idle = this._character.idle;
    if (!idle) return;
    if (unseen) idle.stop();
    else idle.start();
  }

  // An idle behaviour built while nobody can see her waits like the rest.
  adopt(idle) {
    if (this._unseen) idle.stop();
  }
}

// The pet preferences in force, and their copy in local storage.
import { hasPetPrefs, loadPetPrefs, savePetPrefs } from '../../platform/petPrefs.js';

export class PetPrefsStore {
  constructor(storage) {
    this._storage = storage;
    this._record = loadPetPrefs(storage);
  }

  get current() {
    return this._record;
  }

  // Whether a record was stored before: a first run has none.
  hasStored() {
    return hasPetPrefs(this._storage);
  }

  replace(record) {
    this._record = record;
    savePetPrefs(record, this._storage);
  }

  // The saved position of the stage's top-left corner, in physical pixels.
  moveTo(posX, posY) {
    this.replace({ ...this._record, posX, posY });
  }
}

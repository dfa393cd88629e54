// Framework entry: the id manager shared by every component.

export class CubismId {
  constructor(name) {
    this._name = name;
  }

  getString() {
    return this._name;
  }
}

export class CubismIdManager {
  constructor() {
    this._ids = new Map();
  }

  getId(name) {
    const key = String(name);
    let id = this._ids.get(key);
    if (!id) {
      id = new CubismId(key);
      this._ids.set(key, id);
    }
    return id;
  }

  isExist(name) {
    return this._ids.has(String(name));
  }
}

const idManager = new CubismIdManager();

export const CubismFramework = {
  getIdManager: () => idManager,
};

// Ids may be passed as CubismId or as plain strings.
export const idString = (id) => (id instanceof CubismId ? id.getString() : String(id));

// Framework entry: the id manager shared by every component.

class CubismId {
  constructor(name) {
    this._name = name;
  }

  getString() {
    return this._name;
  }
}

class CubismIdManager {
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
const state = { started: false, initialized: false };

// Start-up needs the core script; both steps are idempotent.
export const CubismFramework = {
  startUp() {
    state.started = Boolean(globalThis.Live2DCubismCore);
    return state.started;
  },
  initialize() {
    if (state.started) state.initialized = true;
  },
  isStarted: () => state.started,
  isInitialized: () => state.initialized,
  getIdManager: () => idManager,
};

// Ids may be passed as CubismId or as plain strings.
export const idString = (id) => (id instanceof CubismId ? id.getString() : String(id));

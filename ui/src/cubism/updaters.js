// Updaters run by the scheduler after the motion step, in ascending execution order.

const CubismUpdateOrder = { EyeBlink: 200, Expression: 300, Breath: 500 };

export class ICubismUpdater {
  constructor(executionOrder) {
    this._executionOrder = executionOrder;
  }

  getExecutionOrder() {
    return this._executionOrder;
  }

  onLateUpdate() {}
}

// Blinks only while no motion was applied this frame.
export class CubismEyeBlinkUpdater extends ICubismUpdater {
  constructor(motionUpdated, eyeBlink, executionOrder = CubismUpdateOrder.EyeBlink) {
    super(executionOrder);
    this._motionUpdated = motionUpdated;
    this._eyeBlink = eyeBlink;
  }

  onLateUpdate(model, dt) {
    if (!model || !this._eyeBlink) return;
    if (!this._motionUpdated()) this._eyeBlink.updateParameters(model, dt);
  }
}

export class CubismExpressionUpdater extends ICubismUpdater {
  constructor(expressionManager, executionOrder = CubismUpdateOrder.Expression) {
    super(executionOrder);
    this._expressionManager = expressionManager;
  }

  onLateUpdate(model, dt) {
    if (!model || !this._expressionManager) return;
    this._expressionManager.updateMotion(model, dt);
  }
}

export class CubismBreathUpdater extends ICubismUpdater {
  constructor(breath, executionOrder = CubismUpdateOrder.Breath) {
    super(executionOrder);
    this._breath = breath;
  }

  onLateUpdate(model, dt) {
    if (!model || !this._breath) return;
    this._breath.updateParameters(model, dt);
  }
}

export class CubismUpdateScheduler {
  constructor() {
    this._list = [];
    this._dirty = false;
  }

  addUpdatableList(updater) {
    this._list.push(updater);
    this._dirty = true;
  }

  removeUpdatableList(updater) {
    const i = this._list.indexOf(updater);
    if (i >= 0) this._list.splice(i, 1);
  }

  // Stable: equal orders keep their insertion order.
  sortUpdatableList() {
    this._list = this._list
      .map((u, i) => ({ u, i }))
      .sort((a, b) => a.u.getExecutionOrder() - b.u.getExecutionOrder() || a.i - b.i)
      .map((e) => e.u);
    this._dirty = false;
  }

  getUpdatableList() {
    return this._list;
  }

  onLateUpdate(model, dt) {
    if (this._dirty) this.sortUpdatableList();
    for (const u of this._list) u.onLateUpdate(model, dt);
  }
}

// Motion queue and the priority-aware motion manager.

let nextHandle = 1;

class CubismMotionQueueEntry {
  constructor(motion) {
    this._motion = motion;
    this._handle = nextHandle++;
    this._started = false;
    this._finished = false;
    this._startTime = -1;
    this._fadeInStartTime = -1;
    this._endTime = -1;
  }

  getMotion() {
    return this._motion;
  }

  getHandle() {
    return this._handle;
  }

  isStarted() {
    return this._started;
  }

  setIsStarted(v) {
    this._started = v;
  }

  isFinished() {
    return this._finished;
  }

  setIsFinished(v) {
    this._finished = v;
  }

  getStartTime() {
    return this._startTime;
  }

  setStartTime(t) {
    this._startTime = t;
  }

  getFadeInStartTime() {
    return this._fadeInStartTime;
  }

  setFadeInStartTime(t) {
    this._fadeInStartTime = t;
  }

  // -1 while no end is set.
  getEndTime() {
    return this._endTime;
  }

  setEndTime(t) {
    this._endTime = t;
  }

  // Ends the entry after a fade-out from now, unless it already ends sooner.
  startFadeOut(seconds, userTime) {
    const end = userTime + Math.max(0, seconds);
    if (this._endTime < 0 || end < this._endTime) this._endTime = end;
  }

  release() {
    this._finished = true;
    this._motion = null;
  }
}

export class CubismMotionQueueManager {
  constructor() {
    this._entries = [];
    this._userTimeSeconds = 0;
  }

  getCubismMotionQueueEntries() {
    return this._entries;
  }

  getUserTimeSeconds() {
    return this._userTimeSeconds;
  }

  // Playing entries fade out over their own fade-out time; answers the new entry's handle. Finished
  // entries are always dropped, so the framework's auto-delete flag has no separate meaning here.
  startMotion(motion) {
    for (const e of this._entries) {
      if (e.getMotion()) e.startFadeOut(e.getMotion().getFadeOutTime(), this._userTimeSeconds);
    }
    const entry = new CubismMotionQueueEntry(motion);
    this._entries.push(entry);
    return entry.getHandle();
  }

  isFinished() {
    return this._entries.every((e) => !e.getMotion() || e.isFinished());
  }

  stopAllMotions() {
    for (const e of this._entries) e.release();
    this._entries.length = 0;
  }

  doUpdateMotion(model, userTime) {
    let updated = false;
    for (const e of this._entries.slice()) {
      const motion = e.getMotion();
      if (motion) {
        motion.updateParameters(model, e, userTime);
        updated = true;
      }
      if (!motion || e.isFinished()) this._entries.splice(this._entries.indexOf(e), 1);
    }
    return updated;
  }
}

export class CubismMotionManager extends CubismMotionQueueManager {
  constructor() {
    super();
    this._currentPriority = 0;
    this._reservePriority = 0;
  }

  getCurrentPriority() {
    return this._currentPriority;
  }

  getReservePriority() {
    return this._reservePriority;
  }

  setReservePriority(p) {
    this._reservePriority = p;
  }

  reserveMotion(priority) {
    if (priority <= this._reservePriority || priority <= this._currentPriority) return false;
    this._reservePriority = priority;
    return true;
  }

  startMotionPriority(motion, autoDelete, priority) {
    if (priority === this._reservePriority) this._reservePriority = 0;
    this._currentPriority = priority;
    return this.startMotion(motion, autoDelete);
  }

  // Advances the clock by dt and applies the queue; true when a motion was applied.
  updateMotion(model, dt) {
    this._userTimeSeconds += dt;
    const updated = this.doUpdateMotion(model, this._userTimeSeconds);
    if (this.isFinished()) this._currentPriority = 0;
    return updated;
  }
}

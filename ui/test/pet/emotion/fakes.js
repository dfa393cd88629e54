// Small stand-ins for the model, the page's one-shot timers and the random source.
import { performanceCatalogue } from '../../../src/renderer/cues.js';
import { readPublic } from '../../helpers/core.js';

export const CATALOGUE = performanceCatalogue();
export const EXPRESSION_NAMES = CATALOGUE.expressions.map((e) => e.name);
export const MANIFEST = JSON.parse(new TextDecoder().decode(readPublic('live2d/nuvel/actions.json'))).actions;

export function fakeModel({ expressions = EXPRESSION_NAMES, manifest = MANIFEST } = {}) {
  return {
    face: null,
    played: [],
    playing: false,
    look: null,
    actionManifest: manifest,
    getExpressionNames: () => [...expressions],
    getCurrentExpression() {
      return this.face;
    },
    startExpression(name) {
      if (name === null || name === undefined || name === 'neutral') this.face = null;
      else if (expressions.includes(name)) this.face = name;
      else return false;
      return true;
    },
    playAction(name) {
      this.played.push(name);
      return true;
    },
    isActionPlaying() {
      return this.playing;
    },
    setLookTarget(x, y) {
      this.look = [x, y];
    },
    clearLookTarget() {
      this.look = null;
    },
  };
}

// One-shot timers on a clock that moves only when told to.
export function fakeTimers() {
  let now = 0;
  let nextId = 1;
  const pending = new Map();
  const timers = {
    now: () => now,
    setTimeout: (fn, ms) => {
      const id = nextId++;
      pending.set(id, { at: now + ms, ms, fn });
      return id;
    },
    clearTimeout: (id) => {
      pending.delete(id);
    },
    delays: () => [...pending.values()].map((t) => t.ms),
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let due = null;
        for (const [id, t] of pending) if (t.at <= end && (!due || t.at < due[1].at)) due = [id, t];
        if (!due) break;
        pending.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = end;
    },
  };
  return timers;
}

// A random source that answers the given values in turn, then repeats the last.
export const scripted = (...values) => {
  let i = 0;
  return () => values[Math.min(i++, values.length - 1)];
};

export function recordEvents(target, ...types) {
  const seen = [];
  for (const type of types) target.addEventListener(type, (e) => seen.push([type, e.detail]));
  return seen;
}

import { describe, expect, it } from 'vitest';
import { CALM_INTERVAL_MS, PACE_CHANGE, nextStepMs } from '../../../src/pet/stage/framePace.js';

const CAP = 1000 / 30;

describe('how soon the frame loop steps again', () => {
  it.each([
    ['her change cannot be told', { change: Infinity, sinceDrawnMs: 33, drawn: true }, CAP],
    ['she stands perfectly still', { change: 0, sinceDrawnMs: 200, drawn: false }, CALM_INTERVAL_MS],
    // Drawn after changing by 0.9 least changes in 33 ms: the pace's change comes 66 ms later.
    ['a slow breath, just drawn', { change: 0.9, sinceDrawnMs: 33, drawn: true }, 66],
    // Not drawn yet, half the way there after 50 ms: as long again.
    ['a slow breath, half the way there', { change: 0.9, sinceDrawnMs: 50, drawn: false }, 50],
    ['slower still: no longer than the calm interval', { change: 0.2, sinceDrawnMs: 33, drawn: true }, CALM_INTERVAL_MS],
    ['a fast motion: no sooner than the cap', { change: 5, sinceDrawnMs: 33, drawn: true }, CAP],
    ['a blink due in 40 ms', { change: 0.2, sinceDrawnMs: 33, drawn: true, suddenInMs: 40 }, 40],
    ['a blink due within the cap', { change: 0.2, sinceDrawnMs: 33, drawn: true, suddenInMs: 20 }, CAP],
    ['a blink running', { change: 0.2, sinceDrawnMs: 33, drawn: true, suddenInMs: 0 }, CAP],
  ])('%s', (_name, step, ms) => {
    expect(nextStepMs({ capMs: CAP, ...step })).toBeCloseTo(ms, 6);
  });

  it('paces a steady motion so that each frame it draws changes by the pace change', () => {
    // 0.03 least changes a millisecond (0.9 a step at the cap): from each drawn frame to the next.
    const rate = 0.03;
    let since = CAP;
    let change = rate * since;
    const drawnChanges = [];
    for (let step = 0; step < 6; step++) {
      const wait = nextStepMs({ capMs: CAP, change, sinceDrawnMs: since, drawn: true });
      since = wait;
      change = rate * wait;
      drawnChanges.push(change);
    }
    for (const c of drawnChanges) expect(c).toBeCloseTo(PACE_CHANGE, 6);
  });
});

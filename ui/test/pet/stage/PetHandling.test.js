// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import { PetHandling } from '../../../src/pet/stage/PetHandling.js';
import { PetSnapHint, SNAP_HINT_MS } from '../../../src/pet/stage/PetSnapHint.js';

function handlingOf() {
  const doc = document.implementation.createHTMLDocument('pet');
  const timers = [];
  const hint = new PetSnapHint({
    document: doc,
    setTimeout: (fn, ms) => timers.push({ fn, ms }),
    clearTimeout: (id) => timers.splice(id - 1, 1, null),
  });
  return { handling: new PetHandling({ hint }), hint, body: doc.body, timers };
}

describe('what the user is doing with her', () => {
  test.each([
    [false, false, false, false],
    [true, false, false, true],
    [false, true, false, true],
    [false, false, true, true],
  ])('left down %s, dragging %s, an interaction busy %s: interacting %s', (leftDown, dragging, busy, interacting) => {
    const { handling } = handlingOf();
    handling.adopt({ isBusy: busy });
    Object.assign(handling, { leftDown, dragging });
    expect(handling.interacting).toBe(interacting);
  });

  test('without a character only a press or a drag counts', () => {
    const { handling } = handlingOf();
    expect(handling.interacting).toBe(false);
    handling.leftDown = true;
    expect(handling.interacting).toBe(true);
  });

  test('stopping the snap moves the token on, cancels the glide and takes the hint away', () => {
    const { handling, hint, body, timers } = handlingOf();
    const glide = { cancel: vi.fn() };
    handling.startGlide(glide);
    hint.show(['left', 'bottom']);
    expect([body.getAttribute('data-snap-edge'), body.classList.contains('snap-confirm'), timers[0].ms]).toEqual(['left bottom', true, SNAP_HINT_MS]);
    const token = handling.snapToken;
    handling.stopSnapping();
    expect(handling.snapToken).toBe(token + 1);
    expect(glide.cancel).toHaveBeenCalledTimes(1);
    expect(handling.gliding).toBe(false);
    expect([body.getAttribute('data-snap-edge'), body.classList.contains('snap-confirm')]).toEqual([null, false]);
  });

  test('a glide that ended leaves a newer one running', () => {
    const { handling } = handlingOf();
    const old = { cancel() {} };
    const current = { cancel() {} };
    handling.startGlide(old);
    handling.startGlide(current);
    handling.endGlide(old);
    expect(handling.gliding).toBe(true);
    handling.endGlide(current);
    expect(handling.gliding).toBe(false);
  });
});

import { describe, test, expect } from 'vitest';
import { ClickSequenceClassifier, ClickSequenceResult } from '../../../src/pet/interaction/ClickSequenceClassifier.js';

const { none, doubt, comment, cooldown } = ClickSequenceResult;

function classifier() {
  const clock = { t: 0 };
  const c = new ClickSequenceClassifier({ now: () => clock.t });
  const clickAt = (times) =>
    times.map((t) => {
      clock.t = t;
      return c.registerClick();
    });
  return { c, clock, clickAt };
}

describe('click sequences', () => {
  test.each([
    ['third click exactly 3000 ms after the first', [0, 1500, 3000], [none, none, doubt]],
    ['third click 3001 ms after the first', [0, 1500, 3001], [none, none, none]],
    ['four quick clicks, then more within 4 s', [0, 500, 1000, 1500, 2000, 2500, 3000], [none, none, doubt, doubt, comment, comment, comment]],
    ['comment while five fall within 4 s (boundary included)', [0, 1000, 2000, 3000, 3900, 4500, 6000], [none, none, doubt, doubt, comment, comment, comment]],
    ['back to doubt once only four fall within 4 s', [0, 1000, 2000, 3000, 3900, 4500, 6001], [none, none, doubt, doubt, comment, comment, doubt]],
    ['old clicks fall out of the history', [0, 100, 6200, 6300], [none, none, none, none]],
  ])('%s', (_name, times, expected) => {
    expect(classifier().clickAt(times)).toEqual(expected);
  });

  test('the eighth click within 6 s starts a cooldown that swallows clicks, then counting starts afresh', () => {
    const { c, clock, clickAt } = classifier();
    expect(clickAt([0, 100, 200, 300, 400, 500, 600, 700])).toEqual([none, none, doubt, doubt, comment, comment, comment, cooldown]);
    expect(c.isInCooldown).toBe(true);
    // Clicks during the cooldown are not recorded: they neither extend it nor count later.
    expect(clickAt([800, 2000, 3699])).toEqual([cooldown, cooldown, cooldown]);
    clock.t = 3700;
    expect(c.isInCooldown).toBe(false);
    expect(clickAt([3700, 3800, 3900])).toEqual([none, none, doubt]);
  });

  test('reset forgets the clicks and a running cooldown', () => {
    const { c, clickAt } = classifier();
    clickAt([0, 100, 200, 300, 400, 500, 600, 700]);
    c.reset();
    expect(c.isInCooldown).toBe(false);
    expect(clickAt([800, 900, 1000])).toEqual([none, none, doubt]);
    c.reset();
    expect(clickAt([1100, 1200])).toEqual([none, none]);
  });
});

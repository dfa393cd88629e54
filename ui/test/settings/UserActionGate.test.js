import { describe, expect, test } from 'vitest';
import { UserActionGate, actionRefusal } from '../../src/settings/UserActionGate.js';

describe('actionRefusal', () => {
  const link = (at) => ({ name: 'open-url', at });
  test.each([
    ['the first action after a press', { name: 'open-url', acted: true, now: 5000, recent: [] }, null],
    ['no press in the frame', { name: 'open-url', acted: false, now: 5000, recent: [] }, 'no user action in its frame'],
    ['999 ms after one of its kind', { name: 'open-url', acted: true, now: 5999, recent: [link(5000)] }, 'less than a second after the one before'],
    ['a second after one of its kind', { name: 'open-url', acted: true, now: 6000, recent: [link(5000)] }, null],
    ['at once after one of another kind', { name: 'show-records', acted: true, now: 5100, recent: [link(5000)] }, null],
    [
      'a sixth within the minute',
      { name: 'show-records', acted: true, now: 50000, recent: [1000, 2000, 3000, 4000, 5000].map(link) },
      'more than 5 in a minute',
    ],
    ['a fifth within the minute', { name: 'open-url', acted: true, now: 50000, recent: [2000, 3000, 4000, 5000].map(link) }, null],
  ])('%s', (_, ask, refusal) => {
    expect(actionRefusal(ask)).toBe(refusal);
  });
});

describe('UserActionGate', () => {
  test('forgets actions after a minute, and those after a clock set back', () => {
    const clock = { time: 100000 };
    const gate = new UserActionGate({ now: () => clock.time, log: { warn() {} } });
    for (let i = 0; i < 5; i += 1) {
      expect(gate.admit('open-url', true)).toBe(true);
      clock.time += 1000;
    }
    expect(gate.admit('open-url', true)).toBe(false);
    clock.time = 164000;
    expect(gate.admit('open-url', true)).toBe(true);
    clock.time = 10000;
    expect(gate.admit('open-url', true)).toBe(true);
  });
});

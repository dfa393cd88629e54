import { describe, expect, test } from 'vitest';
import { UserActionGate, actionRefusal } from '../../src/settings/userActionGate.js';

describe('actionRefusal', () => {
  test.each([
    ['the first action after a press', { acted: true, now: 5000, recent: [] }, null],
    ['no press in the frame', { acted: false, now: 5000, recent: [] }, 'no user action in its frame'],
    ['999 ms after the one before', { acted: true, now: 5999, recent: [5000] }, 'less than a second after the one before'],
    ['a second after the one before', { acted: true, now: 6000, recent: [5000] }, null],
    ['a sixth within the minute', { acted: true, now: 50000, recent: [1000, 2000, 3000, 4000, 5000] }, 'more than 5 in a minute'],
    ['a fifth within the minute', { acted: true, now: 50000, recent: [2000, 3000, 4000, 5000] }, null],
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

import { describe, test, expect } from 'vitest';
import { PettingDailyState } from '../../../src/pet/interaction/PettingDailyState.js';

describe('the day of petting', () => {
  test.each([
    ['the newest first', ['a', 'b', 'c'], ['c', 'b', 'a']],
    ['four at most', ['a', 'b', 'c', 'd', 'e'], ['e', 'd', 'c', 'b']],
    ['a repeated id moves to the front', ['a', 'b', 'c', 'a'], ['a', 'c', 'b']],
    ['empty ids are ignored', ['a', '', null, undefined, 'b'], ['b', 'a']],
  ])('line memory: %s', (_name, ids, expected) => {
    const d = new PettingDailyState();
    for (const id of ids) d.recordDialogueId(id);
    expect(d.lastPettingDialogueIds).toEqual(expected);
  });

  test('sessions count until the local date changes, noticed at the next press or end', () => {
    const clock = { t: new Date(2026, 5, 1, 23, 58).getTime() };
    const d = new PettingDailyState({ epochNow: () => clock.t });
    d.beginPetting();
    d.endPetting(2000);
    d.endPetting(1500);
    d.recordDialogueId('x');
    expect([d.headPettingCountToday, d.lastPettingDialogueIds]).toEqual([2, ['x']]);

    clock.t = new Date(2026, 5, 2, 0, 1).getTime();
    expect([d.headPettingCountToday, d.lastPettingDialogueIds]).toEqual([2, ['x']]);
    d.beginPetting();
    expect([d.headPettingCountToday, d.lastPettingDialogueIds]).toEqual([0, []]);

    d.recordDialogueId('y');
    clock.t = new Date(2026, 5, 3, 9).getTime();
    d.endPetting(1200);
    expect([d.headPettingCountToday, d.lastPettingDialogueIds]).toEqual([1, []]);
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { DEFAULT_CHARACTER_ID } from '../../src/misskey/character.js';
import { CONTROL_REQUEST_KEY, TOKEN_KEY, USER_KEY, sessionRecordKey } from '../../src/misskey/origin.js';
import { dayLabelOf, timeLabelOf } from '../../src/records/dayLabels.js';
import { latestRounds } from '../../src/records/latestRounds.js';
import { ListScroller } from '../../src/records/ListScroller.js';
import { removeControlRequest } from '../../src/misskey/records.js';
import { affectsRecords, readRecordsContext } from '../../src/records/recordsContext.js';
import { manualClock } from '../support/clock.js';
import { memoryStorage } from '../support/storage.js';

describe('day and time labels', () => {
  // now: the instant the page labels against; zone: the page's time zone.
  it.each([
    ['same minute', '2026-03-10T01:00:00Z', '2026-03-10T01:00:00Z', 'Asia/Shanghai', '今天', '09:00'],
    ['just after local midnight', '2026-03-09T16:00:00Z', '2026-03-10T01:00:00Z', 'Asia/Shanghai', '今天', '00:00'],
    ['just before local midnight', '2026-03-09T15:59:59Z', '2026-03-10T01:00:00Z', 'Asia/Shanghai', '昨天', '23:59'],
    ['the same instants in UTC', '2026-03-09T15:59:59Z', '2026-03-10T01:00:00Z', 'UTC', '昨天', '15:59'],
    ['a UTC yesterday that is today in Shanghai', '2026-03-09T20:00:00Z', '2026-03-10T01:00:00Z', 'Asia/Shanghai', '今天', '04:00'],
    ['two days back', '2026-03-08T15:59:59Z', '2026-03-10T01:00:00Z', 'Asia/Shanghai', '3月8日', '23:59'],
    ['across a spring-forward night', '2026-03-07T12:00:00Z', '2026-03-09T04:30:00Z', 'America/New_York', '3月7日', '07:00'],
    ['the day before a spring-forward night', '2026-03-08T04:59:00Z', '2026-03-09T03:59:00Z', 'America/New_York', '昨天', '23:59'],
    ['last year', '2025-12-31T15:59:00Z', '2026-03-10T01:00:00Z', 'Asia/Shanghai', '2025年12月31日', '23:59'],
    ['new year in Shanghai, old year in UTC', '2025-12-31T16:30:00Z', '2026-03-10T01:00:00Z', 'UTC', '2025年12月31日', '16:30'],
    ['new year in Shanghai', '2025-12-31T16:30:00Z', '2026-03-10T01:00:00Z', 'Asia/Shanghai', '1月1日', '00:30'],
    ['a clock behind the message', '2026-03-11T03:00:00Z', '2026-03-10T01:00:00Z', 'Asia/Shanghai', '今天', '11:00'],
  ])('%s', (_, at, now, zone, day, time) => {
    expect(dayLabelOf(at, Date.parse(now), zone).label).toBe(day);
    expect(timeLabelOf(at, zone)).toBe(time);
  });

  it('gives one key per calendar day of the zone and nothing for unusable dates', () => {
    const now = Date.parse('2026-03-10T01:00:00Z');
    const key = (at, zone) => dayLabelOf(at, now, zone).key;
    expect(key('2026-03-09T16:00:00Z', 'Asia/Shanghai')).toBe(key('2026-03-10T15:59:59Z', 'Asia/Shanghai'));
    expect(key('2026-03-09T15:59:59Z', 'Asia/Shanghai')).not.toBe(key('2026-03-09T16:00:00Z', 'Asia/Shanghai'));
    expect(key('2026-03-09T15:59:59Z', 'UTC')).toBe(key('2026-03-09T16:00:00Z', 'UTC'));
    for (const unusable of ['', null, undefined, 'yesterday']) {
      expect(dayLabelOf(unusable, now, 'UTC')).toBeNull();
      expect(timeLabelOf(unusable, 'UTC')).toBe('');
    }
  });
});

describe('latest rounds', () => {
  const user = (n) => Array.from({ length: n }, () => ({ role: 'user' }));
  const rounds = (n) => Array.from({ length: n }, () => [{ role: 'user' }, { role: 'assistant' }]).flat();
  it.each([
    ['fewer than 50 rounds', rounds(10), 20, false],
    ['exactly 50 rounds and a full timeline', rounds(50), 100, true],
    ['49 rounds in a full timeline of 100', [{ role: 'assistant' }, { role: 'assistant' }, ...rounds(49)], 100, true],
    ['50 user messages and one more in 99 messages', [{ role: 'assistant' }, ...user(2), ...rounds(48)], 98, true],
    ['no user messages at all', [{ role: 'assistant' }, { role: 'assistant' }], 2, false],
    ['exactly 50 user messages, not full', [{ role: 'assistant' }, ...user(50)], 50, true],
  ])('%s', (_, messages, kept, truncated) => {
    const latest = latestRounds(messages);
    expect(latest.messages).toHaveLength(kept);
    expect(latest.truncated).toBe(truncated);
    expect(latest.messages).toEqual(messages.slice(messages.length - kept));
  });
});

describe('records context', () => {
  const stored = (entries) => {
    const storage = memoryStorage();
    for (const [key, value] of Object.entries(entries)) storage.setItem(key, value);
    return storage;
  };
  const userKey = sessionRecordKey('u1');
  it.each([
    ['nothing stored', {}, { signedIn: false, userId: '', session: null }],
    [
      'a full record',
      { [TOKEN_KEY]: 'stored 1', [USER_KEY]: '{"id":"u1"}', [userKey]: '{"id":"s1","name":"晚安","characterId":"c1","characterName":"小N"}' },
      { signedIn: true, userId: 'u1', session: { id: 's1', name: '晚安', characterId: 'c1', characterName: '小N' } },
    ],
    [
      'a bare record',
      { [TOKEN_KEY]: 'stored 1', [USER_KEY]: '{"id":"u1"}', [userKey]: '{"id":"s1","name":7}' },
      { signedIn: true, userId: 'u1', session: { id: 's1', name: 'Nuvel', characterId: DEFAULT_CHARACTER_ID, characterName: 'Nuvel' } },
    ],
    [
      'no user: the "current" record',
      { [TOKEN_KEY]: 'stored 1', [sessionRecordKey('')]: '{"id":"s2"}' },
      { signedIn: true, userId: '', session: expect.objectContaining({ id: 's2' }) },
    ],
    ['a user id that is no text', { [USER_KEY]: '{"id":5}' }, { signedIn: false, userId: '', session: null }],
    ['a session id that is no text', { [USER_KEY]: '{"id":"u1"}', [userKey]: '{"id":1}' }, { signedIn: false, userId: 'u1', session: null }],
    ['an unparsable user', { [TOKEN_KEY]: 'stored 1', [USER_KEY]: '{' }, { signedIn: false, userId: '', session: null }],
  ])('%s', (_, entries, context) => {
    expect(readRecordsContext(stored(entries))).toEqual(context);
  });

  it('removes the control request only while it is the one handled', () => {
    const storage = stored({ [CONTROL_REQUEST_KEY]: '{"at":5}' });
    removeControlRequest(storage, 4);
    expect(storage.getItem(CONTROL_REQUEST_KEY)).toBe('{"at":5}');
    removeControlRequest(storage, 5);
    expect(storage.getItem(CONTROL_REQUEST_KEY)).toBeNull();
  });

  it.each([
    [TOKEN_KEY, true],
    [USER_KEY, true],
    [CONTROL_REQUEST_KEY, true],
    [sessionRecordKey('u1'), true],
    ['nuvel_pet_settings_v1', false],
    [null, false],
  ])('a change of %s matters: %s', (key, matters) => {
    expect(affectsRecords(key)).toBe(matters);
  });
});

describe('list scrolling', () => {
  function scroller() {
    const clock = manualClock(0);
    const list = document.createElement('section');
    const toBottom = document.createElement('button');
    const geometry = { scrollHeight: 1000, clientHeight: 400 };
    for (const name of Object.keys(geometry)) Object.defineProperty(list, name, { get: () => geometry[name] });
    Object.defineProperty(list, 'scrollTop', { value: 0, writable: true });
    list.scrollTo = ({ top }) => {
      list.scrollTop = top;
    };
    const subject = new ListScroller(list, toBottom, {
      now: () => clock.now(),
      requestAnimationFrame: (fn) => clock.requestAnimationFrame(fn),
      cancelAnimationFrame: (id) => clock.cancelAnimationFrame(id),
      reducedMotion: () => false,
    });
    return { subject, list, toBottom, clock, geometry };
  }

  it.each([
    [544, true],
    [543, false],
    [600, true],
  ])('counts scrollTop %i of 1000 (400 visible) as at the bottom: %s', (top, atBottom) => {
    const { subject, list, toBottom } = scroller();
    list.scrollTop = top;
    list.dispatchEvent(new Event('scroll'));
    expect(subject.isAtBottom()).toBe(atBottom);
    expect(toBottom.classList.contains('show')).toBe(!atBottom);
  });

  it('puts a list just filled at its bottom at once, the to-bottom button hidden', () => {
    const { subject, list, toBottom } = scroller();
    subject.syncToBottom();
    expect(toBottom.classList.contains('show')).toBe(true);
    subject.pinBottom();
    expect(list.scrollTop).toBe(1000);
    expect(toBottom.classList.contains('show')).toBe(false);
  });

  it('follows the growing list for 2800 ms, and stops at a wheel turn or a press', () => {
    for (const stop of [null, 'wheel', 'pointerdown']) {
      const { subject, list, clock, geometry } = scroller();
      subject.pinBottom();
      clock.frame();
      expect(list.scrollTop).toBe(1000);
      list.scrollTop = 700; // the reader scrolls, the list keeps its height: left alone
      clock.frame();
      expect(list.scrollTop).toBe(700);
      if (stop) list.dispatchEvent(new Event(stop));
      geometry.scrollHeight = 1400; // a late image
      clock.frame();
      expect(list.scrollTop).toBe(stop ? 700 : 1400);
      clock.time = 2800;
      geometry.scrollHeight = 1600;
      clock.frame(0);
      expect(list.scrollTop).toBe(stop ? 700 : 1400);
      expect(clock.frames.size).toBe(0);
    }
  });

  it('puts the reader back within the scrollable range, and scrolls down on the button', () => {
    const { subject, list, toBottom, geometry } = scroller();
    subject.restore(250);
    expect(list.scrollTop).toBe(250);
    geometry.scrollHeight = 500;
    subject.restore(250);
    expect(list.scrollTop).toBe(100);
    toBottom.click();
    expect(list.scrollTop).toBe(500);
  });
});

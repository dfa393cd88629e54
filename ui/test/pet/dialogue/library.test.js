import { test, expect } from 'vitest';
import { DialogueLibrary, DIALOGUE_SCENES } from '../../../src/pet/dialogue/DialogueLibrary.js';
import { seeded } from '../../support/random.js';

const DAY = 86400000;
const NOW = new Date(2026, 0, 5, 9, 30).getTime();

// files: scene -> parsed file, a raw string body, a status number, or an Error to throw.
function serve(files) {
  const byPath = new Map(Object.entries(files).map(([scene, body]) => [DIALOGUE_SCENES[scene], body]));
  return async (path) => {
    const body = byPath.get(path);
    if (body === undefined) return new Response('', { status: 404 });
    if (body instanceof Error) throw body;
    if (typeof body === 'number') return new Response('{}', { status: body });
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status: 200 });
  };
}

async function library(files, { random = seeded(7), clock = { now: NOW } } = {}) {
  const lib = new DialogueLibrary({ fetch: serve(files), random, epochNow: () => clock.now });
  await lib.loadAll();
  return lib;
}

const line = (id, tags, extra = {}) => ({ id, text: `${id}的台词`, tags, enabled: true, ...extra });
const ids = (entries) => entries.map((e) => e?.id ?? null);
const draw = (lib, n, ...args) => Array.from({ length: n }, () => lib.selectByTag(...args));

test('loadAll completes when files are missing, unreachable, refused or malformed', async () => {
  const good = { entries: [line('a', ['head'])] };
  const lib = await library({
    interaction: good,
    head_petting: new Error('offline'),
    user_click: '{"entries": [',
    morning: 500,
    forenoon: 'null',
    lunch: '{"entries": "none"}',
    afternoon: '{"entries": [null, 3, {"id": "x", "tags": ["head"]}]}',
  });
  expect(lib.selectByTag('interaction', 'head').id).toBe('a');
  for (const scene of ['head_petting', 'user_click', 'morning', 'forenoon', 'lunch', 'afternoon', 'evening']) {
    expect(lib.selectByTag(scene, 'head')).toBeNull();
  }
  await expect(new DialogueLibrary({ fetch: undefined }).loadAll()).resolves.toBeUndefined();
});

test('loadAll asks for all eleven files at once and waits for every answer', async () => {
  const pending = [];
  const fetch = (path) => new Promise((resolve) => pending.push({ path, resolve }));
  const lib = new DialogueLibrary({ fetch, random: () => 0 });
  let done = false;
  const loading = lib.loadAll().then(() => (done = true));
  await Promise.resolve();
  expect(pending.map((p) => p.path).sort()).toEqual(Object.values(DIALOGUE_SCENES).sort());
  for (const p of pending.slice(1)) p.resolve(new Response('', { status: 404 }));
  await new Promise((r) => setTimeout(r, 0));
  expect(done).toBe(false);
  pending[0].resolve(new Response(JSON.stringify({ entries: [{ id: 'u', text: '你好。' }] })));
  await loading;
  expect(lib.selectRandom().id).toBe('u');
});

test('only enabled entries with text and the exact tag are candidates; a missing tag makes no bag', async () => {
  const lib = await library({
    interaction: {
      entries: [
        line('off', ['head'], { enabled: false }),
        { id: 'blank', text: ' \n', tags: ['head'] },
        { id: 'notext', tags: ['head'] },
        line('Head', ['Head']),
        line('on', ['head']),
      ],
    },
  });
  expect(ids(draw(lib, 3, 'interaction', 'head'))).toEqual(['on', 'on', 'on']);
  expect(lib.selectByTag('interaction', 'petting_soft')).toBeNull();
  expect([...lib._bags.keys()]).toEqual(['interaction:head']);
});

test('every bag is one full cycle before it is refilled', async () => {
  const entries = ['a', 'b', 'c', 'd', 'e'].map((id) => line(id, ['body']));
  const lib = await library({ interaction: { entries } });
  const cycles = [0, 1, 2].map(() => ids(draw(lib, 5, 'interaction', 'body')));
  for (const cycle of cycles) expect([...cycle].sort()).toEqual(['a', 'b', 'c', 'd', 'e']);
  expect(new Set(cycles.map((c) => c.join(''))).size).toBeGreaterThan(1);
});

test('exclusions act only when a bag is filled and never exclude every line or a line without id', async () => {
  const soft = ['head_petting', 'petting_soft'];
  const entries = [line('a', ['petting_soft']), line('b', ['petting_soft']), { text: '无名', tags: ['petting_soft'] }];
  const lib = await library({ head_petting: { entries } });
  const idOf = (e) => e.id ?? '';
  expect(
    draw(lib, 2, ...soft, new Set(['a']))
      .map(idOf)
      .sort(),
  ).toEqual(['', 'b']);
  expect(idOf(lib.selectByTag(...soft, new Set(['a', 'b'])))).toBe('');
  // Filled without exclusions, the bag still hands out lines excluded afterwards.
  const cycle = [lib.selectByTag(...soft), ...draw(lib, 2, ...soft, new Set(['a', 'b']))];
  expect(cycle.map(idOf).sort()).toEqual(['', 'a', 'b']);

  const both = await library({ head_petting: { entries: [line('a', ['petting_soft']), line('b', ['petting_soft'])] } });
  expect(ids(draw(both, 2, ...soft, new Set(['a', 'b']))).sort()).toEqual(['a', 'b']);
  expect(both.resolveEntry(entries[2]).entryId).toBe('');
});

test.each([
  // random 0.5 shuffles [a, b, c] to [a, c, b]; a boost switches to the weighted draw: b, a, c.
  ['no weights, no boost: a shuffle', [{}, {}, {}], 0, () => 0.5, ['a', 'c', 'b']],
  ['no weights, a boost: a weighted draw', [{}, {}, {}], 1, () => 0.5, ['b', 'a', 'c']],
  // A weight of 0 stays at 0.01 while the boost raises the others.
  ['weight 0 against 1, no boost', [{ weight: 1 }, { weight: 0 }], 0, () => 0.995, ['b', 'a']],
  ['weight 0 against 1, boost 99', [{ weight: 1 }, { weight: 0 }], 99, () => 0.995, ['a', 'b']],
])('bag: %s', async (_name, extras, boost, random, expected) => {
  const entries = extras.map((extra, i) => line('abc'[i], ['petting_active'], extra));
  const lib = await library({ head_petting: { entries } }, { random });
  expect(ids(draw(lib, expected.length, 'head_petting', 'petting_active', undefined, boost))).toEqual(expected);
});

test('a boost favours weighted lines over a seeded random', async () => {
  const entries = [line('light', ['petting_fast'], { weight: 0 }), line('heavy', ['petting_fast'], { weight: 1 })];
  const firstLight = async (boost) => {
    const lib = await library({ head_petting: { entries: structuredClone(entries) } }, { random: seeded(11) });
    let n = 0;
    for (let i = 0; i < 400; i++) if (draw(lib, 2, 'head_petting', 'petting_fast', undefined, boost)[0].id === 'light') n++;
    return n;
  };
  expect(await firstLight(0)).toBeGreaterThan(0);
  expect(await firstLight(0)).toBeLessThan(20);
  expect(await firstLight(9)).toBeLessThan(4);
});

test.each([
  // Preset last-said times; with random 0 a weighted bag keeps the order of its pool.
  ['all cooling: least recently said first', { a: 1, b: 3, c: 2 }, ['b', 'c', 'a']],
  ['only lines out of cooldown, then the oldest', { a: 1, b: 8, c: 2 }, ['b', 'c', 'a']],
  ['never said or 7 days ago counts as ready', { a: 1, b: undefined, c: 7 }, ['b', 'c', 'a']],
])('cooldown refill: %s', async (_name, daysAgo, expected) => {
  const entries = Object.entries(daysAgo).map(([id, d]) =>
    line(id, ['drag_fast'], { weight: 1, minRepeatDays: 7, ...(d === undefined ? {} : { lastSelectedDate: NOW - d * DAY }) }),
  );
  const clock = { now: NOW };
  const lib = await library({ interaction: { entries } }, { random: () => 0, clock });
  const said = [];
  for (const _ of expected) {
    said.push(lib.selectByTag('interaction', 'drag_fast'));
    clock.now += 1000;
  }
  expect(ids(said)).toEqual(expected);
  expect(said[0].lastSelectedDate).toBe(NOW);
});

test('cooldown counts whole days of the wall clock; no or non-positive days mean none', async () => {
  const entries = [
    line('week', ['hair'], { minRepeatDays: 7, lastSelectedDate: NOW - 7 * DAY }),
    line('soon', ['hair'], { minRepeatDays: 7, lastSelectedDate: NOW - 7 * DAY + 1 }),
    line('zero', ['hair'], { minRepeatDays: 0, lastSelectedDate: NOW }),
    line('none', ['hair'], { lastSelectedDate: NOW }),
  ];
  const lib = await library({ interaction: { entries } });
  expect(ids(draw(lib, 3, 'interaction', 'hair')).sort()).toEqual(['none', 'week', 'zero']);
});

test('random lines: click lines plus the time scene of the wall clock, time lines cooling down', async () => {
  const timeLine = (scene) => ({ entries: [line(scene, ['daily'], { weight: 1, minRepeatDays: 7 })] });
  const clock = { now: new Date(2026, 0, 5, 4, 59, 59).getTime() };
  // The largest draw takes the last entry of the pool, the time line.
  const lib = await library(
    { user_click: { entries: [{ id: 'click', text: '今天想探索什么呢？' }] }, deep_night: timeLine('deep_night'), morning: timeLine('morning') },
    { random: () => 0.999, clock },
  );
  expect(lib.selectRandom().id).toBe('deep_night');
  clock.now += 1000;
  expect(lib.selectRandom().id).toBe('morning');
  // Both time lines are cooling down now; the click line never does.
  expect(ids([lib.selectRandom(), lib.selectRandom()])).toEqual(['click', 'click']);
  clock.now += 7 * DAY;
  expect(lib.selectRandom().id).toBe('morning');
  expect((await library({})).selectRandom()).toBeNull();
});

test('scene lines use their file limits, random lines always 18 and 3', async () => {
  const text = '星'.repeat(10);
  const limits = { singlePageMaxChars: 4, maxPages: 5 };
  const lib = await library({
    interaction: { ...limits, entries: [line('t', ['tablet'], { text })] },
    user_click: { ...limits, entries: [{ id: 'u', text }] },
    head_petting: { singlePageMaxChars: '4', entries: [line('p', ['petting_end'], { text })] },
  });
  expect(lib.resolveSceneTag('interaction', 'tablet').pages.map((p) => p.text)).toEqual(['星星星星', '星星星星', '星星']);
  expect(lib.resolveRandom()).toEqual({ entryId: 'u', finalText: text, pages: [{ index: 0, text }] });
  expect(lib.resolveSceneTag('head_petting', 'petting_end').pages).toHaveLength(1);
  expect(lib.resolveSceneTag('interaction', 'face')).toBeNull();
});

test('resolving fills placeholders from the wall clock and drops lines that come out blank', async () => {
  const clock = { now: new Date(2026, 6, 1, 22, 0).getTime() };
  const lib = await library({}, { clock });
  expect(lib.resolveEntry({ id: 'y', text: '{nuvel_year}年的{time_period}\\{current_time}' })).toEqual({
    entryId: 'y',
    finalText: '3026年的深夜\\22:00',
    pages: [
      { index: 0, text: '3026年的深夜' },
      { index: 1, text: '22:00' },
    ],
  });
  expect(lib.resolveEntry({ id: 'gone', text: '{player_name}' })).toBeNull();
  expect(lib.resolveEntry({ id: 'empty', text: '   ' })).toBeNull();
  expect(lib.resolveEntry(null)).toBeNull();
});

// The shipped scene files: what the library, the petting controller and the click reactions rely on.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test, expect } from 'vitest';
import { PUBLIC_DIR } from '../../helpers/core.js';
import { DialogueLibrary, DIALOGUE_SCENES } from '../../../src/pet/dialogue/DialogueLibrary.js';

const readScene = (scene) => JSON.parse(readFileSync(join(PUBLIC_DIR, DIALOGUE_SCENES[scene]), 'utf8'));
const servePublic = async (path) => new Response(readFileSync(join(PUBLIC_DIR, path)));
const count = (items) => items.reduce((m, x) => ({ ...m, [x]: (m[x] ?? 0) + 1 }), {});
const len = (s) => s.length;
const three = (n) => String(n).padStart(3, '0');

const INTERACTION_TAGS = { head: 5, face: 5, ear_left: 4, ear_right: 4, hair: 4, body: 5, hand: 4, tablet: 4, click_doubt: 3, click_comment: 3, drag_fast: 4 };
const PETTING_TAGS = { petting_start: 7, petting_soft: 10, petting_active: 11, petting_fast: 7, petting_long: 8, petting_repeat: 7, petting_end: 8 };
const TIME_TAGS = {
  morning: { daily: 14, warm: 11, bright: 6, science_fiction: 6, playful: 4, care: 3, rest: 2, humor: 1, meal: 1 },
  forenoon: { daily: 12, science_fiction: 10, bright: 8, warm: 8, work: 4, care: 4, humor: 1, playful: 1 },
  lunch: { meal: 22, warm: 5, science_fiction: 5, care: 4, playful: 4, rest: 2, humor: 2, daily: 2, work: 2 },
  afternoon: { daily: 13, warm: 10, rest: 5, care: 5, science_fiction: 4, work: 4, bright: 3, humor: 2, playful: 2 },
  dinner: { meal: 23, warm: 5, care: 5, science_fiction: 5, playful: 4, daily: 3, work: 1, humor: 1, rest: 1 },
  evening: { warm: 12, daily: 10, rest: 8, science_fiction: 7, bright: 4, care: 3, playful: 3, work: 1 },
  late_night: { rest: 23, warm: 9, care: 5, humor: 4, science_fiction: 3, playful: 2, work: 1, daily: 1 },
  deep_night: { rest: 21, science_fiction: 6, warm: 5, care: 5, playful: 4, humor: 4, daily: 3 },
};
const TIME_SCENES = Object.keys(TIME_TAGS);

// The lines the character is known by.
const SAMPLES = [
  ['user_click', undefined, '呼……今天也辛苦啦。'],
  ['user_click', undefined, '今天想探索什么呢？'],
  ['user_click', undefined, '{nuvel_year}年也要加油呀。'],
  ['interaction', 'head', '嗯？我在呢。'],
  ['interaction', 'face', '脸要红了，快停下。'],
  ['interaction', 'ear_left', '左边这只更怕痒。'],
  ['interaction', 'hand', '嗯，牵到你啦。'],
  ['interaction', 'tablet', '想一起看看我的记录吗？'],
  ['interaction', 'click_doubt', '连续点我，是暗号吗？'],
  ['interaction', 'click_comment', '好啦好啦，我已经注意到你了。'],
  ['interaction', 'drag_fast', '我的咖啡要洒了！'],
  ['head_petting', 'petting_start', '等一下……只能一会儿哦'],
  ['head_petting', 'petting_soft', '嗯……力度刚刚好'],
  ['head_petting', 'petting_active', '唔……快要睡着了'],
  ['head_petting', 'petting_fast', '慢、慢一点呀'],
  ['head_petting', 'petting_long', '你还没有摸够吗'],
  ['head_petting', 'petting_repeat', '今天已经摸过很多次了'],
  ['head_petting', 'petting_end', '谢谢。刚才我很放松'],
  ['head_petting', 'petting_end', '结束了吗？\\我才没有舍不得'],
  ['morning', undefined, '早上好，今天慢慢来'],
  ['forenoon', undefined, '上午好，进度还顺利吗'],
  ['lunch', undefined, '午饭准备吃什么呀'],
  ['afternoon', undefined, '下午最容易悄悄走神'],
  ['dinner', undefined, '差不多到晚饭时间啦'],
  ['evening', undefined, '晚上好，今天顺利吗'],
];

test.each([
  ['user_click', { characterId: 'nuvel', category: 'interaction', scene: 'user_click', selectionMode: 'shuffle_bag', singlePageMaxChars: 18, maxPages: 3 }, 78],
  ['interaction', { characterId: 'nuvel', scene: 'interaction', selectionMode: 'shuffle_bag', singlePageMaxChars: 18, maxPages: 3 }, 45],
  [
    'head_petting',
    { characterId: 'nuvel', category: 'interaction', scene: 'head_petting', selectionMode: 'shuffle_bag', singlePageMaxChars: 18, maxPages: 3 },
    58,
  ],
  ...TIME_SCENES.map((scene) => [scene, { characterId: 'nuvel', category: 'time', scene }, 24]),
])('%s: file fields, entry count, unique ids, enabled lines with text', (scene, fields, entries) => {
  const { entries: list, ...head } = readScene(scene);
  expect(head).toEqual(fields);
  expect(list).toHaveLength(entries);
  expect(new Set(list.map((e) => e.id)).size).toBe(entries);
  for (const e of list) {
    expect(e.enabled).toBe(true);
    expect(e.text.trim()).not.toBe('');
    expect(e.text).toBe(e.text.trim());
    expect(/[\u4e00-\u9fff]/.test(e.text)).toBe(true);
  }
});

test('user_click: numbered ids, no tags or weights, one placeholder line and three doubled breaks', () => {
  const list = readScene('user_click').entries;
  expect(list.map((e) => e.id)).toEqual(list.map((_, i) => `nuvel_click_${three(i + 1)}`));
  expect(list.every((e) => e.tags === undefined && e.weight === undefined && e.minRepeatDays === undefined)).toBe(true);
  expect(list.filter((e) => e.text.includes('{')).map((e) => e.text)).toEqual(['{nuvel_year}年也要加油呀。']);
  const broken = list.filter((e) => e.text.includes('\\'));
  expect(broken).toHaveLength(3);
  for (const e of broken) {
    const pieces = e.text.split('\\\\');
    expect(pieces).toHaveLength(2);
    for (const p of pieces) expect([len(p) >= 9, len(p) <= 12]).toEqual([true, true]);
  }
  for (const e of list.filter((x) => !x.text.includes('\\'))) {
    expect(len(e.text)).toBeGreaterThanOrEqual(8);
    expect(len(e.text)).toBeLessThanOrEqual(19);
  }
});

test.each([
  ['interaction', INTERACTION_TAGS, (tag, i) => `interaction_${tag}_${i}`, undefined],
  ['head_petting', PETTING_TAGS, (tag, i) => `nuvel_${tag}_${three(i)}`, 1],
])('%s: one known tag a line, the counts per tag, ids by tag and number', (scene, tags, idOf, weight) => {
  const list = readScene(scene).entries;
  expect(list.every((e) => e.tags.length === 1 && e.weight === weight && e.minRepeatDays === undefined)).toBe(true);
  expect(count(list.map((e) => e.tags[0]))).toEqual(tags);
  const seen = {};
  for (const e of list) {
    const tag = e.tags[0];
    seen[tag] = (seen[tag] ?? 0) + 1;
    expect(e.id).toBe(idOf(tag, seen[tag]));
  }
});

test('interaction lines: 6 to 14 characters, no breaks; the ears share exactly two lines', () => {
  const list = readScene('interaction').entries;
  for (const e of list) {
    expect(len(e.text)).toBeGreaterThanOrEqual(6);
    expect(len(e.text)).toBeLessThanOrEqual(14);
    expect(e.text).not.toMatch(/[\\{]/);
  }
  const ear = (tag) => list.filter((e) => e.tags[0] === tag).map((e) => e.text);
  expect(ear('ear_left').filter((t) => ear('ear_right').includes(t))).toHaveLength(2);
});

test('head petting lines: eight with one break, pages of at most 11 characters', () => {
  const list = readScene('head_petting').entries;
  expect(list.filter((e) => e.text.includes('\\')).map((e) => e.text.split('\\').length)).toEqual(Array(8).fill(2));
  for (const e of list) for (const page of e.text.split('\\')) expect(len(page)).toBeLessThanOrEqual(11);
});

test.each(TIME_SCENES)('time scene %s: ids, weight 1, 7 days, two tags a line with their counts, short plain lines', (scene) => {
  const list = readScene(scene).entries;
  expect(list.map((e) => e.id)).toEqual(list.map((_, i) => `nuvel_time_${scene}_${three(i + 1)}`));
  for (const e of list) {
    expect([e.weight, e.minRepeatDays, e.tags.length, new Set(e.tags).size]).toEqual([1, 7, 2, 2]);
    expect(len(e.text)).toBeGreaterThanOrEqual(6);
    expect(len(e.text)).toBeLessThanOrEqual(11);
    expect(e.text).not.toMatch(/[\\{}]/);
  }
  expect(count(list.flatMap((e) => e.tags))).toEqual(TIME_TAGS[scene]);
});

test.each(SAMPLES)('%s %s has %s', (scene, tag, text) => {
  const line = readScene(scene).entries.find((e) => e.text === text);
  expect(line).toBeDefined();
  if (tag) expect(line.tags).toEqual([tag]);
});

test('every shipped line loads and resolves into bubble pages within the limits', async () => {
  const lib = new DialogueLibrary({ fetch: servePublic, random: () => 0.5, epochNow: () => new Date(2026, 0, 5, 12, 0).getTime() });
  await lib.loadAll();
  for (const scene of Object.keys(DIALOGUE_SCENES)) {
    for (const entry of readScene(scene).entries) {
      const line = lib.resolveEntry(entry);
      expect(line.entryId).toBe(entry.id);
      expect(line.pages.length).toBe(Math.max(1, entry.text.split('\\').filter((p) => p).length));
      for (const page of line.pages) expect(len(page.text)).toBeLessThanOrEqual(19);
    }
  }
  for (const [scene, tags] of [
    ['interaction', INTERACTION_TAGS],
    ['head_petting', PETTING_TAGS],
  ]) {
    for (const tag of Object.keys(tags)) expect(lib.resolveSceneTag(scene, tag)?.pages.length).toBeGreaterThan(0);
  }
  expect(lib.resolveRandom().finalText).not.toMatch(/[{}\\]/);
});

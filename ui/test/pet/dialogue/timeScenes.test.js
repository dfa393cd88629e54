import { test, expect } from 'vitest';
import { timeSceneOf, timePeriodLabel } from '../../../src/pet/dialogue/timeScenes.js';
import { expandPlaceholders } from '../../../src/pet/dialogue/placeholders.js';

const at = (h, m, s = 0) => new Date(2026, 0, 5, h, m, s);

test.each([
  [0, 0, 0, 'deep_night', '深夜'],
  [4, 59, 59, 'deep_night', '深夜'],
  [5, 0, 0, 'morning', '早晨'],
  [7, 59, 59, 'morning', '早晨'],
  [8, 0, 0, 'forenoon', '上午'],
  [10, 59, 0, 'forenoon', '上午'],
  [11, 0, 0, 'lunch', '午间'],
  [13, 59, 0, 'lunch', '午间'],
  [14, 0, 0, 'afternoon', '下午'],
  [16, 59, 0, 'afternoon', '下午'],
  [17, 0, 0, 'dinner', '晚餐'],
  [18, 59, 0, 'dinner', '晚餐'],
  [19, 0, 0, 'evening', '傍晚'],
  [19, 30, 0, 'evening', '傍晚'],
  [21, 59, 0, 'evening', '傍晚'],
  [22, 0, 0, 'late_night', '深夜'],
  [23, 59, 59, 'late_night', '深夜'],
])('%i:%i:%i is %s', (h, m, s, scene, label) => {
  expect(timeSceneOf(at(h, m, s))).toBe(scene);
  expect(timePeriodLabel(at(h, m, s))).toBe(label);
});

test.each([
  ['{player_year}', '2026'],
  ['{nuvel_year}年也要加油呀。', '3026年也要加油呀。'],
  ['{current_month}月{current_day}日', '01月05日'],
  ['现在{current_time}，{current_time}', '现在07:05，07:05'],
  ['{time_period}好', '早晨好'],
  ['{unknown_Token}你好{x}', '你好'],
  ['{a1}与{年}与{}', '{a1}与{年}与{}'],
  ['', ''],
  [undefined, undefined],
])('expands %j at five past seven on 5 January 2026', (text, expected) => {
  expect(expandPlaceholders(text, at(7, 5))).toBe(expected);
});

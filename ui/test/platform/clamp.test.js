import { expect, it } from 'vitest';
import { clamp } from '../../src/platform/clamp.js';

it.each([
  ['below', -3, 0, 1, 0],
  ['above', 7, 0, 1, 1],
  ['inside', 0.25, 0, 1, 0.25],
  ['on the low bound', 5, 5, 60, 5],
  ['on the high bound', 60, 5, 60, 60],
  ['minus infinity', -Infinity, 5, 60, 5],
  ['plus infinity', Infinity, 5, 60, 60],
  ['a range of one value', 3, 2, 2, 2],
  ['NaN', NaN, 0, 1, NaN],
])('%s: clamp(%s, %s, %s) is %s', (_, v, lo, hi, expected) => {
  expect(clamp(v, lo, hi)).toBe(expected);
});

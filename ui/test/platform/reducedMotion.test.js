import { expect, it } from 'vitest';
import { prefersReducedMotion } from '../../src/platform/reducedMotion.js';

const answering = (matches) => ({ matchMedia: (query) => ({ media: query, matches: query === '(prefers-reduced-motion: reduce)' && matches }) });

it.each([
  ['a window that asks for less motion', answering(true), true],
  ['a window that does not', answering(false), false],
  ['no window', undefined, false],
  ['a window without the query', {}, false],
  ['a query that answers nothing', { matchMedia: () => null }, false],
  [
    'a query that throws',
    {
      matchMedia() {
        throw new Error('not supported');
      },
    },
    false,
  ],
])('%s', (_, win, expected) => {
  expect(prefersReducedMotion(win)).toBe(expected);
});

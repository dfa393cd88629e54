// @vitest-environment jsdom
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { DrawerNav } from '../../src/settings/DrawerNav.js';
import { pageWindow } from './fakes.js';

// A bar 200px wide over 500px of buttons (jsdom has no layout, so the sizes are given).
function makeNav({ scrollWidth = 500, reduced = false } = {}) {
  document.body.innerHTML = '<nav><button data-panel="a">a</button></nav>';
  const nav = document.querySelector('nav');
  Object.defineProperties(nav, { clientWidth: { value: 200 }, scrollWidth: { value: scrollWidth } });
  const scrolls = [];
  nav.scrollTo = (options) => scrolls.push(options);
  const bar = new DrawerNav(nav, { window: pageWindow(), reducedMotion: () => reduced });
  return { nav, bar, scrolls, button: nav.querySelector('button') };
}

function fire(target, type, props = {}) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  for (const [key, value] of Object.entries(props)) Object.defineProperty(event, key, { value });
  target.dispatchEvent(event);
  return event;
}

const mouse = (props) => ({ pointerType: 'mouse', pointerId: 1, button: 0, ...props });
const classes = (nav) => ['more-left', 'more-right', 'dragging'].filter((c) => nav.classList.contains(c));

beforeEach(() => {
  document.body.innerHTML = '';
});

describe('edge fades', () => {
  test.each([
    [0, ['more-right']],
    [1, ['more-right']],
    [150, ['more-left', 'more-right']],
    [299, ['more-left']],
    [300, ['more-left']],
  ])('scrolled to %i', (left, expected) => {
    const { nav, bar } = makeNav();
    nav.scrollLeft = left;
    bar.refreshFades();
    expect(classes(nav)).toEqual(expected);
  });
});

describe('keeping a button in view', () => {
  test.each([
    ['left of the view', 100, 60, 200, 76],
    ['near the left edge', 20, 60, 0, 0],
    ['inside', 80, 60, 40, null],
    ['right of the view', 300, 60, 0, 184],
  ])('%s', (_, offsetLeft, width, scrollLeft, target) => {
    const { nav, bar, scrolls, button } = makeNav();
    Object.defineProperties(button, { offsetLeft: { value: offsetLeft }, offsetWidth: { value: width } });
    nav.scrollLeft = scrollLeft;
    bar.scrollIntoView(button);
    expect(scrolls).toEqual(target === null ? [] : [{ left: target, behavior: 'smooth' }]);
  });

  test('without smooth scrolling when reduced motion is preferred', () => {
    const { bar, scrolls, button } = makeNav({ reduced: true });
    Object.defineProperties(button, { offsetLeft: { value: 300 }, offsetWidth: { value: 60 } });
    bar.scrollIntoView(button);
    expect(scrolls).toEqual([{ left: 184, behavior: 'auto' }]);
  });
});

describe('wheel', () => {
  test.each([
    ['pixels', { deltaY: 40, deltaX: 0, deltaMode: 0 }, 500, 40, true],
    ['lines', { deltaY: 3, deltaX: 0, deltaMode: 1 }, 500, 48, true],
    ['a sideways wheel', { deltaY: 10, deltaX: 20, deltaMode: 0 }, 500, 0, false],
    ['a bar that fits', { deltaY: 40, deltaX: 0, deltaMode: 0 }, 200, 0, false],
  ])('%s', (_, deltas, scrollWidth, left, prevented) => {
    const { nav } = makeNav({ scrollWidth });
    const event = fire(nav, 'wheel', deltas);
    expect([nav.scrollLeft, event.defaultPrevented]).toEqual([left, prevented]);
  });
});

describe('mouse drag', () => {
  test('starts after 5px, follows the pointer and swallows the click that ends it', () => {
    const { nav, button } = makeNav();
    const clicked = vi.fn();
    button.addEventListener('click', clicked);
    nav.scrollLeft = 100;
    fire(button, 'pointerdown', mouse({ clientX: 50 }));
    fire(nav, 'pointermove', mouse({ clientX: 46 }));
    expect([nav.classList.contains('dragging'), nav.scrollLeft]).toEqual([false, 100]);
    fire(nav, 'pointermove', mouse({ clientX: 20 }));
    expect([nav.classList.contains('dragging'), nav.scrollLeft]).toEqual([true, 130]);
    fire(nav, 'pointerup', mouse({ clientX: 20 }));
    button.click();
    button.click();
    expect([nav.classList.contains('dragging'), clicked.mock.calls.length]).toEqual([false, 1]);
  });

  test.each([
    ['a touch', { pointerType: 'touch' }, 500],
    ['the secondary button', { button: 2 }, 500],
    ['a bar that fits', {}, 200],
  ])('%s does not drag', (_, props, scrollWidth) => {
    const { nav, button } = makeNav({ scrollWidth });
    const clicked = vi.fn();
    button.addEventListener('click', clicked);
    fire(button, 'pointerdown', mouse({ clientX: 50, ...props }));
    fire(nav, 'pointermove', mouse({ clientX: 0, ...props }));
    fire(nav, 'pointerup', mouse({ clientX: 0, ...props }));
    button.click();
    expect([nav.classList.contains('dragging'), nav.scrollLeft, clicked.mock.calls.length]).toEqual([false, 0, 1]);
  });
});

// Page elements where the user sees them on the screen, and clicks on them with the pointer.
import { waitFor } from './tools.mjs';

// Script expression finding the switch of the settings row titled `text`.
export const settingsSwitch = (text) =>
  `[...document.querySelectorAll('.row')].find((row) => row.querySelector('.label')?.firstChild?.textContent === ${JSON.stringify(text)})?.querySelector('label.sw')`;

// Page script answering the rectangle of the element `expression` finds, scrolled into sight
// first as a user would (null when there is none).
const rectOf = (expression) => `const el = ${expression};
  if (!el) return null;
  el.scrollIntoView({ block: 'center' });
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const r = el.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };`;

// The screen rectangle of the element `expression` finds in the view of window `name`.
export async function elementOnScreen(run, name, expression) {
  const rect = await run.page(name, rectOf(expression));
  if (!rect) throw new Error(`${name}: nothing found by ${expression}`);
  const g = await run.desktop.geometry(await run.window(name));
  return { x: g.x + rect.x, y: g.y + rect.y, width: rect.width, height: rect.height, cx: g.x + rect.x + rect.width / 2, cy: g.y + rect.y + rect.height / 2, window: g };
}

// The element once it stands still on the screen: panels that slide in, grow to their content or
// follow the window's placement move what they hold for a moment, and a user waits for the
// button to stop before aiming at it.
async function steadyOnScreen(run, name, expression) {
  let last = null;
  return waitFor(
    `${name}: ${expression} to stand still`,
    async () => {
      const r = await elementOnScreen(run, name, expression);
      const still = last && ['x', 'y', 'width', 'height'].every((key) => Math.abs(r[key] - last[key]) < 1);
      last = r;
      return still && r;
    },
    { limitMs: 15_000, everyMs: 150 },
  );
}

// Whether the element is what the page has under the pointer at (x, y) on the screen.
function underPointer(run, name, expression, r) {
  return run.page(
    name,
    `const el = ${expression};
    const hit = document.elementFromPoint(arguments[0], arguments[1]);
    return Boolean(el && hit && el.contains(hit));`,
    r.cx - r.window.x,
    r.cy - r.window.y,
  );
}

// Clicks the element with the pointer, pressed only once the pointer rests on it: one moved
// under the pointer meanwhile is aimed at again.
export async function clickOn(run, name, expression) {
  return waitFor(
    `${name}: ${expression} under the pointer`,
    async () => {
      const r = await steadyOnScreen(run, name, expression);
      await run.desktop.rest(r.cx, r.cy);
      if (!(await underPointer(run, name, expression, r))) return false;
      await run.desktop.clickHere();
      return r;
    },
    { limitMs: 30_000, everyMs: 100 },
  );
}

// Clicks, with the pointer, the element that `expression` finds inside the first iframe of the
// page of window `name` (a page of another origin included).
export async function clickInFrame(run, name, expression) {
  return waitFor(
    `${name}, its frame: ${expression} under the pointer`,
    async () => {
      const frame = await elementOnScreen(run, name, `document.querySelector('iframe')`);
      const inner = await run.pageFrame(name, rectOf(expression));
      if (!inner) return false;
      const x = inner.x + inner.width / 2;
      const y = inner.y + inner.height / 2;
      await run.desktop.rest(frame.x + x, frame.y + y);
      const hit = await run.pageFrame(
        name,
        `const el = ${expression}; const hit = document.elementFromPoint(arguments[0], arguments[1]); return Boolean(el && hit && el.contains(hit));`,
        x,
        y,
      );
      if (!hit) return false;
      await run.desktop.clickHere();
      return true;
    },
    { limitMs: 30_000, everyMs: 200 },
  );
}

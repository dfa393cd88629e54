// Page elements where the user sees them on the screen, and clicks on them with the pointer.

// Script expression finding the switch of the settings row titled `text`.
export const settingsSwitch = (text) =>
  `[...document.querySelectorAll('.row')].find((row) => row.querySelector('.label')?.firstChild?.textContent === ${JSON.stringify(text)})?.querySelector('label.sw')`;

// The screen rectangle of the element `expression` finds in the view of window `name`, scrolled
// into sight first as a user would.
export async function elementOnScreen(run, name, expression) {
  const rect = await run.page(
    name,
    `const el = ${expression};
    if (!el) return null;
    el.scrollIntoView({ block: 'center' });
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const r = el.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };`,
  );
  if (!rect) throw new Error(`${name}: nothing found by ${expression}`);
  const g = await run.desktop.geometry(await run.window(name));
  return { x: g.x + rect.x, y: g.y + rect.y, width: rect.width, height: rect.height, cx: g.x + rect.x + rect.width / 2, cy: g.y + rect.y + rect.height / 2 };
}

export async function clickOn(run, name, expression) {
  const r = await elementOnScreen(run, name, expression);
  await run.desktop.click(r.cx, r.cy);
  return r;
}

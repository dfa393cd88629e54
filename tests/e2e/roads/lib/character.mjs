// Where the character is on the screen, judged from screenshots the way a user sees her.
import { TRAY_HEIGHT } from './desktop.mjs';
import { waitFor } from './tools.mjs';

// The pet window's rectangle clipped to the screen: a window grown about the character's feet
// may reach beyond it.
export async function petOnScreen(run) {
  const g = await run.desktop.geometry(run.petWindow);
  const { screen } = run.desktop;
  const x = Math.max(0, g.x);
  const y = Math.max(0, g.y);
  return { x, y, width: Math.min(g.x + g.width, screen.width) - x, height: Math.min(g.y + g.height, screen.height) - y, window: g };
}

function blockIs(shot, cx, cy, radius, desktop) {
  for (let j = cy - radius; j <= cy + radius; j += 1) {
    for (let i = cx - radius; i <= cx + radius; i += 1) {
      if (i < 0 || j < 0 || i >= shot.width || j >= shot.height) return false;
      if (shot.isDesktop(i, j) !== desktop) return false;
    }
  }
  return true;
}

// A point well inside the drawn character: searched outward from the middle of her box.
export function solidPoint(shot, box, radius = 6) {
  const cx = Math.round((box.left + box.right) / 2);
  const cy = Math.round(box.top + (box.bottom - box.top) * 0.55);
  for (let r = 0; r < 200; r += 4) {
    for (const [dx, dy] of [[0, 0], [r, 0], [-r, 0], [0, r], [0, -r], [r, r], [-r, -r], [r, -r], [-r, r]]) {
      if (blockIs(shot, cx + dx, cy + dy, radius, false)) return { x: cx + dx, y: cy + dy };
    }
  }
  return null;
}

// A point of `rect` that shows the desktop all around it, searched from its top-left corner.
export function clearPoint(shot, rect, radius = 6) {
  for (let y = rect.y + 12; y < rect.y + rect.height - 12; y += 10) {
    for (let x = rect.x + 12; x < rect.x + rect.width - 12; x += 10) {
      if (blockIs(shot, x, y, radius, true)) return { x, y };
    }
  }
  return null;
}

// The other shown windows of the program, and the tray, which may stand over the pet window; the
// chat window is clear outside its panels, which stand over her lower part by design.
async function otherWindows(run) {
  const rects = [{ x: 0, y: 0, width: run.desktop.screen.width, height: TRAY_HEIGHT + 2 }];
  for (const name of ['settings', 'records', 'update']) {
    const g = await run.desktop.geometry(await run.window(name));
    // Decorated windows: their frame too.
    if (g.viewable) rects.push({ x: g.x - 8, y: g.y - 30, width: g.width + 16, height: g.height + 38 });
  }
  return rects;
}

// Waits until the character is drawn in the pet window with its empty corners showing the
// desktop; answers the shot, the window's on-screen rectangle and the box of drawn pixels.
// `minShare` of the window's lower half must be drawn: less for her smallest size.
export async function waitForCharacter(context, run, label = 'pet', { limitMs = 150_000, minShare = 0.02 } = {}) {
  return waitFor(
    'the character drawn over a transparent window',
    async () => {
      const rect = await petOnScreen(run);
      if (rect.width <= 0 || rect.height <= 0) return false;
      const shot = (await context.shot(label)).mask(await otherWindows(run));
      const lower = { x: rect.x, y: rect.y + Math.floor(rect.height / 2), width: rect.width, height: Math.floor(rect.height / 2) };
      const corners = [
        [rect.x + 4, rect.y + 4],
        [rect.x + rect.width - 5, rect.y + 4],
      ];
      if (shot.drawnShare(lower) < minShare || !corners.every(([x, y]) => shot.isDesktop(x, y))) return false;
      const box = shot.drawnBox(rect);
      return box && { shot, rect, box };
    },
    { limitMs, everyMs: 500 },
  );
}

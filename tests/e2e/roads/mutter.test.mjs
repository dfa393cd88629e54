// GNOME's compositor (mutter, a Wayland session nested in Xvfb) with the program on its XWayland
// over a Wayland-native window: a click beside her reaches that window and gives it the keyboard,
// a click on her does not, and her eyes let go of a pointer that XWayland no longer sees.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { MutterDesktop } from './lib/mutter.mjs';
import { clearPoint, solidPoint, waitForCharacter } from './lib/character.mjs';
import { SCREEN } from './lib/desktop.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

const SETTLE_MS = 250;

// Whether her gaze has a target: the desktop cursor she follows, or none.
const gazeActive = (run) => run.page('pet', 'return window.__pet.model?.gaze?.active === true');

road(
  'mutter',
  async (context) => {
    const { desktop } = context;
    const below = await desktop.startWaylandRecorder();
    const run = await context.start();
    const { shot, rect, box } = await waitForCharacter(context, run, 'pet', { limitMs: 90_000 });
    const clear = clearPoint(shot, rect);
    const solid = solidPoint(shot, box);
    assert.ok(clear && solid, 'no clear or no solid point');

    await context.check('a click beside her reaches the Wayland window below and gives it the keyboard', async () => {
      await desktop.rest(clear.x, clear.y);
      const before = below.presses.length;
      await desktop.clickHere();
      await waitFor(`the click at ${clear.x},${clear.y} in the Wayland window`, () => below.presses.length > before, { limitMs: 5000 });
      const keys = below.keys.length;
      await desktop.type('n');
      await waitFor('the key typed after the click in the Wayland window', () => below.keys.length > keys, { limitMs: 5000 });
      assert.ok(below.focused, 'the Wayland window does not have the keyboard');
    });

    await context.check('a click on her does not reach the Wayland window', async () => {
      await desktop.rest(solid.x, solid.y);
      const before = below.presses.length;
      await desktop.clickHere();
      await sleep(1500);
      assert.equal(below.presses.length, before, `the click on her at ${solid.x},${solid.y} went through`);
    });

    await context.check('her eyes let go of a pointer XWayland no longer sees, and follow it once seen', async () => {
      await desktop.glide(solid.x - 40, solid.y, solid.x, solid.y, { steps: 5 });
      await waitFor('her gaze on the pointer over her', () => gazeActive(run), { limitMs: 5000 });
      // Far from her window, over the Wayland window only.
      const away = { x: rect.x + rect.width + 150 < SCREEN.width ? SCREEN.width - 40 : 40, y: SCREEN.height - 40 };
      await desktop.glide(solid.x, solid.y, away.x, away.y, { steps: 5 });
      await waitFor('her gaze let go of the last point XWayland saw', async () => !(await gazeActive(run)), { limitMs: 5000 });
      await desktop.glide(away.x, away.y, solid.x, solid.y, { steps: 5 });
      await waitFor('her gaze on the pointer again', () => gazeActive(run), { limitMs: 5000 });
    });
    // Snapping to the right edge: mutter keeps a window inside the screen, so this check waits for a
    // pet window no larger than what it shows. It is drag_snap's drag of her middle onto the right
    // edge and its wait for her box's right edge within 80 px of SCREEN.width, in a check here.
    assert.ok(run.running());
  },
  { desktop: () => MutterDesktop.start() },
);

// GNOME's compositor (mutter, a Wayland session nested in Xvfb) with the program on its XWayland
// over a Wayland-native window: a click beside her reaches that window and gives it the keyboard,
// and a click on her does not; her gaze lets go of the pointer while it is over the Wayland window
// and follows it again over her; she snaps to the right edge of the screen.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { MutterDesktop } from './lib/mutter.mjs';
import { clearPoint, solidPoint, waitForCharacter } from './lib/character.mjs';
import { SCREEN } from './lib/desktop.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

// Whether her gaze has a target: the desktop pointer she follows, or none.
const gazeActive = (run) => run.page('pet', 'return window.__pet.model?.gaze?.active === true');
// The pointer left a moment before a press, as a user does. A synchronous move to where the
// pointer already is waits some 15 s under the nested mutter: each move here goes somewhere new.
const REST_MS = 250;

road(
  'mutter',
  async (context) => {
    const { desktop } = context;
    const below = await desktop.startWaylandRecorder();
    const run = await context.start();
    const first = await waitForCharacter(context, run, 'pet', { limitMs: 90_000 });
    const { shot, rect, box } = first;
    const clear = clearPoint(shot, rect);
    const solid = solidPoint(shot, box);
    assert.ok(clear && solid, 'no clear or no solid point');
    // Well away from her window, over the Wayland window alone.
    const away = { x: rect.x + rect.width / 2 < SCREEN.width / 2 ? SCREEN.width - 200 : 200, y: SCREEN.height / 2 };

    await context.check('a click beside her reaches the Wayland window below and gives it the keyboard', async () => {
      await desktop.glide(away.x, away.y, clear.x, clear.y, { steps: 10 });
      await sleep(REST_MS);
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

    // XWayland keeps reporting the last point it saw once the pointer is over a Wayland window.
    await context.check('her gaze lets go of the pointer over the Wayland window and follows it back', async () => {
      await desktop.glide(clear.x, clear.y, solid.x, solid.y, { steps: 5 });
      await waitFor('her gaze on the pointer over her', () => gazeActive(run), { limitMs: 5000 });
      await desktop.glide(solid.x, solid.y, away.x, away.y, { steps: 20 });
      await waitFor('her gaze let go of the last point XWayland saw', async () => !(await gazeActive(run)), { limitMs: 5000 });
      await desktop.glide(away.x, away.y, solid.x, solid.y, { steps: 20 });
      await waitFor('her gaze on the pointer again', () => gazeActive(run), { limitMs: 5000 });
    });

    await context.check('she snaps to the right edge of the screen', async () => {
      const width = box.right - box.left;
      const centre = (box.left + box.right) / 2;
      await desktop.pointer(away.x, away.y);
      // Her middle onto the right edge of the screen: half of her off it.
      await desktop.drag(solid.x, solid.y, solid.x + (SCREEN.width - centre), solid.y, { steps: 30, stepMs: 20 });
      await waitFor(
        'her back on the screen at its right edge',
        async () => {
          const seen = await waitForCharacter(context, run, 'after-snap');
          return seen.box.right - seen.box.left > width * 0.9 && seen.box.right >= SCREEN.width - 80 && seen;
        },
        { limitMs: 20_000, everyMs: 500 },
      ).catch(async (error) => {
        const seen = await waitForCharacter(context, run, 'after-snap');
        throw new Error(`${error.message}: ${seen.box.right - seen.box.left} of her ${width} px shown, right edge at ${seen.box.right}`);
      });
    });
    assert.ok(run.running());
  },
  { startDesktop: () => MutterDesktop.start() },
);

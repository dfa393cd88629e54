// GNOME's compositor (mutter, a Wayland session nested in Xvfb) with the program on its XWayland
// over a Wayland-native window: a click beside her reaches that window and gives it the keyboard,
// and a click on her does not.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { MutterDesktop } from './lib/mutter.mjs';
import { clearPoint, solidPoint, waitForCharacter } from './lib/character.mjs';
import { SCREEN } from './lib/desktop.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

const SETTLE_MS = 250;

road(
  'mutter',
  async (context) => {
    const { desktop } = context;
    const below = await desktop.startWaylandRecorder();
    const run = await context.start();
    const { shot, rect, box } = await waitForCharacter(context, run, 'pet', { limitMs: 90_000 });
    // Away from the screen's edges, where mutter has seen the pointer move.
    const clear = clearPoint(shot, { x: rect.x + 60, y: rect.y + 60, width: rect.width - 120, height: rect.height - 120 });
    const solid = solidPoint(shot, box);
    assert.ok(clear && solid, 'no clear or no solid point');

    await context.check('a click beside her reaches the Wayland window below and gives it the keyboard', async () => {
      await desktop.glide(SCREEN.width - 100, SCREEN.height / 2, clear.x, clear.y, { steps: 10 });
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

    // Snapping to the right edge: mutter keeps a window inside the screen, so this check waits for a
    // pet window no larger than what it shows. It is drag_snap's drag of her middle onto the right
    // edge and its wait for her box's right edge within 80 px of SCREEN.width, in a check here.
    assert.ok(run.running());
  },
  { startDesktop: () => MutterDesktop.start() },
);

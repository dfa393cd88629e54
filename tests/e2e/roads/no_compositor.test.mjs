// A desktop without a compositing manager (openbox alone): the pet and chat windows show only what
// they draw, so the desktop shows around her and beside the chat's panels, and clicks there reach
// the window below.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { openChat } from './lib/chat.mjs';
import { clearPoint, solidPoint, waitForCharacter } from './lib/character.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

// The hit test no longer follows the cursor, but a user's click still comes a moment after the
// pointer arrives.
const SETTLE_MS = 250;

// Pixels of `rect` that are nearly black: what a window without a compositor shows where it is
// transparent. Her own art has none so dark.
function blackShare(shot, { x, y, width, height }) {
  let black = 0;
  let total = 0;
  for (let j = y; j < y + height; j += 2) {
    for (let i = x; i < x + width; i += 2) {
      const [r, g, b] = shot.pixel(i, j);
      total += 1;
      if (r + g + b < 40) black += 1;
    }
  }
  return black / Math.max(1, total);
}

road(
  'no_compositor',
  async (context) => {
    const { desktop } = context;
    const below = await desktop.startClickRecorder();
    const run = await context.start();
    const clickAt = async ({ x, y }) => {
      await desktop.pointer(x, y);
      await sleep(SETTLE_MS);
      const before = below.presses.length;
      await desktop.clickHere();
      return before;
    };

    const { shot, rect, box } = await waitForCharacter(context, run, 'pet', { limitMs: 60_000 });
    await context.check('her window shows the desktop around her, with no dark band', () => {
      const share = shot.drawnShare(rect);
      assert.ok(share < 0.5, `${Math.round(share * 100)} % of her ${rect.width} x ${rect.height} window is not the desktop`);
      const black = blackShare(shot, rect);
      assert.ok(black < 0.005, `${(black * 100).toFixed(2)} % of her window is black`);
    });

    await context.check('a click beside her reaches the window below; one on her does not', async () => {
      const clear = clearPoint(shot, rect);
      const solid = solidPoint(shot, box);
      assert.ok(clear && solid, 'no clear or no solid point');
      let before = await clickAt(clear);
      await waitFor(`the click at ${clear.x},${clear.y} below her`, () => below.presses.length > before, { limitMs: 5000 });
      before = await clickAt(solid);
      await sleep(1500);
      assert.equal(below.presses.length, before, `the click on her at ${solid.x},${solid.y} went through`);
    });

    await context.check('the chat window shows only its panels, and a click beside them reaches the window below', async () => {
      const { chat } = await openChat(context, run);
      const g = await desktop.geometry(chat);
      // The panels come up from the window's bottom edge; its top corners stand clear of them (and
      // of her, where her window lies over them).
      const corners = [
        [g.x + 6, g.y + 6],
        [g.x + g.width - 7, g.y + 6],
      ];
      // The panels' outline follows the first grid a moment later.
      let black = 1;
      await waitFor(
        'the chat window clear outside its panels, with no dark band',
        async () => {
          const taken = await context.shot('chat');
          black = blackShare(taken, { x: g.x, y: g.y, width: g.width, height: g.height });
          return corners.every(([x, y]) => taken.isDesktop(x, y)) && black < 0.005;
        },
        { limitMs: 15_000, everyMs: 500 },
      ).catch((error) => {
        throw new Error(`${error.message}: ${(black * 100).toFixed(2)} % of the chat window is black`);
      });
      const [x, y] = corners[0];
      const before = await clickAt({ x, y });
      await waitFor(`the click at ${x},${y} beside the chat's panels`, () => below.presses.length > before, { limitMs: 5000 });
    });
    assert.ok(run.running());
  },
  { compositor: false },
);

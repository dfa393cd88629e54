// Drag and snap: the character dragged half off the screen comes back to the edge, and her
// position survives a restart.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { solidPoint, waitForCharacter } from './lib/character.mjs';
import { SCREEN } from './lib/desktop.mjs';
import { settledGeometry } from './lib/moves.mjs';
import { Tray } from './lib/tray.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

road('drag_snap', async (context) => {
  const { desktop } = context;
  let run = await context.start();
  const first = await waitForCharacter(context, run, 'before-drag');
  const width = first.box.right - first.box.left;
  const grab = solidPoint(first.shot, first.box);
  const centre = (first.box.left + first.box.right) / 2;
  // Her middle onto the right edge of the screen: half of her off it.
  await desktop.drag(grab.x, grab.y, grab.x + (SCREEN.width - centre), grab.y, { steps: 30, stepMs: 20 });
  // The snap may set off a moment after the release; she glides back to the edge.
  const after = await waitFor(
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
  assert.ok(after.box.left > first.box.left + 100, 'she was not dragged at all');
  const rest = await settledGeometry(run);

  // Quit and start again in the same home: she stands where she was left.
  await context.check('her position survives a restart', async () => {
    await sleep(1000);
    await new Tray(desktop).choose('退出桌宠');
    assert.deepEqual(await run.child.exited, { code: 0, signal: null });
    run = await context.start();
    await waitForCharacter(context, run, 'after-restart');
    const again = await settledGeometry(run);
    assert.ok(Math.abs(again.x - rest.x) <= 2 && Math.abs(again.y - rest.y) <= 2, `restarted at ${again.x},${again.y}, left at ${rest.x},${rest.y}`);
  });
});

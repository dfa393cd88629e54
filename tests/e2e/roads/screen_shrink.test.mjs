// The screen shrinks under her (a lower mode, a monitor unplugged): she is moved just enough to
// stand wholly on what is left, and a position saved on a screen that is gone brings her back
// on the one that is there.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { solidPoint, waitForCharacter } from './lib/character.mjs';
import { SCREEN } from './lib/desktop.mjs';
import { settledGeometry } from './lib/moves.mjs';
import { Tray } from './lib/tray.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

const SMALL = { width: 1024, height: 600 };

// Her line after a drag (a bubble above her head) has gone by then.
const LINE_GONE_MS = 7000;

// Dragged into the bottom-right corner of the large screen, where she snaps; beyond the small
// screen's right edge.
async function intoTheCorner(context, run, label) {
  const seen = await waitForCharacter(context, run, label);
  const grab = solidPoint(seen.shot, seen.box);
  await context.desktop.drag(grab.x, grab.y, grab.x + (SCREEN.width - seen.box.right) + 40, grab.y + (SCREEN.height - seen.box.bottom) + 40, {
    steps: 25,
    stepMs: 20,
  });
  await settledGeometry(run);
  await sleep(LINE_GONE_MS);
  const there = await waitForCharacter(context, run, `${label}-corner`);
  assert.ok(there.box.left > SMALL.width, `she stands at ${there.box.left}, not beyond the small screen`);
  return there;
}

function wholeOn(box, screen) {
  return box.left >= 0 && box.top >= 0 && box.right < screen.width && box.bottom < screen.height;
}

road('screen_shrink', async (context) => {
  const { desktop } = context;
  let run = await context.start();
  // Her height as drawn, the measure of a cut: what stands off the screen is not drawn.
  const start = await waitForCharacter(context, run, 'start');
  const height = start.box.bottom - start.box.top;
  await intoTheCorner(context, run, 'large');

  await context.check('a smaller screen mode brings her onto what is left, just far enough', async () => {
    await desktop.setMode(SMALL.width, SMALL.height);
    const seen = await waitFor(
      'her wholly on the smaller screen',
      async () => {
        const shot = await waitForCharacter(context, run, 'small', { limitMs: 20_000 });
        return wholeOn(shot.box, SMALL) && Math.abs(shot.box.bottom - shot.box.top - height) <= 4 && shot;
      },
      { limitMs: 30_000, everyMs: 500 },
    ).catch(async (error) => {
      const g = await desktop.geometry(run.petWindow);
      throw new Error(`${error.message}: her window stands at ${g.x},${g.y} (${g.width} x ${g.height}) on a ${SMALL.width} x ${SMALL.height} screen, she was ${height} px high`);
    });
    // Just enough: she stands at the corner she was pushed to, not in the middle.
    assert.ok(seen.box.right > SMALL.width - 80 && seen.box.bottom > SMALL.height - 80, `she was moved to ${JSON.stringify(seen.box)}`);
  });

  await context.check('a position saved on a larger screen brings her back on the smaller one', async () => {
    await desktop.setMode(SCREEN.width, SCREEN.height);
    await sleep(1500);
    await intoTheCorner(context, run, 'large-again');
    await sleep(1000);
    await new Tray(desktop).choose('退出桌宠');
    assert.deepEqual(await run.child.exited, { code: 0, signal: null });
    await desktop.setMode(SMALL.width, SMALL.height);
    run = await context.start();
    const seen = await waitFor(
      'her wholly on the smaller screen after the restart',
      async () => {
        const shot = await waitForCharacter(context, run, 'restarted', { limitMs: 20_000 });
        return wholeOn(shot.box, SMALL) && Math.abs(shot.box.bottom - shot.box.top - height) <= 4 && shot;
      },
      { limitMs: 60_000, everyMs: 1000 },
    ).catch(async (error) => {
      const g = await desktop.geometry(run.petWindow);
      throw new Error(`${error.message}: her window stands at ${g.x},${g.y} (${g.width} x ${g.height}), she was ${height} px high`);
    });
    assert.ok(seen.box.right > SMALL.width - 80 && seen.box.bottom > SMALL.height - 80, `she came back at ${JSON.stringify(seen.box)}`);
  });
});

// HiDPI as GNOME sets it: the desktop scaled by two (GDK_SCALE=2) and the font resolution doubled
// (Xft.dpi: 192). She stands as large as on a desktop of half the size, drawn at the screen's
// resolution; clicks are taken where she is drawn; she snaps flush with the right edge, the reset
// centres her, and a restart brings her back where she was.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { solidPoint, waitForCharacter } from './lib/character.mjs';
import { settledGeometry } from './lib/moves.mjs';
import { Tray } from './lib/tray.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

const SCALE = 2;
const SCREEN = { width: 2560, height: 1600 };
// The hit-test thread looks at the cursor every 16 ms; a user's click comes later than that.
const SETTLE_MS = 400;

// The first and last drawn pixels of row y inside the window.
function rowEdges(shot, y, win) {
  let left = null;
  let right = null;
  for (let x = Math.max(0, win.x); x < Math.min(shot.width, win.x + win.width); x += 1) {
    if (shot.isDesktop(x, y)) continue;
    left ??= x;
    right = x;
  }
  return left === null ? null : { left, right };
}

road(
  'hidpi',
  async (context) => {
    const { desktop } = context;
    const below = await desktop.startClickRecorder();
    let run = await context.start();
    const first = await waitForCharacter(context, run, 'start');
    const win = first.rect.window;

    await context.check('one CSS pixel is two device pixels, and she is drawn at the device resolution', async () => {
      const page = await run.page(
        'pet',
        `const c = window.__pet.getCanvas();
         const s = document.getElementById('stage').getBoundingClientRect();
         return { innerWidth, innerHeight, dpr: devicePixelRatio, backing: c.width, shown: c.clientWidth, stage: s.height, scale: window.__pet.settings.scale };`,
      );
      assert.equal(page.dpr, SCALE);
      assert.equal(page.innerWidth * SCALE, win.width, `innerWidth ${page.innerWidth} in a ${win.width} px window`);
      assert.equal(page.innerHeight * SCALE, win.height);
      assert.equal(page.backing, Math.round(page.shown * SCALE), `a ${page.backing} px canvas shown ${page.shown} CSS px wide`);
      // Her stage is 796.5 CSS px at scale 1; the window holds it and not much more.
      const stage = 796.5 * page.scale * SCALE;
      assert.ok(Math.abs(page.stage * SCALE - stage) <= 2, `stage ${page.stage * SCALE} px, expected ${stage}`);
      assert.ok(win.height >= stage - 2 && win.height <= stage * 1.25, `window ${win.height} px high for a ${stage} px stage`);
      const drawn = first.box.bottom - first.box.top;
      assert.ok(drawn > stage * 0.5 && drawn < stage, `she is drawn ${drawn} px high on a ${stage} px stage`);
    });

    await context.check('clicks are taken within one grid cell of her outline and pass beside it', async () => {
      const cell = win.width / 96;
      const clickAt = async (x, y) => {
        await desktop.pointer(x, y);
        await sleep(SETTLE_MS);
        const before = below.presses.length;
        await desktop.clickHere();
        await sleep(600);
        return below.presses.length > before;
      };
      const { box, shot } = first;
      let tried = 0;
      for (const share of [0.35, 0.5, 0.62]) {
        const y = Math.round(box.top + (box.bottom - box.top) * share);
        const edges = rowEdges(shot, y, win);
        if (!edges) continue;
        for (const [edge, inward] of [
          [edges.left, 1],
          [edges.right, -1],
        ]) {
          const inside = Math.round(edge + inward * (cell + 3));
          const outside = Math.round(edge - inward * (2 * cell + 2));
          if (!shot.isDesktop(inside, y)) {
            assert.equal(await clickAt(inside, y), false, `a click ${Math.round(cell + 3)} px inside her outline at ${inside},${y} went through`);
            tried += 1;
          }
          if (outside > win.x + 1 && outside < win.x + win.width - 2 && shot.isDesktop(outside, y)) {
            assert.equal(await clickAt(outside, y), true, `a click ${Math.round(2 * cell + 2)} px beside her at ${outside},${y} was taken`);
            tried += 1;
          }
        }
      }
      assert.ok(tried >= 6, `only ${tried} points to click`);
    });

    await context.check('reset centres her stage on the screen', async () => {
      const seen = await waitForCharacter(context, run, 'before-reset');
      const grab = solidPoint(seen.shot, seen.box);
      await desktop.drag(grab.x, grab.y, grab.x - 600, grab.y - 200, { steps: 20 });
      await settledGeometry(run);
      await new Tray(desktop).choose('重置位置');
      const g = await settledGeometry(run);
      const stage = await run.page('pet', "const s = document.getElementById('stage').getBoundingClientRect(); return { top: s.top, height: s.height, left: s.left, width: s.width };");
      const centre = { x: g.x + (stage.left + stage.width / 2) * SCALE, y: g.y + (stage.top + stage.height / 2) * SCALE };
      assert.ok(Math.abs(centre.x - SCREEN.width / 2) <= 3 && Math.abs(centre.y - SCREEN.height / 2) <= 3, `her stage's middle is at ${centre.x},${centre.y}`);
    });

    let rest = null;
    await context.check('a drag half off the right edge snaps her flush with it', async () => {
      const seen = await waitForCharacter(context, run, 'before-drag');
      const grab = solidPoint(seen.shot, seen.box);
      const centre = (seen.box.left + seen.box.right) / 2;
      await desktop.drag(grab.x, grab.y, grab.x + (SCREEN.width - centre), grab.y, { steps: 30, stepMs: 20 });
      rest = await waitFor(
        'her window flush with the right edge',
        async () => {
          const g = await settledGeometry(run);
          return Math.abs(g.x + g.width - SCREEN.width) <= 2 && g;
        },
        { limitMs: 20_000, everyMs: 500 },
      ).catch(async (error) => {
        const g = await desktop.geometry(run.petWindow);
        throw new Error(`${error.message}: the window ends at ${g.x + g.width} of ${SCREEN.width}`);
      });
      const after = await waitForCharacter(context, run, 'after-snap');
      assert.ok(after.box.right - after.box.left > (seen.box.right - seen.box.left) * 0.9, 'she is cut off at the edge');
    });

    await context.check('a restart brings her back where she was, her head on the screen', async () => {
      await sleep(1000);
      await new Tray(desktop).choose('退出桌宠');
      assert.deepEqual(await run.child.exited, { code: 0, signal: null });
      run = await context.start();
      const again = await waitForCharacter(context, run, 'after-restart');
      const g = await settledGeometry(run);
      assert.ok(Math.abs(g.x - rest.x) <= 2 && Math.abs(g.y - rest.y) <= 2, `restarted at ${g.x},${g.y}, left at ${rest.x},${rest.y}`);
      assert.ok(again.box.top >= 0, `her head is at ${again.box.top}`);
    });

  },
  { desktop: { screen: SCREEN, resources: 'Xft.dpi: 192' }, env: { GDK_SCALE: String(SCALE) } },
);

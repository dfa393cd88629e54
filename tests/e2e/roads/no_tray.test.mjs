// No tray: on a desktop where nothing shows the tray icon (stock GNOME), she says once, in a
// notice, how to reach settings and quit; once put away it does not come back, and the way out
// she names works.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { waitForCharacter } from './lib/character.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

// The share of the rectangle's pixels as dark as the notice's card (her own colours are lighter,
// the desktop blue).
function darkShare(shot, { x, y, width, height }) {
  let dark = 0;
  let all = 0;
  for (let j = Math.max(0, y + 2); j < Math.min(shot.height, y + height - 2); j += 3) {
    for (let i = Math.max(0, x + 2); i < Math.min(shot.width, x + width - 2); i += 3) {
      const [r, g, b] = shot.pixel(i, j);
      all += 1;
      if (r < 70 && g < 70 && b < 70) dark += 1;
    }
  }
  return all === 0 ? 0 : dark / all;
}

const NOTICE = `
  const notices = document.querySelectorAll('#pet-no-tray');
  return { count: notices.length, text: notices[0]?.querySelector('p')?.textContent ?? null };`;

road(
  'no_tray',
  async (context) => {
    const { desktop } = context;
    const run = await context.start();
    await waitForCharacter(context, run);

    await context.check('her notice names the launcher and the command line, once', async () => {
      const shown = await waitFor('the no-tray notice', async () => {
        const notice = await run.page('pet', NOTICE);
        return notice.count > 0 && notice;
      }, { limitMs: 30_000, everyMs: 500 });
      assert.equal(shown.count, 1);
      assert.match(shown.text, /应用列表里右键 Nuvel Pet/);
      assert.match(shown.text, /nuvel-pet --settings/);
      assert.match(shown.text, /nuvel-pet --quit/);
      // On the screen, not only in the page: her dark card where the page has it.
      const box = await run.page('pet', `
        const r = document.getElementById('pet-no-tray').getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height };`);
      const window = await desktop.geometry(run.petWindow);
      const shot = await waitFor('the notice on the screen', async () => {
        const taken = await context.shot('no-tray-notice');
        return darkShare(taken, { x: window.x + box.x, y: window.y + box.y, width: box.width, height: box.height }) > 0.4 && taken;
      }, { limitMs: 10_000, everyMs: 1000 });
      assert.ok(shot);
    });

    await context.check('put away, it stays away', async () => {
      await run.page('pet', `document.querySelector('#pet-no-tray button').click(); return true;`);
      await sleep(8000);
      assert.deepEqual(await run.page('pet', NOTICE), { count: 0, text: null });
    });

    await context.check('--quit ends her with 0', async () => {
      const quit = await run.startAgain(['--quit']);
      assert.equal(quit.code, 0, quit.output);
      assert.deepEqual(await Promise.race([run.child.exited, sleep(20_000).then(() => null)]), { code: 0, signal: null });
    });
  },
  { tray: false },
);

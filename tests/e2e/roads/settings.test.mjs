// Settings: a preference changed in the settings window reaches the pet (scale, mirror, battery
// saver's frame cap), and the pet's own changes come back to the settings window.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { waitForCharacter } from './lib/character.mjs';
import { SCREEN } from './lib/desktop.mjs';
import { settledGeometry } from './lib/moves.mjs';
import { Tray } from './lib/tray.mjs';
import { sleep, waitFor } from './lib/tools.mjs';
import { clickOn, settingsSwitch } from './lib/ui.mjs';

const byText = (selector, text) => `[...document.querySelectorAll(${JSON.stringify(selector)})].find((el) => el.textContent.trim() === ${JSON.stringify(text)})`;
const scaleText = (run) => run.page('settings', `return document.querySelector('.slider-row .val').textContent`);

// Frames the pet page draws in `ms`, counted at its render step.
const framesPerSecond = (run, ms = 3000) =>
  run.page('pet', `
    const renderer = window.__pet._renderer;
    const render = renderer.render;
    let frames = 0;
    renderer.render = function (...args) { frames += 1; return render.apply(this, args); };
    await new Promise((resolve) => setTimeout(resolve, ${ms}));
    renderer.render = render;
    return frames / ${ms / 1000};`);

road('settings', async (context) => {
  const { desktop } = context;
  const run = await context.start();
  const tray = new Tray(desktop);
  const start = await waitForCharacter(context, run, 'start');
  await tray.choose('主菜单');
  const settings = await run.window('settings');
  await waitFor('the settings window', async () => (await desktop.geometry(settings)).viewable);
  await waitFor('the settings page', () => run.page('settings', `return Boolean(document.querySelector('.slider-row .val')?.textContent)`));
  // Set aside at the left edge, as a user would, so that it hides nothing of her.
  await desktop.run(['xdotool', 'windowmove', settings, '0', '40']);
  await waitFor('the settings window at the left edge', async () => (await desktop.geometry(settings)).x < 20);
  const pet = await desktop.geometry(run.petWindow);
  const aside = await desktop.geometry(settings);
  assert.ok(aside.x + aside.width < pet.x + (start.box.left - pet.x), 'the settings window still covers her');

  await context.check('a smaller scale reaches the pet', async () => {
    for (let i = 0; i < 3; i += 1) {
      await clickOn(run, 'settings', byText('.slider-row button', '−'));
      await sleep(300);
    }
    await settledGeometry(run, { quietMs: 1500 });
    const { box } = await waitForCharacter(context, run, 'smaller');
    const before = start.box.bottom - start.box.top;
    const after = box.bottom - box.top;
    assert.ok(after < before * 0.9, `her height went from ${before} to ${after} px`);
  });

  await context.check('mirror reaches the pet', async () => {
    // Her gaze follows the pointer: left on the settings window, it turns her head to one side in
    // both pictures, which is no mirror image. Straight below her it looks the same in the mirror.
    const { box: seen } = await waitForCharacter(context, run, 'unmirrored');
    const lookDown = async () => {
      await desktop.pointer((seen.left + seen.right) / 2, SCREEN.height - 4);
      await sleep(1500);
    };
    await lookDown();
    const { shot: plain, box } = await waitForCharacter(context, run, 'unmirrored');
    await clickOn(run, 'settings', settingsSwitch('镜像显示'));
    await waitFor('the mirror setting in the pet page', () => run.page('pet', 'return window.__pet.settings.mirror === true'));
    await lookDown();
    const { shot: mirrored, box: flippedBox } = await waitForCharacter(context, run, 'mirrored');
    // Her picture in coarse cells, compared as it is and flipped left to right.
    const n = 12;
    const a = plain.cells(box, n);
    const b = mirrored.cells(flippedBox, n);
    const distance = (flip) => {
      let sum = 0;
      for (let row = 0; row < n; row += 1) {
        for (let col = 0; col < n; col += 1) {
          const p = a[row * n + (flip ? n - 1 - col : col)];
          const q = b[row * n + col];
          sum += Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]);
        }
      }
      return sum / (n * n * 3);
    };
    const straight = distance(false);
    const flipped = distance(true);
    assert.ok(flipped < straight * 0.7, `the picture is not her mirror image: ${flipped.toFixed(1)} flipped against ${straight.toFixed(1)} straight`);
  });

  await context.check("battery saver caps the pet's frame rate", async () => {
    const free = await framesPerSecond(run);
    await clickOn(run, 'settings', settingsSwitch('省电模式'));
    await waitFor('the battery saver in the pet page', () => run.page('pet', 'return window.__pet.settings.batterySaver === true'));
    const capped = await framesPerSecond(run);
    console.log(`frames per second: ${free.toFixed(1)} free, ${capped.toFixed(1)} with battery saver`);
    // A loaded machine draws fewer frames either way; only the cap itself is certain.
    assert.ok(capped <= 16, `${capped} frames per second with battery saver`);
  });

  await context.check("the pet's own size change comes back to the settings window", async () => {
    const before = await scaleText(run);
    await tray.choose('切换尺寸');
    await waitFor('the new scale in the settings window', async () => (await scaleText(run)) !== before, { limitMs: 10_000 });
    const g = await desktop.geometry(settings);
    await run.page('settings', `window.scrollTo(0, 0); return true`);
    await sleep(500);
    const top = await context.shot('settings-top');
    await context.docs('settings', top, { x: g.x, y: g.y, width: g.width, height: g.height });
  });
});

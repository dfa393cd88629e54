// Start: the pet window appears with its launcher, the character is drawn within a bound, and
// the empty parts of the window show the desktop.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { waitForCharacter } from './lib/character.mjs';
import { petWindows } from './lib/pet.mjs';

// Generous for software GL on a machine running several roads at once.
const FIRST_FRAME_BOUND_MS = 90_000;

road('start', async (context) => {
  const { desktop } = context;
  const started = Date.now();
  const run = await context.start();
  const { shot, rect, box } = await waitForCharacter(context, run, 'pet', { limitMs: FIRST_FRAME_BOUND_MS });
  const firstFrameMs = Date.now() - started;
  console.log(`first frame of the character ${firstFrameMs} ms after start (bound ${FIRST_FRAME_BOUND_MS} ms)`);
  assert.ok(firstFrameMs < FIRST_FRAME_BOUND_MS);

  // Only the pet window is on the screen, undecorated, above the others and off the taskbar.
  assert.deepEqual(await petWindows(desktop), [run.petWindow]);
  for (const name of ['chat', 'settings', 'records', 'update']) {
    assert.equal((await desktop.geometry(await run.window(name))).viewable, false, `${name} is shown at start`);
  }
  assert.match(await desktop.property(run.petWindow, '_MOTIF_WM_HINTS'), /= 0x2, 0x0, 0x0/);
  const state = await desktop.property(run.petWindow, '_NET_WM_STATE');
  assert.match(state, /_NET_WM_STATE_ABOVE/);
  assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);

  // The launcher stands at her feet and is drawn where the page puts it.
  const launcher = await run.page('pet', `
    const button = document.querySelector('.chat-launcher');
    if (!button || button.hidden) return null;
    const r = button.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height, text: button.textContent };`);
  assert.ok(launcher && launcher.width > 0, 'no visible chat launcher');
  const window = rect.window;
  const lx = window.x + launcher.x + launcher.width / 2;
  const ly = window.y + launcher.y + launcher.height / 2;
  assert.equal(shot.isDesktop(lx, ly), false, `the launcher at ${lx},${ly} is not drawn`);
  assert.ok(window.y + launcher.y > box.top, 'the launcher is above the character');
  await context.docs('pet', shot, { x: box.left - 20, y: box.top - 20, width: box.right - box.left + 40, height: box.bottom - box.top + 40 });
});

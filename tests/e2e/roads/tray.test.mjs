// Tray: every entry of the real tray icon's menu.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { solidPoint, waitForCharacter } from './lib/character.mjs';
import { SCREEN } from './lib/desktop.mjs';
import { settledGeometry } from './lib/moves.mjs';
import { Tray } from './lib/tray.mjs';
import { sleep, waitFor } from './lib/tools.mjs';
import { clickOn, settingsSwitch } from './lib/ui.mjs';

const above = async (run) => /_NET_WM_STATE_ABOVE/.test(await run.desktop.property(run.petWindow, '_NET_WM_STATE'));

road('tray', async (context) => {
  const { desktop } = context;
  const run = await context.start();
  const tray = new Tray(desktop);
  const start = await waitForCharacter(context, run, 'start');

  await context.check('show / hide keeps the position', async () => {
    // Somewhere of the user's choosing first.
    const grab = solidPoint(start.shot, start.box);
    await desktop.drag(grab.x, grab.y, grab.x - 300, grab.y - 40, { steps: 20 });
    const placed = await settledGeometry(run);
    await tray.choose('显示 / 隐藏桌宠');
    await waitFor('the pet window to hide', async () => !(await desktop.geometry(run.petWindow)).viewable);
    await tray.choose('显示 / 隐藏桌宠');
    const back = await settledGeometry(run);
    assert.equal(back.viewable, true);
    assert.deepEqual([back.x, back.y], [placed.x, placed.y]);
  });

  await context.check('reset position centres her on the screen', async () => {
    const before = await waitForCharacter(context, run, 'before-reset');
    const grab = solidPoint(before.shot, before.box);
    // Towards the left edge, the pointer staying on the screen.
    await desktop.drag(grab.x, grab.y, Math.max(1, grab.x - 350), grab.y, { steps: 20 });
    await settledGeometry(run);
    const away = (await waitForCharacter(context, run, 'away')).box;
    assert.ok(Math.abs((away.left + away.right) / 2 - SCREEN.width / 2) > 200, 'she was not dragged away from the middle');
    await tray.choose('重置位置');
    await settledGeometry(run);
    const { box } = await waitForCharacter(context, run, 'reset');
    const centre = (box.left + box.right) / 2;
    assert.ok(Math.abs(centre - SCREEN.width / 2) < 60, `her middle is at ${centre} after the reset`);
  });

  await context.check('size cycle changes her size and keeps her on the screen', async () => {
    const heights = [];
    let { box } = await waitForCharacter(context, run, 'size-0');
    heights.push(box.bottom - box.top);
    for (let i = 1; i <= 3; i += 1) {
      await tray.choose('切换尺寸');
      await settledGeometry(run, { quietMs: 1500 });
      ({ box } = await waitForCharacter(context, run, `size-${i}`, { minShare: 0.002 }));
      heights.push(box.bottom - box.top);
      assert.ok(box.top > 0 && box.bottom < SCREEN.height - 1, `size ${i} reaches off the screen: ${JSON.stringify(box)}`);
    }
    assert.ok(new Set(heights.map((h) => Math.round(h / 20))).size >= 2, `her height never changed: ${heights}`);
  });

  await context.check('always on top, with its mark following the settings page', async () => {
    assert.equal(await above(run), true);
    await tray.choose('置顶显示');
    await waitFor('the pet to leave the top', async () => !(await above(run)));
    await tray.choose('主菜单');
    await waitFor('the settings window', async () => (await desktop.geometry(await run.window('settings'))).viewable);
    await sleep(1000);
    const checked = () => run.page('settings', `return ${settingsSwitch('置顶显示')}?.querySelector('input').checked ?? null`);
    assert.equal(await checked(), false, 'the settings page still shows always-on-top');
    await clickOn(run, 'settings', settingsSwitch('置顶显示'));
    await waitFor('the pet back on top', () => above(run));
    // The tray's mark followed: its next toggle turns it off again.
    await tray.choose('置顶显示');
    await waitFor('the pet to leave the top again', async () => !(await above(run)), { limitMs: 5000 });
  });

  await context.check('main menu opens the settings window', async () => {
    await tray.choose('主菜单');
    await waitFor('the settings window', async () => (await desktop.geometry(await run.window('settings'))).viewable);
    await context.shot('settings');
  });

  await context.check('the settings window opens above the pet', async () => {
    // Bottom to top, as the window manager stacks them.
    const stacking = (await desktop.run(['xprop', '-root', '_NET_CLIENT_LIST_STACKING'])).match(/0x[0-9a-f]+/g).map((id) => Number.parseInt(id, 16));
    const settings = Number(await run.window('settings'));
    const pet = Number(run.petWindow);
    assert.ok(stacking.indexOf(settings) > stacking.indexOf(pet), `stacking ${stacking}, settings ${settings}, pet ${pet}`);
  });

  await context.check('quit exits with code 0', async () => {
    await tray.choose('退出桌宠');
    assert.deepEqual(await run.child.exited, { code: 0, signal: null });
  });
});

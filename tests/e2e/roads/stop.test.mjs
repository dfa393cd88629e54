// Stop: "退出桌宠" in the tray ends the program with code 0, and its web processes with it.
import assert from 'node:assert/strict';
import { alive, descendants } from './lib/processes.mjs';
import { road } from './lib/road.mjs';
import { waitForCharacter } from './lib/character.mjs';
import { Tray } from './lib/tray.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

road('stop', async (context) => {
  const run = await context.start();
  await waitForCharacter(context, run);
  const web = descendants(run.child.pid).filter(({ name }) => /^WebKit/.test(name));
  assert.ok(web.some(({ name }) => name.startsWith('WebKitWebProces')), `no web process among ${JSON.stringify(web)}`);

  await new Tray(context.desktop).choose('退出桌宠');
  const ended = await Promise.race([run.child.exited, sleep(20_000).then(() => null)]);
  assert.ok(ended, 'the program still runs 20 s after quitting from the tray');
  assert.deepEqual(ended, { code: 0, signal: null });
  await waitFor('the web processes to end', () => web.every(({ pid }) => !alive(pid)), { limitMs: 10_000 });
});

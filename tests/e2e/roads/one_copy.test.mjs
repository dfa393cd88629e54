// One copy at a time: a later start hands its request to the running copy and ends with 0, so one
// pet stays; the options the launcher entry's actions use reach the running copy; a copy killed
// hard leaves nothing that stops the next start.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { waitForCharacter } from './lib/character.mjs';
import { petWindows } from './lib/pet.mjs';
import { alive } from './lib/processes.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

const ended = (run) => Promise.race([run.child.exited, sleep(20_000).then(() => null)]);

road('one_copy', async (context) => {
  const { desktop } = context;
  let run = await context.start();
  await waitForCharacter(context, run);

  await context.check('a second start ends with 0 and one pet stays', async () => {
    const second = await run.startAgain();
    assert.deepEqual({ code: second.code, signal: second.signal }, { code: 0, signal: null }, second.output);
    await sleep(1500);
    assert.deepEqual(await petWindows(desktop), [run.petWindow]);
    assert.ok(run.running());
  });

  await context.check('--toggle hides and shows her, a plain start shows her', async () => {
    assert.equal((await run.startAgain(['--toggle'])).code, 0);
    await waitFor('the pet to hide', async () => (await petWindows(desktop)).length === 0, { limitMs: 10_000 });
    assert.equal((await run.startAgain()).code, 0);
    await waitFor('the pet to come back', async () => (await petWindows(desktop)).length === 1, { limitMs: 10_000 });
    assert.equal((await run.startAgain(['--toggle'])).code, 0);
    await waitFor('the pet to hide again', async () => (await petWindows(desktop)).length === 0, { limitMs: 10_000 });
    assert.equal((await run.startAgain(['--toggle'])).code, 0);
    await waitFor('the pet to come back again', async () => (await petWindows(desktop)).length === 1, { limitMs: 10_000 });
  });

  await context.check('--settings opens the settings window of the running copy', async () => {
    assert.equal((await run.startAgain(['--settings'])).code, 0);
    const settings = await run.window('settings');
    await waitFor('the settings window', async () => (await desktop.geometry(settings)).viewable, { limitMs: 10_000 });
    await context.shot('settings-from-the-command-line');
  });

  await context.check('an unknown option is an error with code 2 and reaches nobody', async () => {
    const wrong = await run.startAgain(['--dance']);
    assert.equal(wrong.code, 2);
    assert.match(wrong.output, /不认识的选项“--dance”/);
    assert.match(wrong.output, /--quit/);
    assert.ok(run.running());
  });

  await context.check('with a tray she says nothing of a missing one', async () => {
    await sleep(7000);
    assert.equal(await run.page('pet', `return document.getElementById('pet-no-tray') !== null;`), false);
  });

  await context.check('--quit ends the running copy with 0, and a second --quit starts none', async () => {
    const quit = await run.startAgain(['--quit']);
    assert.equal(quit.code, 0, quit.output);
    // The quit comes back once the copy is gone.
    assert.ok(!alive(run.child.pid), 'the copy still runs after --quit came back');
    assert.deepEqual(await ended(run), { code: 0, signal: null });
    const again = await run.startAgain(['--quit']);
    assert.equal(again.code, 0, again.output);
    await sleep(1500);
    assert.deepEqual(await petWindows(desktop), []);
  });

  await context.check('a copy killed hard does not stop the next start', async () => {
    run = await context.start();
    await waitForCharacter(context, run);
    run.child.kill('SIGKILL');
    assert.deepEqual(await ended(run), { code: null, signal: 'SIGKILL' });
    await waitFor('the killed pet to go', async () => (await petWindows(desktop)).length === 0, { limitMs: 10_000 });
    run = await context.start();
    await waitForCharacter(context, run);
    assert.equal((await run.startAgain()).code, 0);
    assert.deepEqual(await petWindows(desktop), [run.petWindow]);
  });
});

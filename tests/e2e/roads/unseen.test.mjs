// Unseen: while the X screen saver runs (`xset s activate`) the pet draws no frame, and once it
// ends (`xset s reset`) she draws again at once.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { waitForCharacter } from './lib/character.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

// Counts the frames that step the character.
const COUNT_FRAMES = `
  const model = window.__pet.model;
  const update = model.update.bind(model);
  window.__e2eFrames = 0;
  model.update = (dt) => {
    window.__e2eFrames += 1;
    return update(dt);
  };
  return true;`;

// Her calm pace steps her at least ten times a second; jitter aside, 2 s hold more than 15.
const SEEN_STEPS_IN_2_S = 15;

road('unseen', async (context) => {
  const { desktop } = context;
  const run = await context.start();
  await waitForCharacter(context, run);
  await run.page('pet', COUNT_FRAMES);
  const frames = () => run.page('pet', 'return window.__e2eFrames');
  const framesIn = async (ms) => {
    const before = await frames();
    await sleep(ms);
    return (await frames()) - before;
  };

  await context.check('she is drawn while the screen is seen', async () => {
    const drawn = await framesIn(2000);
    assert.ok(drawn >= SEEN_STEPS_IN_2_S, `${drawn} frames in 2 s`);
  });

  await context.check('the screen saver stops her frames', async () => {
    await desktop.run(['xset', 's', 'activate']);
    await sleep(500);
    const drawn = await framesIn(3000);
    assert.equal(drawn, 0, `${drawn} frames in 3 s under the screen saver`);
  });

  await context.check('the end of the screen saver brings them back at once', async () => {
    const before = await frames();
    await desktop.run(['xset', 's', 'reset']);
    await waitFor('her frames again', async () => (await frames()) - before >= 3, { limitMs: 1500, everyMs: 50 });
    const drawn = await framesIn(2000);
    assert.ok(drawn >= SEEN_STEPS_IN_2_S, `${drawn} frames in 2 s after the screen saver`);
  });
});

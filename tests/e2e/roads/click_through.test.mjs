// Click-through: a click on a transparent pixel of the pet window reaches the window below it;
// a click on the character does not.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { clearPoint, solidPoint, waitForCharacter } from './lib/character.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

// The hit-test thread looks at the cursor every 16 ms; a user's click comes later than that.
const SETTLE_MS = 400;

road('click_through', async (context) => {
  const { desktop } = context;
  const below = await desktop.startClickRecorder();
  const run = await context.start();
  const { shot, rect, box } = await waitForCharacter(context, run);
  const clear = clearPoint(shot, rect);
  const solid = solidPoint(shot, box);
  assert.ok(clear, 'no transparent spot in the pet window');
  assert.ok(solid, 'no solid spot on the character');

  const clickAt = async ({ x, y }) => {
    await desktop.pointer(x, y);
    await sleep(SETTLE_MS);
    const before = below.presses.length;
    await desktop.run(['xdotool', 'click', '1']);
    return before;
  };

  let before = await clickAt(clear);
  await waitFor(`the click at ${clear.x},${clear.y} below the pet`, () => below.presses.length > before, { limitMs: 5000 });
  assert.deepEqual(below.presses.at(-1), { button: 1, x: clear.x, y: clear.y });

  before = await clickAt(solid);
  await sleep(1500);
  assert.equal(below.presses.length, before, `the click on the character at ${solid.x},${solid.y} went through`);

  // And back over the empty part, clicks pass again.
  before = await clickAt(clear);
  await waitFor('the second click below the pet', () => below.presses.length > before, { limitMs: 5000 });
  assert.ok(run.running());
});

// Whole frames on a loaded machine: with a busy loop on every core but one, her window is read
// off the screen every 15 ms, 15 s while she stands idle and 15 s while she plays her actions,
// and no read may show her without her tablet, which is drawn late, over her body and face.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { road } from './lib/road.mjs';
import { petOnScreen, waitForCharacter } from './lib/character.mjs';
import { SCREEN } from './lib/desktop.mjs';
import { frameCounts, keptAsPng, watchFrames } from './lib/frames.mjs';
import { BusyLoad } from './lib/load.mjs';
import { sleep } from './lib/tools.mjs';

// A loaded machine delays some reads; the beat leaves room for that within the mean asked for.
const EVERY_MS = 15;
const SLOWEST_MEAN_MS = 25;
// Half of the 30 s each: the road's own time stays short on a slow machine.
const SECONDS = 15;
// At her default size her tablet's screen covers about 800 pixels; far fewer and the reads did
// not see her.
const LEAST_TABLET_PIXELS = 400;

// Plays her actions one after another, each once the last has ended, until told to stop.
const PLAY_ACTIONS = `
  const stage = window.__pet;
  const names = window.petAI.state().actions;
  let next = 0;
  window.__e2eActions = setInterval(() => {
    if (!stage.model.isActionPlaying()) window.petAI.play(names[next++ % names.length]);
  }, 100);
  return names.length;`;
const STOP_ACTIONS = `clearInterval(window.__e2eActions); return true;`;

// Her canvas on the screen, clipped to it: all she draws is inside.
async function canvasOnScreen(run) {
  const window = (await petOnScreen(run)).window;
  const r = await run.page('pet', `const r = window.__pet.getCanvas().getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };`);
  const x = Math.max(0, Math.floor(window.x + r.x));
  const y = Math.max(0, Math.floor(window.y + r.y));
  return {
    x,
    y,
    width: Math.min(SCREEN.width, Math.ceil(window.x + r.x + r.width)) - x,
    height: Math.min(SCREEN.height, Math.ceil(window.y + r.y + r.height)) - y,
  };
}

road('whole_frames', async (context) => {
  const { desktop, dir } = context;
  const run = await context.start();
  await waitForCharacter(context, run);
  // The pointer rests away from her.
  await desktop.pointer(40, 400);
  const rect = await canvasOnScreen(run);

  const phase = async (name) => {
    const keepDir = join(dir, name);
    // Her tablet's usual size, from a second of reads, says which reads to keep as pictures.
    const usual = frameCounts(await watchFrames(desktop, rect, { everyMs: EVERY_MS, seconds: 1 })).tablet;
    const reads = await watchFrames(desktop, rect, { everyMs: EVERY_MS, seconds: SECONDS, keepDir, keepBelow: usual / 4 });
    await keptAsPng(desktop, keepDir);
    const counts = frameCounts(reads);
    console.log(`${name}: ${JSON.stringify(counts)}`);
    return counts;
  };

  const load = BusyLoad.start();
  console.log(`${load.count} busy loops`);
  try {
    await sleep(3000);
    const idle = await phase('idle');
    const actions = await run.page('pet', PLAY_ACTIONS);
    assert.ok(actions > 0, 'she has no actions to play');
    let acting;
    try {
      acting = await phase('actions');
    } finally {
      await run.page('pet', STOP_ACTIONS).catch(() => {});
    }
    for (const [name, counts] of [
      ['idle', idle],
      ['actions', acting],
    ]) {
      await context.check(`${name}: every frame on the screen is whole`, () => {
        const problems = [];
        if (counts.missing > 0) problems.push(`${counts.missing} of ${counts.reads} frames show her without her tablet (at ${counts.missingAt.join(', ')} ms)`);
        if (counts.tablet < LEAST_TABLET_PIXELS) problems.push(`her tablet shows only ${counts.tablet} pixels`);
        if (counts.meanIntervalMs > SLOWEST_MEAN_MS) problems.push(`the reads came ${counts.meanIntervalMs.toFixed(1)} ms apart`);
        assert.deepEqual(problems, []);
      });
    }
  } finally {
    await load.stop();
  }
});

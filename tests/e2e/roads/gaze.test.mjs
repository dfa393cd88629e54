// Gaze and reactions: the pointer in each corner turns her gaze; a click on her head shows a line
// from the dialogue files and a reaction; four quick clicks give the click-sequence reaction; a
// fast drag its line; a right-button stroke over her head starts petting.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { road } from './lib/road.mjs';
import { waitForCharacter, solidPoint } from './lib/character.mjs';
import { SCREEN } from './lib/desktop.mjs';
import { settledGeometry } from './lib/moves.mjs';
import { SOURCE_ROOT } from './lib/paths.mjs';
import { sleep, waitFor } from './lib/tools.mjs';

// Every line of the dialogue files, split at their {placeholders}.
function dialogueParts() {
  const parts = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.json')) {
        const text = readFileSync(path, 'utf8');
        for (const match of text.matchAll(/"text":\s*"((?:[^"\\]|\\.)*)"/g)) parts.push(...JSON.parse(`"${match[1]}"`).split(/\{[^}]*\}/).filter((p) => p.trim()));
      }
    }
  };
  walk(join(SOURCE_ROOT, 'ui/public/dialogue'));
  return parts;
}

const fromDialogue = (parts, shown) => {
  const text = shown.replace(/\s+/g, '');
  return text.length > 0 && parts.some((part) => {
    const p = part.replace(/\s+/g, '');
    return p.includes(text) || (p.length >= 3 && text.includes(p));
  });
};

// Records, frame by frame, what the page's interaction pieces do, and the bubble's lines.
const PROBE = `
  const stage = window.__pet;
  const seen = (window.__e2e = { reactions: 0, tags: [], petting: [], lines: [] });
  const manager = stage.interaction;
  const say = manager.playClickDialogue;
  manager.playClickDialogue = (tag) => { seen.tags.push(tag); return say(tag); };
  const ask = manager._askIfBubbleFree.bind(manager);
  manager._askIfBubbleFree = (tag) => { seen.tags.push(tag); return ask(tag); };
  let playing = false;
  const frame = () => {
    if (manager.procedural.isPlaying && !playing) seen.reactions += 1;
    playing = manager.procedural.isPlaying;
    const state = manager.petting.state;
    if (seen.petting.at(-1) !== state) seen.petting.push(state);
    const bubble = document.getElementById('dialogue-bubble');
    const text = bubble && bubble.style.display !== 'none' ? bubble.textContent.trim() : '';
    if (text && seen.lines.at(-1) !== text) seen.lines.push(text);
    requestAnimationFrame(frame);
  };
  frame();
  return true;`;

// A screen point over her head: cells of the page's own hit areas where she is drawn.
const HEAD = `
  const stage = window.__pet;
  const rect = stage.getCanvas().getBoundingClientRect();
  const points = [];
  for (let y = 0; y < innerHeight; y += 4) {
    for (let x = 0; x < innerWidth; x += 4) {
      const event = { clientX: x, clientY: y };
      const norm = stage._input.hitAreaPoint(event, rect);
      if (stage.interaction.hitAreas.hitAreaAt(norm.x, norm.y) === 'head' && stage._hitMask.opaqueAt(event)) points.push([x, y]);
    }
  }
  if (!points.length) return null;
  const mean = (i) => points.reduce((sum, p) => sum + p[i], 0) / points.length;
  return { x: mean(0), y: mean(1), count: points.length };`;

road('gaze', async (context) => {
  const { desktop } = context;
  const run = await context.start();
  const { box } = await waitForCharacter(context, run);
  const g = await settledGeometry(run);
  const parts = dialogueParts();
  const seen = () => run.page('pet', 'return window.__e2e');
  const gaze = () => run.page('pet', 'const gz = window.__pet.model.gaze; return { x: gz.gx, y: gz.gy }');

  await context.check('the pointer in each corner turns her gaze', async () => {
    const at = {};
    for (const [name, x, y] of [['top-left', 2, 2], ['top-right', SCREEN.width - 3, 2], ['bottom-left', 2, SCREEN.height - 3], ['bottom-right', SCREEN.width - 3, SCREEN.height - 3]]) {
      await desktop.pointer(x, y);
      await sleep(1500);
      at[name] = await gaze();
    }
    assert.ok(at['top-left'].x < -0.2 && at['bottom-left'].x < -0.2, `left: ${JSON.stringify(at)}`);
    assert.ok(at['top-right'].x > 0.2 && at['bottom-right'].x > 0.2, `right: ${JSON.stringify(at)}`);
    assert.ok(Math.abs(at['top-left'].y - at['bottom-left'].y) > 0.3 && Math.sign(at['top-right'].y) !== Math.sign(at['bottom-right'].y), `up and down: ${JSON.stringify(at)}`);
  });

  await run.page('pet', PROBE);
  const inPage = await run.page('pet', HEAD);
  assert.ok(inPage, 'no head area under the drawn character');
  const head = { x: g.x + inPage.x, y: g.y + inPage.y };

  await context.check('a click on her head shows a line and a reaction', async () => {
    await desktop.pointer(head.x, head.y);
    await sleep(300);
    await desktop.run(['xdotool', 'click', '1']);
    const after = await waitFor('a line in the bubble', async () => {
      const s = await seen();
      return s.lines.length && s.reactions > 0 && s;
    }, { limitMs: 10_000 });
    assert.ok(fromDialogue(parts, after.lines[0]), `"${after.lines[0]}" is no line of the dialogue files`);
    assert.ok(after.tags.some((tag) => /head/.test(tag)), `tags ${after.tags}`);
    const bubbleShot = await context.shot('bubble');
    await context.docs('bubble', bubbleShot, { x: box.left - 40, y: Math.max(0, box.top - 120), width: box.right - box.left + 80, height: Math.min(box.bottom - box.top, 520) });
  });

  await context.check('four quick clicks give the click-sequence reaction', async () => {
    await sleep(4000);
    const before = (await seen()).tags.length;
    await desktop.run(['xdotool', 'click', '--repeat', '4', '--delay', '120', '1']);
    const after = await waitFor('the click-sequence line', async () => {
      const s = await seen();
      return s.tags.slice(before).some((tag) => tag === 'click_doubt' || tag === 'click_comment') && s;
    }, { limitMs: 10_000 });
    assert.ok(after.reactions >= 2);
  });

  await context.check('a fast drag gives its line', async () => {
    await sleep(4000);
    const grab = solidPoint(await context.shot('before-fast-drag'), (await waitForCharacter(context, run)).box);
    const from = await desktop.geometry(run.petWindow);
    await desktop.drag(grab.x, grab.y, grab.x - 250, grab.y, { steps: 6, stepMs: 8 });
    const to = await settledGeometry(run);
    assert.ok(to.x < from.x - 100, `the drag from ${JSON.stringify(grab)} did not move her: ${from.x} to ${to.x}`);
    await waitFor('the fast-drag line', async () => (await seen()).tags.includes('drag_fast'), { limitMs: 10_000 });
  });

  await context.check('a right-button stroke over her head starts petting', async () => {
    await sleep(3000);
    const { x, y } = await run.page('pet', HEAD);
    const now = await desktop.geometry(run.petWindow);
    const hx = now.x + x;
    const hy = now.y + y;
    await desktop.pointer(hx - 30, hy);
    await desktop.press(3);
    for (let i = 0; i < 4; i += 1) {
      await desktop.glide(hx - 30, hy, hx + 30, hy, { steps: 8, stepMs: 16 });
      await desktop.glide(hx + 30, hy, hx - 30, hy, { steps: 8, stepMs: 16 });
    }
    const states = (await seen()).petting;
    await desktop.release(3);
    assert.ok(states.includes('petting'), `petting states: ${states}`);
  });
});

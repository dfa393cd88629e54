// PSS of the program's process tree after a use session, as a ratio to a fresh start of the same
// build in the same run: the program started on a private desktop (the end-to-end roads' own, with
// the local agent server), signed in with a pasted token, many rounds of chat, the records and
// settings windows opened and then closed, the chat window hidden. Memory is the sum of Pss from
// /proc/PID/smaps_rollup over the tree, each process broken down into anonymous and file pages so
// that a growth shows where it lives. Min / median of the runs (NUVEL_BENCH_RUNS, default 3).
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startAgentServer } from '../tests/e2e/roads/lib/agent.mjs';
import { byText, hint, layout, pasteToken, openChat } from '../tests/e2e/roads/lib/chat.mjs';
import { Desktop } from '../tests/e2e/roads/lib/desktop.mjs';
import { PAGES, PetRun, freshHome } from '../tests/e2e/roads/lib/pet.mjs';
import { descendants } from '../tests/e2e/roads/lib/processes.mjs';
import { sleep, waitFor } from '../tests/e2e/roads/lib/tools.mjs';
import { clickOn } from '../tests/e2e/roads/lib/ui.mjs';

const RUNS = Number(process.env.NUVEL_BENCH_RUNS ?? 3);
const ROUNDS = Number(process.env.NUVEL_BENCH_ROUNDS ?? 12);
// After the last step, before the memory is read: what the program frees by itself, it has freed.
const SETTLE_MS = 10_000;
const FIELDS = ['Pss', 'Pss_Anon', 'Pss_File', 'Pss_Shmem'];

// kB of each field per process of the tree, keyed by the process's name.
function treeMemory(root) {
  const byName = {};
  for (const pid of [root, ...descendants(root).map((child) => child.pid)]) {
    let name;
    let rollup;
    try {
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    } catch {
      continue;
    }
    const entry = (byName[name] ??= Object.fromEntries(FIELDS.map((f) => [f, 0])));
    for (const field of FIELDS) {
      const found = rollup.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
      if (found) entry[field] += Number(found[1]);
    }
  }
  return byName;
}

const totalMb = (memory) => Object.values(memory).reduce((sum, entry) => sum + entry.Pss, 0) / 1024;

// Every page has loaded: the hidden windows' pages come after the pet's first frame.
async function pagesLoaded(run) {
  await waitFor(
    'all five pages',
    async () => {
      for (const name of Object.keys(PAGES)) {
        if ((await run.page(name, 'return document.readyState').catch(() => null)) !== 'complete') return false;
      }
      return true;
    },
    { limitMs: 90_000, everyMs: 500 },
  );
}

async function oneRound(run, index) {
  await clickOn(run, 'chat', `document.querySelector('textarea')`);
  await run.desktop.type(`hello ${index}`);
  await run.desktop.key('Return');
  await waitFor('the reply', async () => /1\/\d/.test(await hint(run)), { limitMs: 60_000 });
  // Page by page to its end, as a reader clicks through it.
  for (let page = 0; page < 8 && (await layout(run)) === 'reply'; page += 1) {
    await waitFor('the page typed out', async () => /^点击(继续|收起)/.test(await hint(run)), { limitMs: 30_000 });
    await clickOn(run, 'chat', `document.querySelector('.gal-content')`);
    await sleep(300);
  }
  await waitFor('the composer again', async () => (await layout(run)) === 'composer', { limitMs: 15_000 });
}

// Focused, then closed with the window manager's key: the program hides it.
async function closeWindow(run, name) {
  const id = await run.window(name);
  await run.desktop.run(['xdotool', 'windowactivate', '--sync', id], { allowFailure: true });
  await run.desktop.key('alt+F4');
  await waitFor(`the ${name} window to hide`, async () => !(await run.desktop.geometry(id)).viewable, { limitMs: 10_000 });
}

// The chat window is at times gone after "新建会话" before the composer shows (a known fault of
// the chat road); the launcher brings it back, and the session is asked for once more.
async function newSession(context, run) {
  for (let attempt = 0; ; attempt += 1) {
    if ((await layout(run).catch(() => '')) !== 'composer') await clickOn(run, 'chat', byText('button', '新建会话')).catch(() => {});
    try {
      await waitFor('the composer', async () => (await layout(run)) === 'composer', { limitMs: 20_000 });
      return;
    } catch (error) {
      if (attempt === 2) throw error;
      await openChat(context, run);
    }
  }
}

async function session(context, run) {
  await openChat(context, run);
  await pasteToken(run);
  await newSession(context, run);
  for (let i = 0; i < ROUNDS; i += 1) await oneRound(run, i);
  await clickOn(run, 'chat', `document.querySelector('.history')`);
  await waitFor('the rounds in the records', () => run.page('records', `return document.querySelectorAll('.record-replay').length > 0`), { limitMs: 30_000 });
  await closeWindow(run, 'records');
  await clickOn(run, 'chat', `document.querySelector('.app-settings')`);
  const settings = await run.window('settings');
  await waitFor('the settings window', async () => (await run.desktop.geometry(settings)).viewable, { limitMs: 15_000 });
  await sleep(1000);
  await closeWindow(run, 'settings');
  await clickOn(run, 'chat', `document.querySelector('.close-window')`);
  const chat = await run.window('chat');
  await waitFor('the chat to hide', async () => !(await run.desktop.geometry(chat)).viewable, { limitMs: 10_000 });
}

async function measure(desktop, root, used) {
  const home = freshHome(mkdtempSync(join(root, 'home-')));
  const log = join(root, `nuvel-pet-${used ? 'used' : 'fresh'}.log`);
  const context = { desktop, shot: (label) => desktop.screenshot(join(root, `${label}.png`)) };
  const run = await PetRun.start(desktop, home, log);
  try {
    await pagesLoaded(run);
    if (used) await session(context, run);
    await sleep(SETTLE_MS);
    return treeMemory(run.child.pid);
  } finally {
    await run.stop();
  }
}

function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return [sorted[0], sorted[Math.floor(sorted.length / 2)]];
}

const root = mkdtempSync(join(tmpdir(), 'nuvel-use-session-'));
const desktop = await Desktop.start({ tray: false });
await desktop.startKeyring(freshHome(join(root, 'keyring')));
const agent = await startAgentServer();
const fresh = [];
const used = [];
try {
  for (let i = 0; i < RUNS; i += 1) {
    fresh.push(await measure(desktop, root, false));
    used.push(await measure(desktop, root, true));
    console.error(`[bench] run ${i + 1}: fresh ${totalMb(fresh.at(-1)).toFixed(0)} MB, after the session ${totalMb(used.at(-1)).toFixed(0)} MB`);
  }
} finally {
  await agent.close();
  await desktop.stop();
  rmSync(root, { recursive: true, force: true });
}

const [freshMin, freshMedian] = spread(fresh.map(totalMb));
const [usedMin, usedMedian] = spread(used.map(totalMb));
console.log(`use session (${ROUNDS} chat rounds, records and settings opened and closed, chat hidden), ${RUNS} runs each (min / median)`);
console.log(`| PSS of the tree | fresh start ${freshMin.toFixed(0)} / ${freshMedian.toFixed(0)} MB | after the session ${usedMin.toFixed(0)} / ${usedMedian.toFixed(0)} MB | ratio ${(usedMin / freshMin).toFixed(2)} / ${(usedMedian / freshMedian).toFixed(2)} |`);
// Where it lives: the medians of each process's fields, fresh against used.
console.log('| process | field | fresh (median) | after the session (median) |');
for (const name of Object.keys(used[0])) {
  for (const field of FIELDS) {
    const median = (runs) => spread(runs.map((m) => (m[name]?.[field] ?? 0) / 1024))[1];
    console.log(`| ${name} | ${field} | ${median(fresh).toFixed(1)} MB | ${median(used).toFixed(1)} MB |`);
  }
}

// PSS of the program's process tree after a use session, as a ratio to a fresh start of the same
// build in the same run: the program started on a private desktop (the end-to-end roads' own, with
// the local agent server), signed in with a pasted token, many rounds of chat, the records and
// settings windows opened and then closed, the chat window hidden. Memory is the sum of Pss from
// /proc/PID/smaps_rollup over the tree, less the web process WebDriver starts for a blank view of
// its own (no user has it), with its anonymous part beside it and the tree's own pages (its
// anonymous and shared memory, each resident file page it maps once: PSS moves with the other
// programs on the machine that map the same libraries); each process is broken down by kind of
// mapping (/proc/PID/smaps) so that a growth shows where it lives. Min / median of the runs (NUVEL_BENCH_RUNS, default 3), one
// line a figure on standard output (name, min, median, unit, tab-separated; comments start with
// "#"), the breakdown on standard error.
//
// NUVEL_BENCH_VARIANTS compares builds or environments in the same run, taking turns:
// a JSON array of {"name", "exe"?, "env"?}, e.g.
// '[{"name":"main","exe":"/work/main/build/nuvel-pet"},{"name":"this build"}]'.
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { startAgentServer } from '../tests/e2e/roads/lib/agent.mjs';
import { Desktop } from '../tests/e2e/roads/lib/desktop.mjs';
import { PetRun, freshHome } from '../tests/e2e/roads/lib/pet.mjs';
import { sleep } from '../tests/e2e/roads/lib/tools.mjs';
import { writeFigures } from './figures.mjs';
import { cpuSecondsBetween, treeCpuSeconds, treeMemory } from './memory-map.mjs';
import { petStarted, useSession } from './use-session-steps.mjs';

const RUNS = Number(process.env.NUVEL_BENCH_RUNS ?? 3);
const ROUNDS = Number(process.env.NUVEL_BENCH_ROUNDS ?? 12);
const VARIANTS = JSON.parse(process.env.NUVEL_BENCH_VARIANTS ?? '[{"name":"this build"}]');
// After the last step, before the memory is read: what the program frees by itself, it has freed
// (the hidden windows' web processes end 30 s after they were all hidden).
const SETTLE_MS = 45_000;
// Kinds of mapping under this many MB in every reading are left out of the breakdown.
const SHOWN_KIND_MB = 2;

const mb = (kb) => kb / 1024;
const totalMb = (memory, field = 'Pss') => mb(Object.values(memory).reduce((sum, entry) => sum + entry[field], 0));
const load = () => loadavg().map((value) => value.toFixed(1)).join(' ');

async function measure(desktop, root, variant, used) {
  const home = freshHome(mkdtempSync(join(root, 'home-')));
  // A keyring of its own: a token kept by the run before would sign this one in at start.
  await desktop.startKeyring(freshHome(mkdtempSync(join(root, 'keyring-'))));
  const log = join(root, `nuvel-pet-${used ? 'used' : 'fresh'}.log`);
  const context = { desktop, shot: (label) => desktop.screenshot(join(root, `${label}.png`)) };
  const saved = { ...desktop.env };
  Object.assign(desktop.env, variant.env ?? {});
  let run;
  try {
    run = await PetRun.start(desktop, home, log, { exe: variant.exe, settleMs: 6000 });
  } finally {
    desktop.env = saved;
  }
  try {
    await petStarted(run);
    const before = treeCpuSeconds(run.child.pid);
    if (used) await useSession(context, run, ROUNDS);
    const cpu = cpuSecondsBetween(before, treeCpuSeconds(run.child.pid));
    await sleep(SETTLE_MS);
    return { memory: treeMemory(run.child.pid, { exclude: run.automationPids }), cpu };
  } finally {
    await run.stop();
  }
}

function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return [sorted[0], sorted[Math.floor(sorted.length / 2)]];
}

// One line a figure on standard output: name, min, median, unit, tab-separated.
function figure(name, values, unit, digits) {
  const [min, median] = spread(values);
  console.log([name, min.toFixed(digits), median.toFixed(digits), unit].join('\t'));
}

// The figures, then (on standard error) each process's memory by kind of mapping. A ratio is
// each run's used tree over the fresh one measured just before it.
function report(variant, fresh, used) {
  const name = VARIANTS.length > 1 ? `use session (${variant.name})` : 'use session';
  // Other programs mapping the same libraries move PSS; the anonymous part is the tree's own.
  for (const [what, field] of [
    ['PSS of the tree', 'Pss'],
    ['anonymous memory of the tree', 'Pss_Anon'],
  ]) {
    figure(`${name}, ${what} after ÷ fresh`, used.map((m, i) => totalMb(m.memory, field) / totalMb(fresh[i].memory, field)), 'x', 2);
    figure(`${name}, ${what} fresh`, fresh.map((m) => totalMb(m.memory, field)), 'MB', 0);
    figure(`${name}, ${what} after`, used.map((m) => totalMb(m.memory, field)), 'MB', 0);
  }
  // What the tree holds whatever else runs on the machine: its anonymous and shared memory, and
  // each file page it maps once.
  const own = (memory) => totalMb(memory, 'Pss_Anon') + totalMb(memory, 'Pss_Shmem') + mb(memory.ownFileKb ?? 0);
  figure(`${name}, the tree's own pages after ÷ fresh`, used.map((m, i) => own(m.memory) / own(fresh[i].memory)), 'x', 2);
  figure(`${name}, the tree's own pages fresh`, fresh.map((m) => own(m.memory)), 'MB', 0);
  figure(`${name}, the tree's own pages after`, used.map((m) => own(m.memory)), 'MB', 0);
  figure(`${name}, CPU of the tree during the session`, used.map((m) => m.cpu), 's', 1);

  const detail = (line) => console.error(line);
  detail(`\n${variant.name}: ${ROUNDS} chat rounds, records and settings opened and closed, chat hidden; ${RUNS} runs each`);
  detail('| process | what | fresh (median) | after the session (median) |');
  for (const member of Object.keys(used[0].memory)) {
    const median = (runs, read) => spread(runs.map((m) => mb(m.memory[member] ? read(m.memory[member]) : 0)))[1];
    for (const field of ['Pss', 'Pss_Anon', 'Pss_File', 'Pss_Shmem']) {
      detail(`| ${member} | ${field} | ${median(fresh, (p) => p[field]).toFixed(1)} MB | ${median(used, (p) => p[field]).toFixed(1)} MB |`);
    }
    const kinds = new Set([...fresh, ...used].flatMap((m) => Object.keys(m.memory[member]?.kinds ?? {})));
    for (const kind of kinds) {
      const read = (p) => p.kinds[kind]?.pss ?? 0;
      const [a, b] = [median(fresh, read), median(used, read)];
      if (Math.max(a, b) >= SHOWN_KIND_MB) detail(`| ${member} | ${kind} | ${a.toFixed(1)} MB | ${b.toFixed(1)} MB |`);
    }
  }
  // For the summary of `./dev bench`: each figure against the fresh start of the same runs.
  const row = (figure, field) => {
    const [min, median] = spread(used.map((m) => totalMb(m.memory, field)));
    const [againstMin, againstMedian] = spread(fresh.map((m) => totalMb(m.memory, field)));
    return {
      figure: VARIANTS.length > 1 ? `${variant.name}: ${figure}` : figure,
      unit: 'MB',
      min,
      median,
      against: 'a fresh start',
      againstMin,
      againstMedian,
      ratioMin: min / againstMin,
      ratioMedian: median / againstMedian,
    };
  };
  return [row('after a use session, PSS of the tree', 'Pss'), row('after a use session, anonymous memory of the tree', 'Pss_Anon')];
}

const root = mkdtempSync(join(tmpdir(), 'nuvel-use-session-'));
const desktop = await Desktop.start({ tray: false });
const agent = await startAgentServer();
const fresh = VARIANTS.map(() => []);
const used = VARIANTS.map(() => []);
console.log(`# load average at the start: ${load()}`);
let finished = false;
try {
  for (let i = 0; i < RUNS; i += 1) {
    for (const [v, variant] of VARIANTS.entries()) {
      fresh[v].push(await measure(desktop, root, variant, false));
      used[v].push(await measure(desktop, root, variant, true));
      console.error(`[bench] run ${i + 1}, ${variant.name}: fresh ${totalMb(fresh[v].at(-1).memory).toFixed(0)} MB, after the session ${totalMb(used[v].at(-1).memory).toFixed(0)} MB; load ${load()}`);
    }
  }
  finished = true;
} finally {
  await agent.close();
  await desktop.stop();
  // A run that failed keeps its logs and screenshots.
  if (finished) rmSync(root, { recursive: true, force: true });
  else console.error(`[bench] logs and screenshots kept in ${root}`);
}
console.log(`# load average at the end: ${load()}`);
writeFigures('use_session', VARIANTS.flatMap((variant, v) => report(variant, fresh[v], used[v])));

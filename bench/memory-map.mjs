// Where a process's memory lives: /proc/PID/smaps read mapping by mapping and summed by kind,
// since a rollup cannot tell malloc arenas from GPU buffers or fonts from libraries.
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';
import { descendants } from '../tests/e2e/roads/lib/processes.mjs';

// glibc's thread arenas are heaps of at most 64 MiB, each aligned to that size.
const ARENA_BYTES = 64 * 1024 * 1024;

// The kind of one mapping, from its path (or pseudo-name) and where and how large it is.
export function mappingKind({ name, start, sizeKb }) {
  if (name === '[heap]') return 'heap (main arena)';
  if (name === '[stack]' || name.startsWith('[stack:')) return 'stack';
  if (name.startsWith('/memfd:')) return `memfd ${name.slice(7).replace(/ \(deleted\)$/, '')}`;
  if (name.startsWith('/dev/shm/') || name.startsWith('/SYSV') || name === '[anon_shmem]') return 'shmem';
  if (name.startsWith('/dev/dri/')) return 'gpu device';
  if (name === '') {
    if (start % BigInt(ARENA_BYTES) === 0n && sizeKb * 1024 <= ARENA_BYTES) return 'anon, arena-aligned';
    if (sizeKb >= 16 * 1024) return 'anon ≥ 16 MiB';
    if (sizeKb >= 1024) return 'anon 1–16 MiB';
    return 'anon < 1 MiB';
  }
  if (name.startsWith('[')) return name;
  if (/\.(ttf|otf|ttc|woff2?)$/i.test(name) || name.includes('/fontconfig/')) return 'file: fonts';
  if (/\.so(\.|$)/.test(name)) return 'file: libraries';
  if (name.endsWith(' (deleted)')) return 'file: deleted';
  return 'file: other';
}

// Every mapping of the smaps text with its fields in kB.
export function parseSmaps(text) {
  const mappings = [];
  let current = null;
  for (const line of text.split('\n')) {
    const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      current = { start: BigInt(`0x${head[1]}`), end: BigInt(`0x${head[2]}`), perms: head[3], name: head[4], fields: {} };
      mappings.push(current);
      continue;
    }
    const field = line.match(/^(\w+):\s+(\d+) kB$/);
    if (field && current) current.fields[field[1]] = Number(field[2]);
  }
  return mappings;
}

// kB of Pss (and its anonymous and shared-memory parts) per kind, for one process.
export function memoryByKind(mappings) {
  const kinds = {};
  for (const mapping of mappings) {
    const kind = mappingKind({ name: mapping.name, start: mapping.start, sizeKb: mapping.fields.Size ?? 0 });
    const entry = (kinds[kind] ??= { pss: 0, count: 0 });
    entry.pss += mapping.fields.Pss ?? 0;
    entry.count += 1;
  }
  return kinds;
}

export function processMemoryByKind(pid) {
  return memoryByKind(parseSmaps(readFileSync(`/proc/${pid}/smaps`, 'utf8')));
}

// The clock ticks of /proc/PID/stat, fixed on Linux.
const USER_HZ = 100;
const ROLLUP_FIELDS = ['Pss', 'Pss_Anon', 'Pss_File', 'Pss_Shmem'];

const PAGE_BYTES = 4096;
const PRESENT = 1n << 63n;
const FRAME = (1n << 55n) - 1n;

// Adds the page frames of `pid`'s resident pages of files (not shared memory) to `frames`, from
// /proc/PID/pagemap (its frame numbers need root; without them nothing is added).
function addFilePages(pid, mappings, frames) {
  let fd;
  try {
    fd = openSync(`/proc/${pid}/pagemap`, 'r');
  } catch {
    return;
  }
  try {
    for (const mapping of mappings) {
      if (!mapping.name.startsWith('/') || mapping.name.startsWith('/memfd:') || mapping.name.startsWith('/dev/')) continue;
      if (!mapping.fields.Rss) continue;
      const first = mapping.start / BigInt(PAGE_BYTES);
      const pages = Number((mapping.end - mapping.start) / BigInt(PAGE_BYTES));
      const entries = Buffer.alloc(pages * 8);
      if (readSync(fd, entries, 0, entries.length, Number(first) * 8) !== entries.length) continue;
      for (let i = 0; i < pages; i += 1) {
        const entry = entries.readBigUInt64LE(i * 8);
        if (entry & PRESENT && entry & FRAME) frames.add(entry & FRAME);
      }
    }
  } finally {
    closeSync(fd);
  }
}

// kB of the rollup's Pss fields and of Pss per kind, for each process of the tree below `root`
// (itself included) except those in `exclude`; named by command, with a number for a second
// process of the same name. `ownFileKb` (not a process): the resident file pages the tree maps,
// each counted once however many of its processes map it and whatever other programs do; PSS
// splits a library's pages among every program on the machine that maps them.
export function treeMemory(root, { exclude = new Set() } = {}) {
  const byName = {};
  const frames = new Set();
  for (const pid of [root, ...descendants(root).map((child) => child.pid)]) {
    if (exclude.has(pid)) continue;
    let name;
    let rollup;
    let smaps;
    try {
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      smaps = readFileSync(`/proc/${pid}/smaps`, 'utf8');
    } catch {
      continue;
    }
    let key = name;
    for (let n = 2; byName[key]; n += 1) key = `${name} #${n}`;
    const fields = {};
    for (const field of ROLLUP_FIELDS) fields[field] = Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    const mappings = parseSmaps(smaps);
    addFilePages(pid, mappings, frames);
    byName[key] = { ...fields, kinds: memoryByKind(mappings) };
  }
  Object.defineProperty(byName, 'ownFileKb', { value: (frames.size * PAGE_BYTES) / 1024 });
  return byName;
}

// CPU seconds (user and system) each process of the tree has used so far.
export function treeCpuSeconds(root) {
  const used = new Map();
  for (const pid of [root, ...descendants(root).map((child) => child.pid)]) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // utime and stime are the 14th and 15th fields, counted from the pid.
      used.set(pid, (Number(fields[11]) + Number(fields[12])) / USER_HZ);
    } catch {
      // Gone while reading.
    }
  }
  return used;
}

// CPU seconds the tree used between two readings; processes started in between count from 0.
export function cpuSecondsBetween(before, after) {
  let total = 0;
  for (const [pid, seconds] of after) total += seconds - (before.get(pid) ?? 0);
  return total;
}

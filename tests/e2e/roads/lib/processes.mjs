// The processes of a program's tree, read from /proc.
import { readFileSync, readdirSync } from 'node:fs';

// Every process below `pid`, with its command name.
export function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(entry), { ppid, name });
    } catch {
      // Gone while listing.
    }
  }
  const found = [];
  const walk = (parent) => {
    for (const [child, { ppid, name }] of parents) {
      if (ppid === parent) {
        found.push({ pid: child, name });
        walk(child);
      }
    }
  };
  walk(pid);
  return found;
}

// Whether `pid` still runs; one that has ended but is not yet reaped (a zombie) does not.
export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z/.test(stat);
  } catch {
    return false;
  }
}

// What the screen shows of her, frame by frame: a rectangle read from the root window on a fixed
// beat by the X helper (through shared memory), each read counted as the pixels that are not the
// desktop and those of one colour only her tablet's screen has.
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { DESKTOP_COLOUR } from './desktop.mjs';
import { X_HELPER } from './paths.mjs';
import { eachLine, startChild } from './tools.mjs';

// Her tablet's screen, a gradient from #bff3ff to #7ccbe8 with white marks on it, is the one
// light cyan on her: the iris's light end has less blue than green, her hair less green, her
// skin and shirt more red, the desktop less of everything.
export const TABLET_SCREEN = { red: [110, 205], green: [195, 250], blue: [228, 255] };

// The tablet is drawn late, over her body and face: a frame without it is one she was only partly
// drawn in. Some of it may hide behind her arm during an action, never most of it.
export const MISSING_SHARE = 0.25;

/**
 * Reads `rect` every `everyMs` ms for `seconds` s and answers the reads {t, drawn, tablet}.
 * With `keepDir`, the first `keep` reads with less than `keepBelow` tablet pixels are kept there
 * as pictures.
 */
export function watchFrames(desktop, rect, { everyMs, seconds, keepDir, keepBelow = 0, keep = 5 }) {
  const box = [TABLET_SCREEN.red, TABLET_SCREEN.green, TABLET_SCREEN.blue].flat();
  const argv = [X_HELPER, 'watch', rect.x, rect.y, rect.width, rect.height, everyMs, seconds, ...DESKTOP_COLOUR, ...box];
  if (keepDir) {
    mkdirSync(keepDir, { recursive: true });
    argv.push(keepDir, Math.round(keepBelow), keep);
  }
  const child = startChild(argv.map(String), { env: desktop.env, stdio: ['ignore', 'pipe', 'ignore'] });
  const reads = [];
  let done = false;
  eachLine(child.stdout, (line) => {
    const [kind, ...values] = line.split(' ');
    if (kind === 'sample') reads.push({ t: Number(values[0]), drawn: Number(values[1]), tablet: Number(values[2]) });
    if (kind === 'done') done = true;
  });
  return child.exited.then(({ code, error }) => {
    if (!done) throw new Error(`the screen watch ended early (${error ?? `code ${code}`})`);
    return reads;
  });
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : 0;
};

// The reads summed up: how often they came, her tablet's usual size, and the reads without it.
export function frameCounts(reads) {
  const tablet = median(reads.map((r) => r.tablet));
  const missing = reads.filter((r) => r.tablet < tablet * MISSING_SHARE);
  const span = reads.length > 1 ? reads.at(-1).t - reads[0].t : 0;
  return {
    reads: reads.length,
    meanIntervalMs: reads.length > 1 ? span / (reads.length - 1) : Infinity,
    drawn: median(reads.map((r) => r.drawn)),
    tablet,
    missing: missing.length,
    missingAt: missing.slice(0, 10).map((r) => r.t),
  };
}

// The kept pictures as PNG files beside them, for the artefacts.
export async function keptAsPng(desktop, dir) {
  for (const name of readdirSync(dir).filter((n) => n.endsWith('.ppm'))) {
    await desktop.run(['convert', join(dir, name), join(dir, name.replace(/\.ppm$/, '.png'))]);
  }
}

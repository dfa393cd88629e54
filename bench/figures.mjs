// The figures a bench hands to the summary of `./dev bench` (summary.mjs): when NUVEL_BENCH_FIGURES
// names a folder, one file per bench there, a row per figure, its fields between tabs: the figure,
// its unit, ours as min and median, what it is measured against, that as min and median, and the
// ratio as min and median. Without the variable nothing is written.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const FIELDS = ['figure', 'unit', 'min', 'median', 'against', 'againstMin', 'againstMedian', 'ratioMin', 'ratioMedian'];

export function figureLine(row) {
  return FIELDS.map((field) => (typeof row[field] === 'number' ? row[field].toFixed(4) : String(row[field]))).join('\t');
}

export function parseFigures(text) {
  return text
    .split('\n')
    .filter((line) => line.trim())
    .map((line) => {
      const values = line.split('\t');
      return Object.fromEntries(FIELDS.map((field, i) => [field, i >= 2 && field !== 'against' ? Number(values[i]) : values[i]]));
    });
}

export function writeFigures(bench, rows, folder = process.env.NUVEL_BENCH_FIGURES) {
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${bench}.tsv`), rows.map((row) => `${figureLine(row)}\n`).join(''));
}

// One table of the figures the benches of `./dev bench` measured in this command (figures.mjs):
//   node bench/summary.mjs <folder> <bench>...
// in the order the benches are named; a bench that wrote nothing is said to be missing.
import { existsSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { parseFigures } from './figures.mjs';

const [folder, ...benches] = process.argv.slice(2);
const pair = (min, median, digits) => `${min.toFixed(digits)} / ${median.toFixed(digits)}`;
const digitsFor = (unit, value) => (unit === 's' || (unit === '%' && value < 10) ? 2 : unit === '%' ? 1 : 0);

console.log(
  `\nthe cost in one table (min / median of each bench's runs; load average now ${loadavg()
    .map((v) => v.toFixed(1))
    .join(' ')})`,
);
console.log('| figure | ours | against | that | ratio |');
console.log('|---|---|---|---|---|');
for (const bench of benches) {
  const file = join(folder, `${bench}.tsv`);
  if (!existsSync(file)) {
    console.log(`| the ${bench} bench: not measured in this command | | | | |`);
    continue;
  }
  for (const row of parseFigures(readFileSync(file, 'utf8'))) {
    const unit = row.unit === '%' ? '% of a core' : row.unit;
    const ours = pair(row.min, row.median, digitsFor(row.unit, row.median));
    const theirs = pair(row.againstMin, row.againstMedian, digitsFor(row.unit, row.againstMedian));
    const ratio = pair(row.ratioMin, row.ratioMedian, row.ratioMedian < 0.1 ? 3 : 2);
    console.log(`| ${row.figure} | ${ours} ${unit} | ${row.against} | ${theirs} ${unit} | ${ratio} |`);
  }
}

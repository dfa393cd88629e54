// The pet page's side of one grid report: the message text the bridge posts for a 96 x 144 grid,
// with the cells as an array of numbers and packed as base64, measured in the same run.
// Run from the repository root: node bench/hit-mask-message.mjs
import { packCells } from '../ui/src/platform/hitMaskPacking.js';

/** Median microseconds of fn over enough runs to take at least 300 ms, at least 3. */
function time(fn) {
  const runs = [];
  const start = performance.now();
  while (runs.length < 3 || performance.now() - start < 300) {
    const t0 = performance.now();
    fn();
    runs.push(performance.now() - t0);
  }
  runs.sort((a, b) => a - b);
  return runs[Math.floor(runs.length / 2)] * 1000;
}

// A silhouette: an ellipse filling about half of the grid.
const ROWS = 144;
const cells = new Uint8Array(96 * ROWS);
for (let r = 0; r < ROWS; r++)
  for (let c = 0; c < 96; c++) cells[r * 96 + c] = ((c - 48) / 40) ** 2 + ((r - 72) / 68) ** 2 < 1 ? 1 : 0;

const message = (data) =>
  JSON.stringify({
    kind: 'invoke',
    id: 1234,
    cmd: 'update_hit_mask',
    args: { cols: 96, rows: ROWS, data, interacting: false, winX: 1200, winY: 300, winW: 553, winH: 803, regionX: 166, regionY: 240, regionW: 221, regionH: 321 },
  });

const array = () => message(Array.from(cells));
const packed = () => message(packCells(cells));
const tArray = time(array);
const tPacked = time(packed);
console.log('grid report message, 96 x 144 cells (median per message)');
console.log(`  cells as an array of numbers  ${tArray.toFixed(1).padStart(8)} us  ${array().length} characters`);
console.log(`  cells packed, as base64       ${tPacked.toFixed(1).padStart(8)} us  ${packed().length} characters`);
console.log(`  packed over array             ${(tPacked / tArray).toFixed(3).padStart(8)}`);

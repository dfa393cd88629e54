// Renders docs/contact-sheet.png: the character neutral, in each expression, mid-wave and mid-blink.
//   node tools/character/contact-sheet.mjs
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openHarness } from './browser.mjs';
import { EXPRESSIONS } from './data.mjs';

const OUT = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'docs', 'contact-sheet.png');
const TILE = [250, 363];
const COLS = 5;

const shots = [
  ...EXPRESSIONS.map(([name]) => ({ label: name, expression: name })),
  { label: 'wave (mid)', action: 'wave', seconds: 1.3 },
  { label: 'blink (mid)', overrides: { ParamEyeLOpen: 0.25, ParamEyeROpen: 0.25 } },
];

const h = await openHarness({ width: TILE[0], height: TILE[1] });
const tiles = [];
for (const shot of shots) {
  const url = await h.page.evaluate(async (s) => {
    await window.harness.reset();
    window.harness.step(0.3);
    if (s.expression) window.model.startExpression(s.expression);
    if (s.action) window.model.playAction(s.action);
    window.harness.step(s.seconds ?? 1.5);
    window.harness.draw(s.overrides ?? {});
    return window.harness.snapshot();
  }, shot);
  tiles.push({ label: shot.label, url });
}
const sheet = await h.page.evaluate(
  async ({ tiles, tile, cols }) => {
    const rows = Math.ceil(tiles.length / cols);
    const label = 26;
    const c = document.createElement('canvas');
    c.width = cols * tile[0];
    c.height = rows * (tile[1] + label);
    const g = c.getContext('2d');
    g.fillStyle = '#f4f1fb';
    g.fillRect(0, 0, c.width, c.height);
    for (let i = 0; i < tiles.length; i++) {
      const img = new Image();
      img.src = tiles[i].url;
      await img.decode();
      const x = (i % cols) * tile[0];
      const y = Math.floor(i / cols) * (tile[1] + label);
      g.drawImage(img, x, y);
      g.fillStyle = '#4a3557';
      g.font = '16px sans-serif';
      g.textAlign = 'center';
      g.fillText(tiles[i].label, x + tile[0] / 2, y + tile[1] + 18);
    }
    return c.toDataURL('image/png');
  },
  { tiles, tile: TILE, cols: COLS },
);
if (h.errors.length) console.error(h.errors.join('\n'));
await h.close();
writeFileSync(OUT, Buffer.from(sheet.split(',')[1], 'base64'));
console.log(`wrote ${OUT}`);

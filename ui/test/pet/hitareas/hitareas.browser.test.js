// The shipped hit areas against the character as headless Chromium draws her.
import { readFileSync } from 'node:fs';
import { describe, test, expect, beforeAll, afterAll, vi } from 'vitest';
import { openHarness, chromiumAvailable } from '../../../../tools/character/browser.mjs';
import { HitAreas } from '../../../src/pet/hitareas/HitAreas.js';

// Chromium on a loaded machine can be slow; no check here is about speed.
vi.setConfig({ testTimeout: 30000 });

const SHIPPED = readFileSync(new URL('../../../public/interaction/nuvel_hit_areas.json', import.meta.url), 'utf8');

// Points on her parts in art pixels (the 1096 x 1593 artwork, y down) and the area each belongs to.
// Left and right are the viewer's.
const PARTS = [
  ['the crown of her head', [548, 160], 'head'],
  ['her right eye', [438, 628], 'face'],
  ['her mouth', [548, 775], 'face'],
  ['the left ear', [320, 140], 'ear_left'],
  ['the right ear', [776, 140], 'ear_right'],
  ['the ponytail', [950, 600], 'hair'],
  ['the side hair', [262, 700], 'hair'],
  ['the tie', [548, 1200], 'body'],
  ['the shirt', [420, 1450], 'body'],
  ['the hand on her chest', [262, 1000], 'hand'],
  ['the tablet screen', [842, 1000], 'tablet'],
];

describe.skipIf(!chromiumAvailable())('hit areas on the drawn character', () => {
  let h;
  let hit;
  let frame;
  beforeAll(async () => {
    hit = new HitAreas({ fetch: async () => ({ ok: true, text: async () => SHIPPED }) });
    await hit.load();
    h = await openHarness({ width: 360, height: 523 });
    // The reference box in art pixels: margin x the static bounds, centred on the model's origin.
    frame = await h.page.evaluate(() => {
      window.harness.step(0.2);
      window.harness.draw();
      const s = window.harness.staticBounds();
      const c = window.model.getModel().getCanvasInfo();
      return { ox: c.CanvasOriginX, oy: c.CanvasOriginY, w: (s.maxX - s.minX) * c.PixelsPerUnit, h: (s.maxY - s.minY) * c.PixelsPerUnit };
    });
  }, 90000);
  afterAll(async () => {
    if (h) await h.close();
  });

  const m = () => hit.referenceRenderMargin;
  const toArt = ([rx, ry]) => [frame.ox + (rx - 0.5) * m() * frame.w, frame.oy + (ry - 0.5) * m() * frame.h];
  const toRef = ([ax, ay]) => [0.5 + (ax - frame.ox) / (m() * frame.w), 0.5 + (ay - frame.oy) / (m() * frame.h)];
  const alphaAt = (points) => h.page.evaluate((list) => list.map(([ax, ay]) => window.harness.region([ax - 4, ay - 4, ax + 4, ay + 4])[3]), points);

  test('the centre of every shipped area lies on her', async () => {
    const alpha = await alphaAt(hit.areas.map((a) => toArt([a.x, a.y])));
    expect(hit.areas.map((a, i) => [a.id, alpha[i] > 200])).toEqual(hit.areas.map((a) => [a.id, true]));
  });

  test('each of her parts answers its own area', async () => {
    const alpha = await alphaAt(PARTS.map(([, art]) => art));
    const found = PARTS.map(([part, art], i) => [part, alpha[i] > 200, hit.hitAreaAt(...toRef(art))]);
    expect(found).toEqual(PARTS.map(([part, , id]) => [part, true, id]));
  });

  test('petting starts on the top of her head and not on her face', () => {
    expect(
      [
        [548, 160],
        [548, 380],
        [438, 628],
      ].map((art) => hit.isInHeadPetZone(...toRef(art))),
    ).toEqual([true, true, false]);
  });
});

// The character drawn from her texture's mipmap file looks as she does drawn from the PNG whose
// levels the GL builds (headless Chromium, WebGL2 through SwiftShader).
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { chromiumAvailable, openHarness } from '../../../../tools/character/browser.mjs';

vi.setConfig({ testTimeout: 30000 });

describe.skipIf(!chromiumAvailable())('the texture from its mipmap file', () => {
  let h;
  beforeAll(async () => {
    h = await openHarness({ width: 180, height: 262 });
  }, 90000);
  afterAll(async () => {
    await h?.close();
  });

  // The drawing buffer after half a second of her idle motion, from a fresh model on `texture`.
  const drawnWith = (texture) =>
    h.page.evaluate(async (file) => {
      await window.harness.reset(file);
      window.harness.step(0.5);
      window.harness.draw();
      return window.harness.pixels();
    }, texture);

  test.each(['16.1024', 'nuvel.2048'])('%s: the same pixels but for rounding', async (folder) => {
    const fromPng = await drawnWith(`${folder}/texture_00.png`);
    const fromMips = await drawnWith(`${folder}/texture_00.mips`);
    let covered = 0;
    let worst = 0;
    for (let i = 0; i < fromPng.length; i += 4) {
      if (fromPng[i + 3] > 16) covered += 1;
      for (let c = 0; c < 4; c++) worst = Math.max(worst, Math.abs(fromPng[i + c] - fromMips[i + c]));
    }
    expect(covered).toBeGreaterThan(fromPng.length / 4 / 5);
    expect(worst).toBeLessThanOrEqual(4);
    // Both ways ran: their levels come from different filters.
    expect(worst).toBeGreaterThan(0);
    expect(h.errors).toEqual([]);
  });
});

// A small character drawn through her frame target onto a plain canvas looks as she does on a
// multisampled canvas (headless Chromium, WebGL2 through SwiftShader).
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { chromiumAvailable, openHarness } from '../../../../tools/character/browser.mjs';
import { MULTISAMPLE_MAX_PIXELS } from '../../../src/pet/stage/MultisampleTarget.js';

vi.setConfig({ testTimeout: 30000 });

// A canvas of the smallest sizes a user picks.
const SMALL = { width: 44, height: 64 };

// Of the pixels the character covers in `reference`, the share where a channel of `a` differs by
// more than 6 %.
function differingShare(a, reference) {
  let differing = 0;
  let covered = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (reference[i + 3] > 16) covered += 1;
    for (let c = 0; c < 4; c++) {
      if (Math.abs(a[i + c] - reference[i + c]) > 255 * 0.06) {
        differing += 1;
        break;
      }
    }
  }
  return differing / covered;
}

describe.skipIf(!chromiumAvailable())('multisampling a small character', () => {
  let multisampledCanvas;
  let plainCanvas;
  beforeAll(async () => {
    multisampledCanvas = await openHarness(SMALL);
    plainCanvas = await openHarness({ ...SMALL, contextAttributes: { antialias: false } });
    await plainCanvas.exposeModule('/src/pet/stage/MultisampleTarget.js', 'multisample');
    await plainCanvas.exposeModule('/src/pet/stage/FrameTarget.js', 'frameTarget');
  }, 90000);
  afterAll(async () => {
    await multisampledCanvas?.close();
    await plainCanvas?.close();
  });

  // Each drawing starts from a fresh model, so that all show the same pose.
  const drawn = (h, through) =>
    h.page.evaluate(async (through) => {
      await window.harness.reset();
      window.harness.step(0.5);
      const gl = document.querySelector('canvas').getContext('webgl2');
      const frames = through ? new window.frameTarget.FrameTarget(gl) : null;
      const fbo = frames ? frames.drawInto(gl.drawingBufferWidth, gl.drawingBufferHeight) : null;
      gl.bindFramebuffer(gl.FRAMEBUFFER, fbo);
      const samples = gl.getParameter(gl.SAMPLES);
      window.harness.draw({}, fbo);
      frames?.present();
      return { pixels: window.harness.pixels(), samples };
    }, through);

  test('a small canvas is drawn multisampled through her frame target, and then matches a multisampled canvas', async () => {
    expect(SMALL.width * SMALL.height).toBeLessThanOrEqual(MULTISAMPLE_MAX_PIXELS);
    const reference = await drawn(multisampledCanvas, false);
    const through = await drawn(plainCanvas, true);
    const plain = await drawn(plainCanvas, false);
    expect(through.samples).toBeGreaterThan(1);
    expect(differingShare(through.pixels, reference.pixels)).toBeLessThanOrEqual(0.002);
    // Without the target her edges step: the check above would see it.
    expect(differingShare(plain.pixels, reference.pixels)).toBeGreaterThan(0.01);
    expect(plainCanvas.errors).toEqual([]);
  });

  test('a canvas above the limit is drawn onto directly', async () => {
    const answer = await plainCanvas.page.evaluate((limit) => {
      const gl = document.querySelector('canvas').getContext('webgl2');
      const target = new window.multisample.MultisampleTarget(gl);
      const w = 200;
      return [target.frameBufferFor(w, Math.floor(limit / w) + 1), target.frameBufferFor(w, Math.floor(limit / w)) !== null];
    }, MULTISAMPLE_MAX_PIXELS);
    expect(answer).toEqual([null, true]);
  });
});

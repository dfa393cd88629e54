// Her frame drawn whole into the frame target and copied onto a canvas that does not keep its
// drawing buffer, as the stage's canvas (headless Chromium, WebGL2 through SwiftShader).
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { chromiumAvailable, openHarness } from '../../../../tools/character/browser.mjs';

vi.setConfig({ testTimeout: 30000 });

describe.skipIf(!chromiumAvailable())('the frame target', () => {
  let h;
  beforeAll(async () => {
    h = await openHarness({ width: 221, height: 321, contextAttributes: { antialias: false, preserveDrawingBuffer: false } });
    await h.exposeModule('/src/pet/stage/FrameTarget.js', 'frameTarget');
  }, 90000);
  afterAll(async () => {
    if (h) await h.close();
  });

  test('the canvas shows the frame as drawn, and the frame stays once the page has shown the canvas', async () => {
    const result = await h.page.evaluate(async () => {
      const gl = document.querySelector('canvas').getContext('webgl2');
      const read = (fbo) => {
        gl.bindFramebuffer(gl.FRAMEBUFFER, fbo);
        const px = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
        gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, px);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        return px;
      };
      window.harness.step(0.5);
      window.harness.draw();
      const direct = read(null);
      const frames = new window.frameTarget.FrameTarget(gl);
      const before = frames.frame;
      window.harness.draw({}, frames.drawInto(gl.drawingBufferWidth, gl.drawingBufferHeight));
      const drawing = frames.frame;
      frames.present();
      const shown = read(null);
      // Two animation frames: the canvas has reached the compositor, which took its buffer.
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const kept = read(frames.frame.fbo);
      const same = (a, b) => a.every((v, i) => v === b[i]);
      return {
        before,
        drawing,
        covered: direct.filter((v, i) => i % 4 === 3 && v > 16).length / (direct.length / 4),
        shownAsDrawn: same(shown, direct),
        keptAsDrawn: same(kept, direct),
        size: [frames.frame.width, frames.frame.height],
      };
    });
    expect(result.before).toBe(null);
    // While a frame is being drawn there is no whole frame to read.
    expect(result.drawing).toBe(null);
    expect(result.covered).toBeGreaterThan(0.1);
    expect(result.shownAsDrawn).toBe(true);
    expect(result.keptAsDrawn).toBe(true);
    expect(result.size).toEqual([221, 321]);
    expect(h.errors).toEqual([]);
  });
});

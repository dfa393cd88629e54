// One update + draw of the character in headless Chromium (WebGL2 through SwiftShader), 600 frames.
// Prints the median and the worst frame time. Run from the repository root: node bench/model-frame.mjs
import { openHarness } from '../tools/character/browser.mjs';

const FRAMES = 600;
const h = await openHarness({ width: 548, height: 797 });
const times = await h.page.evaluate((frames) => {
  const gl = document.querySelector('canvas').getContext('webgl2');
  const probe = new Uint8Array(4);
  // Warm-up: shader programs, mask target and texture residency are set up on the first frames.
  for (let i = 0; i < 10; i++) {
    window.model.update(1 / 60);
    window.harness.draw();
  }
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, probe);
  const out = [];
  for (let i = 0; i < frames; i++) {
    if (i % 150 === 0) window.model.playAction(['wave', 'sway', 'shake', 'cheerful_bounce'][(i / 150) % 4]);
    const t0 = performance.now();
    window.model.update(1 / 60);
    window.harness.draw();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, probe); // waits for the frame to finish
    out.push(performance.now() - t0);
  }
  return out;
}, FRAMES);
await h.close();
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`model frame (update + draw), ${FRAMES} frames after 10 warm-up frames at 548 x 797: median ${median.toFixed(2)} ms, worst ${times[times.length - 1].toFixed(2)} ms`);

// The character in headless Chromium (WebGL2 through SwiftShader), drawn the way the stage draws it.
import { describe, test, expect, beforeAll, afterAll, vi } from 'vitest';
import { openHarness, chromiumAvailable } from '../../../../tools/character/browser.mjs';
import { ACTION_NAMES } from '../../../src/pet/model/constants.js';

// Chromium on a loaded machine can be slow; no check here is about speed.
vi.setConfig({ testTimeout: 30000 });

// Art-space boxes of the parts the checks look at.
const EYES = [366, 556, 730, 702];
const MOUTH = [510, 750, 586, 822];
const TABLET = [760, 900, 920, 1080];

describe.skipIf(!chromiumAvailable())('character in WebGL2', () => {
  let h;
  beforeAll(async () => {
    h = await openHarness({ width: 360, height: 523 });
  }, 90000);
  afterAll(async () => {
    if (h) await h.close();
  });
  const run = (fn, arg) => h.page.evaluate(fn, arg);

  test('loads all expressions and draws a silhouette with transparent surroundings', async () => {
    expect(await run(() => window.model.getExpressionNames().length)).toBe(12);
    const cov = await run(() => {
      window.harness.step(0.2);
      window.harness.draw();
      return window.harness.coverage();
    });
    expect(cov.filled).toBeGreaterThan(0.25);
    expect(cov.filled).toBeLessThan(0.8);
    expect(cov.border).toBe(0);
    expect(h.errors).toEqual([]);
  });

  test('the hit areas fall on her parts', async () => {
    // Centres of the shipped hit areas, in reference coordinates (1.22 x the bounds, centred on the origin).
    const areas = {
      head: [0.5, 0.2],
      face: [0.5, 0.42],
      ear_left: [0.32, 0.16],
      ear_right: [0.68, 0.16],
      body: [0.5, 0.7],
      hand: [0.28, 0.6],
      tablet: [0.72, 0.62],
    };
    const alpha = await run((list) => {
      window.harness.draw();
      return Object.fromEntries(
        Object.entries(list).map(([id, [rx, ry]]) => {
          const ax = 548 + (rx - 0.5) * 1.22 * 1096;
          const ay = 796.5 + (ry - 0.5) * 1.22 * 1593;
          return [id, window.harness.region([ax - 2, ay - 2, ax + 2, ay + 2])[3]];
        }),
      );
    }, areas);
    for (const id of Object.keys(areas)) expect([id, alpha[id] > 200]).toEqual([id, true]);
  });

  test('closing the eyes changes the eyes and nothing at the tablet', async () => {
    const open = { ParamEyeLOpen: 1, ParamEyeROpen: 1 };
    const shut = { ParamEyeLOpen: 0, ParamEyeROpen: 0 };
    expect(await run(([r, a, b]) => window.harness.difference(r, a, b), [EYES, open, shut])).toBeGreaterThan(8);
    expect(await run(([r, a, b]) => window.harness.difference(r, a, b), [TABLET, open, shut])).toBeLessThan(0.5);
  });

  test('opening the mouth changes the mouth and not the eyes', async () => {
    const pair = [{ ParamMouthOpenY: 0 }, { ParamMouthOpenY: 1 }];
    expect(await run(([r, a, b]) => window.harness.difference(r, a, b), [MOUTH, ...pair])).toBeGreaterThan(8);
    expect(await run(([r, a, b]) => window.harness.difference(r, a, b), [EYES, ...pair])).toBeLessThan(0.5);
  });

  test('the hit face replaces the eyes', async () => {
    const pair = [{ Param33: 0 }, { Param33: 1 }];
    expect(await run(([r, a, b]) => window.harness.difference(r, a, b), [EYES, ...pair])).toBeGreaterThan(8);
    expect(await run(([r, a, b]) => window.harness.difference(r, a, b), [TABLET, ...pair])).toBeLessThan(0.5);
  });

  test('drawing restores the GL state and frame buffer it found', async () => {
    const state = await run(() => {
      const gl = document.querySelector('canvas').getContext('webgl2');
      const fbo = gl.createFramebuffer();
      const tex = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, tex);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
      gl.bindFramebuffer(gl.FRAMEBUFFER, fbo);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
      gl.disable(gl.BLEND);
      gl.viewport(1, 2, 3, 4);
      const before = window.harness.glState();
      window.model.draw(new (window.model.getModelMatrix().constructor)());
      const after = window.harness.glState();
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      return { same: before.frameBuffer === after.frameBuffer && before.program === after.program, before, after };
    });
    expect(state.same).toBe(true);
    expect(state.after.blend).toBe(false);
    expect(state.after.viewport).toEqual([1, 2, 3, 4]);
  });

  test('a rehearsed draw leaves her textures, the GL state and her picture as they were', async () => {
    const seen = await run(() => {
      const gl = document.querySelector('canvas').getContext('webgl2');
      const renderer = window.model.getRenderer();
      window.harness.draw();
      const picture = window.harness.pixels();
      const textures = [...renderer.getBindedTextures()];
      const texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.viewport(1, 2, 3, 4);
      const state = window.harness.glState();
      window.harness.rehearse();
      const after = window.harness.glState();
      const sameState = after.program === state.program && after.frameBuffer === state.frameBuffer && gl.getParameter(gl.TEXTURE_BINDING_2D) === texture;
      const sameTextures = textures.every(([i, t]) => renderer.getBindedTextures().get(i) === t);
      window.harness.draw();
      const samePicture = window.harness.pixels().every((v, i) => v === picture[i]);
      gl.deleteTexture(texture);
      return { sameState, sameTextures, samePicture, viewport: after.viewport, errors: gl.getError() };
    });
    expect(seen).toEqual({ sameState: true, sameTextures: true, samePicture: true, viewport: [1, 2, 3, 4], errors: 0 });
  });

  test('every action stays inside the 1.3 render margin', async () => {
    const worst = await run((names) => window.harness.motionExtents(names), ACTION_NAMES);
    expect(worst).toBeGreaterThan(0.9);
    expect(worst).toBeLessThanOrEqual(1.3);
  }, 60000);
});

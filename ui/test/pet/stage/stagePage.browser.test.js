// The built pet page in headless Chromium, with a fake native side that answers the window
// commands, resizes the viewport on set_pet_bounds and records what the page reports.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { useBuiltSite } from '../../browser/browser.js';

const WORK_AREA = { width: 800, height: 600 };
const WINDOW_AT = { x: 300, y: 200 };

// Runs in the page after the bridge is set: the pet window's commands, which resize the
// viewport on set_pet_bounds and keep where the window stands in `state`.
function installPetWindow({ workArea, windowAt }) {
  const bridge = window.__NUVEL_BRIDGE__;
  if (!bridge) return;
  const monitor = {
    name: 'fake',
    position: { x: 0, y: 0 },
    size: { width: workArea.width, height: workArea.height + 40 },
    scaleFactor: 1,
    workArea: { position: { x: 0, y: 0 }, size: workArea },
  };
  const state = { pos: { ...windowAt }, topmost: null };
  const inner = () => ({ width: window.innerWidth, height: window.innerHeight });
  bridge.state = state;
  bridge.handlers = {
    'fw:window:outer_position': () => ({ ...state.pos }),
    'fw:window:inner_size': inner,
    'fw:window:outer_size': inner,
    'fw:window:scale_factor': () => 1,
    'fw:window:current_monitor': () => monitor,
    'fw:window:primary_monitor': () => monitor,
    'fw:window:set_position': ({ x, y }) => {
      state.pos = { x, y };
      return null;
    },
    'fw:window:set_always_on_top': ({ value }) => {
      state.topmost = value;
      return null;
    },
    set_pet_bounds: async ({ x, y, w, h }) => {
      state.pos = { x, y };
      await window.__resizeViewport(w, h);
      return null;
    },
  };
}

// Runs in the page: the alpha of every pixel of the frame the stage canvas shows, row by row from
// the top. The canvas gives its drawing buffer to the compositor; the renderer keeps the frame.
function installCanvasReader() {
  window.__canvasAlpha = () => {
    const gl = window.__pet.getCanvas().getContext('webgl2');
    const { fbo, width, height } = window.__pet._renderer.frame;
    const data = new Uint8Array(width * height * 4);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, fbo);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, data);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
    const alpha = new Uint8Array(width * height);
    for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) alpha[y * width + x] = data[((height - 1 - y) * width + x) * 4 + 3];
    return { width, height, alpha };
  };
}

const site = useBuiltSite();

function openPet({ missingModel = false } = {}) {
  return site.open('/index.html?fps=15', {
    viewport: { width: 200, height: 300 },
    bridge: { label: 'pet' },
    prepare: async (page) => {
      await page.exposeFunction('__resizeViewport', (w, h) => page.setViewportSize({ width: w, height: h }));
      if (missingModel) await page.route('**/live2d/nuvel/16.model3.json', (route) => route.fulfill({ status: 404, body: '' }));
      await page.addInitScript(installPetWindow, { workArea: WORK_AREA, windowAt: WINDOW_AT });
      await page.addInitScript(installCanvasReader);
      // Update checks go nowhere from here.
      await page.route(/\/api\/check\?/, (route) => route.abort());
    },
  });
}

const lastMask = (page) => page.evaluate(() => window.__NUVEL_BRIDGE__.calls('update_hit_mask').at(-1) ?? null);
// The grid's cells from their packed form: one bit each, the first cell in the highest bit.
const unpackCells = (text, count) => {
  const bytes = Buffer.from(text, 'base64');
  expect(bytes.length).toBe((count + 7) >> 3);
  return Array.from({ length: count }, (_, i) => (bytes[i >> 3] >> (7 - (i & 7))) & 1);
};

describe('the pet page', () => {
  let pet;
  beforeAll(async () => {
    pet = await openPet();
    await pet.page.waitForFunction(() => document.body.classList.contains('pet-ready'), null, { timeout: 90_000 });
    // The first application sizes the window for the work area and lays the stage out.
    await pet.page.waitForFunction(() => window.__pet.settings.posX !== null && document.getElementById('stage').style.height !== '', null, {
      timeout: 60_000,
    });
  }, 150_000);
  afterAll(async () => {
    await pet?.page.close();
  });

  it('starts on its own, sizes the window for the stage at the first-run scale and lays the stage out in it', async () => {
    const shown = await pet.page.evaluate(() => {
      const stage = document.getElementById('stage').getBoundingClientRect();
      const canvas = window.__pet.getCanvas();
      return {
        ready: document.body.classList.contains('pet-ready'),
        scale: window.__pet.settings.scale,
        window: { width: innerWidth, height: innerHeight },
        stage: { left: stage.left, top: stage.top, width: stage.width, height: stage.height },
        backing: { width: canvas.width, height: canvas.height },
        bounds: window.__NUVEL_BRIDGE__.calls('set_pet_bounds'),
      };
    });
    expect(shown.ready).toBe(true);
    // 40 % of the size range of an 800 x 600 work area.
    const minS = Math.max(56 / 548, 72 / 796.5);
    const maxS = Math.min(800 / 548, 600 / 796.5);
    expect(shown.scale).toBeCloseTo(minS + (maxS - minS) / 3, 6);
    // The window is no larger than the stage at that scale and the bubble's room above her head;
    // the stage stands on its bottom edge, centred.
    expect(shown.bounds.at(-1)).toMatchObject({ h: shown.window.height, w: shown.window.width });
    expect(shown.stage.height).toBeCloseTo(796.5 * shown.scale, 0);
    expect(shown.window.height).toBeGreaterThanOrEqual(Math.floor(shown.stage.height));
    expect(shown.window.height).toBeLessThan(shown.stage.height + 80);
    expect(shown.stage.top + shown.stage.height).toBeCloseTo(shown.window.height, 0);
    expect(shown.stage.left + shown.stage.width / 2).toBeCloseTo(shown.window.width / 2, 0);
    expect(shown.backing).toEqual({ width: Math.round(shown.stage.width), height: Math.round(shown.stage.height) });
    expect(pet.problems).toEqual([]);
  });

  it('draws the character with transparent surroundings', async () => {
    const alpha = await pet.page.evaluate(() => {
      const { width, height, alpha: a } = window.__canvasAlpha();
      const opaque = a.filter((v) => v > 200).length;
      const at = (x, y) => a[y * width + x];
      return { share: opaque / a.length, corners: [at(0, 0), at(width - 1, 0), at(0, height - 1), at(width - 1, height - 1)] };
    });
    expect(alpha.share).toBeGreaterThan(0.1);
    expect(alpha.share).toBeLessThan(0.8);
    expect(alpha.corners).toEqual([0, 0, 0, 0]);
  });

  it('reports a 96-column hit mask of the character for the window it is in', async () => {
    await pet.page.waitForFunction(() => window.__NUVEL_BRIDGE__.calls('update_hit_mask').some((m) => m.winH === innerHeight), null, { timeout: 30_000 });
    const mask = await lastMask(pet.page);
    const view = await pet.page.evaluate(() => ({ width: innerWidth, height: innerHeight, at: window.__NUVEL_BRIDGE__.state.pos }));
    expect(mask).toMatchObject({ cols: 96, interacting: false, winX: view.at.x, winY: view.at.y, winW: view.width, winH: view.height });
    expect(mask.rows).toBe(Math.max(1, Math.round((96 * mask.regionH) / mask.regionW)));
    const cells = unpackCells(mask.data, 96 * mask.rows);
    const filled = cells.filter((c) => c === 1).length;
    expect(filled).toBeGreaterThan(cells.length * 0.05);
    expect(filled).toBeLessThan(cells.length * 0.9);
    expect(mask.regionY + mask.regionH).toBeLessThanOrEqual(view.height);
  });

  it('flips the grid with the mirrored canvas', async () => {
    const masks = await pet.page.evaluate(async () => {
      const stage = window.__pet;
      const bridge = window.__NUVEL_BRIDGE__;
      // The launcher's share of the grid is not flipped; only the canvas is.
      const launcher = document.querySelector('.chat-launcher');
      if (launcher) launcher.hidden = true;
      const sent = () => bridge.calls('update_hit_mask');
      // The next grid a frame sends: it is computed with the mirroring in force.
      const grid = async (mirror) => {
        const before = sent().length;
        stage.applySettings({ ...stage.settings, mirror }, false);
        while (sent().length === before) await new Promise((resolve) => setTimeout(resolve, 20));
        const { rows, data } = sent().at(-1);
        return { rows, data };
      };
      const grids = [await grid(true), await grid(false), await grid(true), await grid(false)];
      if (launcher) launcher.hidden = false;
      return grids;
    });
    const grids = masks.map(({ rows, data }) => ({ rows, cells: unpackCells(data, 96 * rows) }));
    const flip = ({ rows, cells }) => {
      const flipped = [];
      for (let r = 0; r < rows; r++) flipped.push(...cells.slice(r * 96, r * 96 + 96).reverse());
      return flipped;
    };
    const apart = (a, b) => a.filter((c, i) => c !== b[i]).length;
    expect(grids.map(({ rows }) => rows)).toEqual(grids.map(() => grids[0].rows));
    // She moves on between two grids, which shifts a few cells along her edge; she is far from
    // symmetric, so a grid left unflipped, or flipped twice, is many more cells off.
    const asymmetry = apart(grids[0].cells, flip(grids[0]));
    expect(asymmetry).toBeGreaterThan(0.1 * grids[0].cells.filter((c) => c === 1).length);
    const offFlipped = grids.slice(1).map((g, i) => apart(g.cells, flip(grids[i])));
    expect(Math.max(...offFlipped)).toBeLessThan(asymmetry / 5);
  });

  it('takes a press on the character, reports it as interacting and drags the window', async () => {
    const { page } = pet;
    // The middle of her opaque pixels on the row at 60 % of the canvas height.
    const point = await page.evaluate(() => {
      const { width, height, alpha } = window.__canvasAlpha();
      const y = Math.floor(height * 0.6);
      const opaque = [];
      for (let x = 0; x < width; x++) if (alpha[y * width + x] === 255) opaque.push(x);
      const rect = window.__pet.getCanvas().getBoundingClientRect();
      const x = opaque[Math.floor(opaque.length / 2)];
      return { x: rect.left + ((x + 0.5) * rect.width) / width, y: rect.top + ((y + 0.5) * rect.height) / height };
    });
    const before = await page.evaluate(() => ({ ...window.__NUVEL_BRIDGE__.state.pos }));
    await page.mouse.move(point.x, point.y);
    await page.mouse.down();
    expect(await lastMask(page)).toMatchObject({ interacting: true });
    await page.mouse.move(point.x + 10, point.y, { steps: 2 });
    await page.mouse.move(point.x + 30, point.y + 10, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction((x) => window.__NUVEL_BRIDGE__.state.pos.x !== x, before.x, { timeout: 10_000 });
    const after = await page.evaluate(() => ({ pos: { ...window.__NUVEL_BRIDGE__.state.pos }, dragging: window.__pet._drag.dragging }));
    expect(after.dragging).toBe(false);
    expect(after.pos.x).toBeGreaterThan(before.x);
    expect(await lastMask(page)).toMatchObject({ interacting: false });
  });

  it('lets a press on a transparent pixel through to nothing', async () => {
    const { page } = pet;
    const sent = await page.evaluate(() => window.__NUVEL_BRIDGE__.sent.length);
    const corner = await page.evaluate(() => {
      const rect = window.__pet.getCanvas().getBoundingClientRect();
      return { x: rect.left + 2, y: rect.top + 2 };
    });
    await page.mouse.move(corner.x, corner.y);
    await page.mouse.down();
    const state = await page.evaluate(() => ({ active: window.__pet._input.isPressing(), left: window.__pet._drag.leftDown }));
    await page.mouse.up();
    expect(state).toEqual({ active: false, left: false });
    const masks = await page.evaluate((n) => window.__NUVEL_BRIDGE__.sent.slice(n).filter((m) => m.cmd === 'update_hit_mask' && m.args.interacting), sent);
    expect(masks).toEqual([]);
  });

  it('obeys settings-changed without moving, and tray actions', async () => {
    const { page } = pet;
    const first = await page.evaluate(() => {
      const bridge = window.__NUVEL_BRIDGE__;
      const stage = window.__pet;
      const where = { posX: stage.settings.posX, posY: stage.settings.posY };
      bridge.emit('settings-changed', { ...stage.settings, mirror: true, posX: 0, posY: 0 });
      const mirrored = { transform: stage.getCanvas().style.transform, stored: JSON.parse(localStorage.getItem('nuvel_pet_settings_v1')) };
      const emitted = bridge.sent.length;
      bridge.emit('tray-action', { action: 'always-on-top', value: false });
      return { where, mirrored, emitted };
    });
    // The tray action goes through the native side before the settings window hears of it.
    await page.waitForFunction(
      (n) => window.__NUVEL_BRIDGE__.sent.slice(n).some((m) => m.cmd === 'fw:event:emit_to' && m.args.event === 'settings-changed'),
      first.emitted,
      { timeout: 30_000 },
    );
    const result = await page.evaluate(({ emitted }) => {
      const bridge = window.__NUVEL_BRIDGE__;
      const stage = window.__pet;
      const sentToSettings = bridge.sent
        .slice(emitted)
        .filter((m) => m.cmd === 'fw:event:emit_to')
        .map((m) => m.args);
      bridge.emit('settings-changed', { ...stage.settings, mirror: false });
      return { topmost: bridge.state.topmost, sentToSettings, transform: stage.getCanvas().style.transform };
    }, first);
    expect(first.mirrored.transform).toBe('scaleX(-1)');
    expect(first.mirrored.stored).toMatchObject({ mirror: true, ...first.where });
    expect(result.topmost).toBe(false);
    expect(result.sentToSettings).toContainEqual(
      expect.objectContaining({ target: 'settings', event: 'settings-changed', payload: expect.objectContaining({ alwaysOnTop: false }) }),
    );
    expect(result.transform).toBe('none');
  });
});

describe('the pet page without its model file', () => {
  it('shows the start-up notice with the reason and a retry button', async () => {
    const { page } = await openPet({ missingModel: true });
    try {
      await page.waitForSelector('#pet-startup-error', { timeout: 60_000 });
      const notice = await page.evaluate(() => {
        const el = document.getElementById('pet-startup-error');
        return {
          text: el.querySelector('p').textContent,
          role: el.getAttribute('role'),
          button: el.querySelector('button').textContent,
          ready: document.body.classList.contains('pet-ready'),
          position: getComputedStyle(el).position,
        };
      });
      expect(notice).toMatchObject({ role: 'alert', button: '重试', ready: true, position: 'fixed' });
      expect(notice.text).toMatch(/^桌宠启动失败，请重新加载重试。 原因：.*16\.model3\.json.*404/);
    } finally {
      await page.close();
    }
  }, 120_000);
});

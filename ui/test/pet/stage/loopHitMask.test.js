// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { clipRect, gridCellAt, hitMaskRows, packCells, thresholdCells, unionRect } from '../../../src/pet/stage/hitMaskGrid.js';
import { PetHitMaskReporter } from '../../../src/pet/stage/PetHitMaskReporter.js';
import { PetStage } from '../../../src/pet/stage/PetStage.js';
import { Clock, FakeModel, fakeGl, fakeWindow } from './stageFakes.js';

const rect = (left, top, width, height) => ({ left, top, width, height });

// The cells back out of the packed form, the way the native reader takes them.
const unpack = (text, count) => {
  const bytes = Buffer.from(text, 'base64');
  return Array.from({ length: count }, (_, i) => (bytes[i >> 3] >> (7 - (i & 7))) & 1);
};

describe('grid geometry', () => {
  it.each([
    [400, 800, 192],
    [200, 300, 144],
    [96, 1, 1],
    [0, 0, 1],
    [0.5, 10, 960],
  ])('a %s x %s region gives %i rows', (w, h, rows) => {
    expect(hitMaskRows(w, h)).toBe(rows);
  });

  it('unites the rectangles with an area and clips them to the page', () => {
    expect(unionRect([rect(100, 100, 200, 300), rect(150, 420, 60, 24), rect(0, 0, 0, 50)])).toEqual(rect(100, 100, 200, 344));
    expect(unionRect([rect(5, 5, 0, 0)])).toEqual(rect(0, 0, 0, 0));
    expect(PetStage._unionRect([])).toEqual(rect(0, 0, 0, 0));
    expect(clipRect(rect(-50, 100, 200, 600), 400, 600)).toEqual(rect(0, 100, 150, 500));
    // Less than a pixel left inside: the whole page.
    expect(PetStage._clipRect(rect(399.5, 0, 100, 100), 400, 600)).toEqual(rect(0, 0, 400, 600));
    expect(clipRect(rect(0, 0, 0, 0), 400, 600)).toEqual(rect(0, 0, 400, 600));
  });

  it.each([
    [[], ''],
    [[1, 0], 'gA=='],
    // Nine cells: the first in the highest bit, the last byte padded with zero bits.
    [[1, 0, 1, 0, 0, 0, 0, 1, 1], 'oYA='],
    [[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1], '//8='],
  ])('packs %j as %s', (cells, text) => {
    expect(packCells(Uint8Array.from(cells))).toBe(text);
  });

  it('packs a whole grid without loss', () => {
    const cells = Uint8Array.from({ length: 96 * 144 }, (_, i) => (i % 7 === 0 || i % 11 === 3 ? 1 : 0));
    expect(unpack(packCells(cells), cells.length)).toEqual(Array.from(cells));
  });

  it('takes a cell when its alpha exceeds 16', () => {
    expect(Array.from(thresholdCells(Uint8ClampedArray.from([0, 0, 0, 16, 9, 9, 9, 17, 0, 0, 0, 255, 255, 255, 255, 0])))).toEqual([0, 1, 1, 0]);
  });

  it.each([
    [100, 100, 0],
    [299.9, 100, 95],
    [50, 50, 0],
    [500, 900, 96 * 10 - 1],
    [200, 250, 7 * 96 + 48],
  ])('finds the cell of (%s, %s): %i', (x, y, cell) => {
    expect(gridCellAt(rect(100, 100, 200, 200), 10, x, y)).toBe(cell);
  });
});

// A 2D surface that answers the alphas the test gives it, one per cell.
function fakeSurface(alphaOf = () => 255) {
  return {
    clearRect: vi.fn(),
    save: vi.fn(),
    restore: vi.fn(),
    translate: vi.fn(),
    scale: vi.fn(),
    drawImage: vi.fn(),
    fillRect: vi.fn(),
    getImageData: vi.fn((_x, _y, w, h) => {
      const data = new Uint8ClampedArray(w * h * 4);
      for (let i = 0; i < w * h; i++) data[i * 4 + 3] = alphaOf(i);
      return { data };
    }),
  };
}

// An element with a fixed client rectangle.
function placed(doc, tag, box) {
  const el = doc.createElement(tag);
  el.getBoundingClientRect = () => ({ ...box, right: box.left + box.width, bottom: box.top + box.height, x: box.left, y: box.top });
  return el;
}

// A reporter over a 200 x 300 canvas at (100, 100) of a 400 x 600 page; `scene` is what its
// collaborators answer, and the test changes it between calls.
function maskReporter({
  scaleFactor = 1,
  alphaOf,
  surface = fakeSurface(alphaOf),
  isDesktop = true,
  gl = fakeGl(),
  canvasBox = rect(100, 100, 200, 300),
} = {}) {
  const clock = new Clock();
  const win = fakeWindow();
  const doc = win.document;
  const canvas = placed(doc, 'canvas', canvasBox);
  canvas.width = 200;
  canvas.height = 300;
  const scene = {
    model: new FakeModel(),
    gl,
    mirrored: false,
    origin: { x: 1000.4, y: 500.6 },
    scaleFactor,
    interacting: false,
    extras: [],
    // The canvas's drawn count; while null, every report finds a newly drawn frame.
    drawn: null,
  };
  let frames = 0;
  const reporter = new PetHitMaskReporter({
    window: win,
    document: doc,
    now: clock.now,
    isDesktop,
    canvas: () => canvas,
    gl: () => scene.gl,
    readyModel: () => (scene.model.isReady() ? scene.model : null),
    mirrored: () => scene.mirrored,
    windowOrigin: () => scene.origin,
    scaleFactor: () => scene.scaleFactor,
    interacting: () => scene.interacting,
    extraElements: () => scene.extras,
    drawnRevision: () => scene.drawn ?? ++frames,
    createCanvas: () => ({ width: 0, height: 0, getContext: () => surface }),
  });
  const sent = [];
  reporter.connect((mask) => sent.push({ at: clock.t, ...mask }));
  return { reporter, scene, sent, clock, surface, canvas, doc };
}

describe('grid reports', () => {
  it('reports the cells, the region and the window in physical pixels', () => {
    const { reporter, sent } = maskReporter({ scaleFactor: 1.5, alphaOf: (i) => [16, 17][i] ?? 0 });
    reporter.report();
    expect(sent).toHaveLength(1);
    const [mask] = sent;
    expect(mask).toMatchObject({
      cols: 96,
      rows: 144,
      interacting: false,
      winX: 1000,
      winY: 501,
      winW: 600,
      winH: 900,
      regionX: 150,
      regionY: 150,
      regionW: 300,
      regionH: 450,
    });
    expect(typeof mask.data).toBe('string');
    const cells = unpack(mask.data, 96 * 144);
    expect(cells.slice(0, 3)).toEqual([0, 1, 0]);
    expect(cells.filter(Boolean)).toHaveLength(1);
    expect(mask).not.toHaveProperty('label');
    expect(mask).not.toHaveProperty('sticky');
  });

  it('draws the canvas into the region and fills the other elements that take the mouse', () => {
    const { reporter, scene, sent, surface: ctx, canvas, doc, clock } = maskReporter();
    const launcher = placed(doc, 'button', rect(150, 420, 60, 24));
    const notice = placed(doc, 'aside', rect(8, 8, 384, 40));
    scene.extras = [launcher, null, notice];
    reporter.report();
    // Region (8, 8) to (392, 444): 384 x 436 px, 109 rows, a quarter cell per pixel both ways.
    expect(sent[0]).toMatchObject({ rows: 109, regionX: 8, regionY: 8, regionW: 384, regionH: 436 });
    expect(ctx.drawImage).toHaveBeenCalledWith(canvas, 23, 23, 50, 75);
    expect(ctx.fillRect.mock.calls).toEqual([
      [35, 103, 16, 7],
      [0, 0, 97, 11],
    ]);
    // A hidden element is not part of it.
    launcher.hidden = true;
    scene.extras = [launcher];
    clock.t = 200;
    reporter.report();
    expect(sent[1]).toMatchObject({ rows: 144, regionX: 100, regionW: 200 });
  });

  it('draws a mirrored canvas flipped into its share of the grid', () => {
    const { reporter, scene, surface: ctx, canvas } = maskReporter();
    scene.mirrored = true;
    reporter.report();
    expect(ctx.translate).toHaveBeenCalledWith(96, 0);
    expect(ctx.scale).toHaveBeenCalledWith(-1, 1);
    expect(ctx.drawImage).toHaveBeenCalledWith(canvas, 0, 0, 96, 144);
    expect(ctx.restore).toHaveBeenCalled();
  });

  it('recomputes at most every 120 ms unless the interacting state changes, and resends once a second', () => {
    const { reporter, scene, sent, clock, surface: ctx } = maskReporter();
    const computeAt = (t) => {
      clock.t = t;
      reporter.report();
    };
    computeAt(0);
    computeAt(50);
    expect(ctx.getImageData).toHaveBeenCalledTimes(1);
    scene.interacting = true;
    computeAt(60);
    expect(sent.map((m) => [m.at, m.interacting])).toEqual([
      [0, false],
      [60, true],
    ]);
    computeAt(200);
    computeAt(900);
    expect(ctx.getImageData).toHaveBeenCalledTimes(4);
    expect(sent).toHaveLength(2);
    computeAt(1100);
    expect(sent.map((m) => m.at)).toEqual([0, 60, 1100]);
  });

  it('sends a changed grid at the next 120 ms slot and an unchanged one only after a second', () => {
    const clock = { t: 0 };
    // The character's outline moves between 300 and 700 ms, then stays.
    const made = maskReporter({ alphaOf: (i) => (i === 5 && clock.t >= 300 && clock.t < 700 ? 0 : 255) });
    for (let t = 0; t <= 2100; t += 33) {
      made.clock.t = clock.t = t;
      made.reporter.report();
    }
    // At 30 frames a second the grid is computed every fourth frame (132 ms): 0, 132, 264, 396, ...
    // The change shows at 396 and its end at 792; then nothing changes until the resend.
    expect(made.sent.map((m) => [m.at, unpack(m.data, 6)[5]])).toEqual([
      [0, 1],
      [396, 0],
      [792, 1],
      [1848, 1],
    ]);
  });

  it('reads the pixels again only once the canvas is drawn again, the mirror flips or a rectangle moves', () => {
    const { reporter, scene, sent, clock, surface: ctx, doc } = maskReporter();
    const launcher = placed(doc, 'button', rect(150, 420, 60, 24));
    scene.extras = [launcher];
    scene.drawn = 7;
    const reportAt = (t) => {
      clock.t = t;
      reporter.report();
    };
    reportAt(0);
    reportAt(200);
    reportAt(400);
    expect(ctx.getImageData).toHaveBeenCalledTimes(1);
    reportAt(1100);
    // The unchanged grid still goes out once a second.
    expect(sent.map((m) => m.at)).toEqual([0, 1100]);
    const readsAfter = (t, change) => {
      change();
      reportAt(t);
      return ctx.getImageData.mock.calls.length;
    };
    expect(readsAfter(1300, () => (scene.drawn = 8))).toBe(2);
    expect(readsAfter(1500, () => (scene.mirrored = true))).toBe(3);
    expect(readsAfter(1700, () => (launcher.getBoundingClientRect = () => ({ left: 150, top: 400, width: 60, height: 24 })))).toBe(4);
    expect(readsAfter(1900, () => {})).toBe(4);
  });

  it('reports at once when the window moves, and sends the last grid unthrottled on request', () => {
    const { reporter, scene, sent, clock } = maskReporter();
    reporter.report();
    clock.t = 10;
    scene.origin = { x: 1030.4, y: 500.6 };
    reporter.report();
    clock.t = 20;
    scene.interacting = true;
    reporter.publish();
    expect(sent.map((m) => [m.at, m.winX, m.interacting])).toEqual([
      [0, 1000, false],
      [10, 1030, false],
      [20, 1030, true],
    ]);
  });

  it('sends nothing without a sender, without a ready model or outside the desktop shell', () => {
    const { reporter, scene, sent, surface: ctx } = maskReporter({ isDesktop: false });
    scene.model.ready = false;
    reporter.report();
    expect(ctx.getImageData).not.toHaveBeenCalled();
    scene.model.ready = true;
    reporter.report();
    reporter.publish();
    expect(ctx.getImageData).toHaveBeenCalledTimes(1);
    expect(sent).toEqual([]);
    const unconnected = maskReporter();
    unconnected.reporter.connect(null);
    unconnected.reporter.report();
    expect(unconnected.surface.getImageData).not.toHaveBeenCalled();
  });

  it('skips the grid for a frame without a 2D context, and presses keep counting as hits', () => {
    const { reporter, scene, sent } = maskReporter({ surface: null });
    reporter.report();
    reporter.publish();
    expect(sent).toEqual([]);
    scene.gl = null;
    expect(reporter.isOnCharacter({ clientX: 1, clientY: 1 })).toBe(true);
  });
});

describe('presses on the character', () => {
  // Her pixels end at drawing-buffer column 100; the canvas is shown 1:1.
  const pressReporter = (options) => maskReporter({ gl: fakeGl({ alphaAt: (x) => (x < 100 ? 255 : 0) }), canvasBox: rect(0, 0, 200, 300), ...options });

  it.each([
    ['mouse', false, 105, true],
    ['mouse', false, 108, false],
    ['touch', false, 108, true],
    ['pen', false, 112, false],
    ['mouse', true, 95, true],
    ['mouse', true, 92, false],
    ['mouse', false, 50, true],
  ])('a %s press, mirrored %s, at x %i: %s', (pointerType, mirror, clientX, hit) => {
    const { reporter, scene } = pressReporter();
    scene.mirrored = mirror;
    expect(reporter.isOnCharacter({ clientX, clientY: 150, pointerType })).toBe(hit);
  });

  it('reads the probe box from the bottom-up drawing buffer', () => {
    const { reporter, scene } = pressReporter();
    const read = vi.spyOn(scene.gl, 'readPixels');
    reporter.isOnCharacter({ clientX: 105, clientY: 10, pointerType: 'mouse' });
    expect(read.mock.calls[0].slice(0, 4)).toEqual([99, 284, 12, 12]);
  });

  it('uses the last grid without a ready model or without a context', () => {
    // The grid holds a single opaque cell: the last of its second row.
    const { reporter, scene } = pressReporter({ alphaOf: (i) => (i === 96 + 95 ? 255 : 0), canvasBox: rect(0, 0, 200, 4) });
    scene.model.ready = false;
    expect(reporter.isOnCharacter({ clientX: 1, clientY: 1 })).toBe(true);
    scene.model.ready = true;
    reporter.report();
    scene.model.ready = false;
    expect(reporter.isOnCharacter({ clientX: 199, clientY: 3 })).toBe(true);
    expect(reporter.isOnCharacter({ clientX: 199, clientY: 1 })).toBe(false);
    scene.model.ready = true;
    scene.gl = null;
    expect(reporter.isOnCharacter({ clientX: 5, clientY: 3, pointerType: 'mouse' })).toBe(false);
    expect(reporter.opaqueAt({ clientX: 199, clientY: 3 })).toBe(true);
  });

  it('counts a press on a canvas with an empty client rectangle as a hit', () => {
    const { reporter } = pressReporter({ canvasBox: rect(0, 0, 0, 0) });
    expect(reporter.isOnCharacter({ clientX: 500, clientY: 500, pointerType: 'mouse' })).toBe(true);
  });
});

// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { clipRect, fillCells, gridCellAt, hitMaskRows, outlineRects, thresholdCells, unionRect } from '../../../src/pet/stage/hitMaskGrid.js';
import { packCells, packRects } from '../../../src/platform/hitMaskPacking.js';
import { PetHitMaskReporter } from '../../../src/pet/stage/PetHitMaskReporter.js';
import { PetStage } from '../../../src/pet/stage/PetStage.js';
import { Clock, FakeModel, fakeGl, fakeWindow, liveSurface } from './stageFakes.js';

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

  // Rows of a 5 x 4 alpha image, '#' above half coverage.
  it.each([
    [
      'one run per row, repeated rows merged',
      ['.##..', '.##..', '###..', '.....'],
      [
        [1, 0, 2, 2],
        [0, 2, 3, 1],
      ],
    ],
    [
      'two runs in a row, each merged on its own',
      ['#.#..', '#.#..', '#....', '....#'],
      [
        [0, 0, 1, 3],
        [2, 0, 1, 2],
        [4, 3, 1, 1],
      ],
    ],
    [
      'a run ending at the right edge',
      ['..###', '.....', '..###', '..###'],
      [
        [2, 0, 3, 1],
        [2, 2, 3, 2],
      ],
    ],
    ['nothing drawn', ['.....', '.....', '.....', '.....'], []],
  ])('outlines %s', (_name, rows, rects) => {
    const alpha = Uint8Array.from(rows.join('').split(''), (c) => (c === '#' ? 128 : 127));
    expect(outlineRects(alpha, 5, 4).map((r) => [r.x, r.y, r.w, r.h])).toEqual(rects);
  });

  it('packs rectangles as little-endian 16-bit quadruples', () => {
    const bytes = Buffer.from(packRects([{ x: 1, y: 258, w: 65535, h: 3.6 }]), 'base64');
    expect(Array.from(bytes)).toEqual([1, 0, 2, 1, 255, 255, 4, 0]);
  });

  it('takes a cell when its alpha exceeds 16', () => {
    expect(Array.from(thresholdCells(Uint8Array.from([16, 17, 255, 0])))).toEqual([0, 1, 1, 0]);
  });

  // A 4 x 3 grid, rows top first.
  it.each([
    ['inside', { left: 1, top: 1, width: 2, height: 1 }, ['0000', '0110', '0000']],
    ['over the top left corner', { left: -1, top: -1, width: 2, height: 2 }, ['1000', '0000', '0000']],
    ['past the right and bottom edges', { left: 3, top: 2, width: 5, height: 5 }, ['0000', '0000', '0001']],
    ['wholly outside', { left: 4, top: 0, width: 2, height: 3 }, ['0000', '0000', '0000']],
  ])('fills a box %s, clipped to the grid', (_name, box, rows) => {
    const cells = new Uint8Array(12);
    fillCells(cells, 4, 3, box);
    expect([0, 1, 2].map((r) => Array.from(cells.slice(r * 4, r * 4 + 4)).join(''))).toEqual(rows);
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

// A grid reader that answers the alphas the test gives it, one per cell, and records the box
// the canvas was read into.
function fakeReader(alphaOf = () => 255) {
  return {
    read: vi.fn((_frame, cols, rows) => Uint8Array.from({ length: cols * rows }, (_, i) => alphaOf(i))),
  };
}

// An element with a fixed client rectangle.
function placed(doc, tag, box) {
  const el = doc.createElement(tag);
  el.getBoundingClientRect = () => ({ ...box, right: box.left + box.width, bottom: box.top + box.height, x: box.left, y: box.top });
  return el;
}

// The frame buffer that keeps her last drawn frame.
const KEPT = Object.freeze({ kept: true });

// A reporter over a 200 x 300 canvas at (100, 100) of a 400 x 600 page; `scene` is what its
// collaborators answer, and the test changes it between calls.
function maskReporter({ scaleFactor = 1, alphaOf, reader = fakeReader(alphaOf), isDesktop = true, gl = fakeGl(), canvasBox = rect(100, 100, 200, 300) } = {}) {
  const clock = new Clock();
  const win = fakeWindow();
  const doc = win.document;
  const canvas = placed(doc, 'canvas', canvasBox);
  canvas.width = 200;
  canvas.height = 300;
  const scene = {
    model: new FakeModel(),
    gl,
    frame: { fbo: KEPT, width: 200, height: 300 },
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
    now: clock.now,
    isDesktop,
    surface: liveSurface(canvas, scene),
    renderer: {
      get frame() {
        return scene.frame;
      },
      get drawnRevision() {
        return scene.drawn ?? ++frames;
      },
    },
    character: {
      get readyModel() {
        return scene.model.isReady() ? scene.model : null;
      },
    },
    mirrored: () => scene.mirrored,
    metrics: {
      get position() {
        return scene.origin;
      },
      get scaleFactor() {
        return scene.scaleFactor;
      },
    },
    interacting: () => scene.interacting,
    extraElements: () => scene.extras,
    createGridReader: () => reader,
  });
  const sent = [];
  // What the native side answers each report: null, or { outline: true } without a compositor.
  scene.answer = null;
  reporter.connect((mask) => {
    sent.push({ at: clock.t, ...mask });
    return Promise.resolve(scene.answer);
  });
  return { reporter, scene, sent, clock, reader, canvas, doc };
}

const outlineOf = (mask) => {
  const bytes = Buffer.from(mask.outline, 'base64');
  return Array.from({ length: bytes.length / 8 }, (_, i) => [0, 2, 4, 6].map((o) => bytes.readUInt16LE(i * 8 + o)));
};

describe('outline reports', () => {
  it('adds her outline in physical pixels, and the other elements, once the answer asks for it', async () => {
    // A solid block where the canvas reads 2 x 2 pixels from (10, 20) of its 300 x 450 pixels.
    const alphaOf = (cols) => (_, i) => {
      const x = i % cols;
      const y = Math.floor(i / cols);
      return cols === 300 && x >= 10 && x < 12 && y >= 20 && y < 22 ? 255 : 0;
    };
    let cols = 0;
    const reader = { read: vi.fn((_frame, c, r) => ((cols = c), Uint8Array.from({ length: c * r }, alphaOf(c)))) };
    const { reporter, scene, sent, clock, doc } = maskReporter({ scaleFactor: 1.5, reader });
    scene.extras = [placed(doc, 'button', rect(150, 380, 60, 20))];
    scene.answer = { outline: true };
    reporter.report();
    expect(sent[0]).not.toHaveProperty('outline');
    await Promise.resolve();
    clock.t = 10;
    reporter.report();
    await Promise.resolve();
    reporter.report();
    expect(sent).toHaveLength(1);
    // The outline keeps up with her: 40 ms later it is read and sent.
    clock.t = 45;
    reporter.report();
    expect(sent).toHaveLength(2);
    expect(cols).toBe(300);
    expect(reader.read).toHaveBeenLastCalledWith(scene.frame, 300, 450, { x0: 0, y0: 0, x1: 300, y1: 450 }, false);
    // The canvas's share starts at (150, 150) of the window; the launcher at (225, 570).
    expect(outlineOf(sent[1])).toEqual([
      [160, 170, 2, 2],
      [225, 570, 90, 30],
    ]);
    // Back on a composited desktop the outline stops after the report the native side answers so.
    scene.answer = null;
    clock.t = 1100;
    reporter.report();
    await Promise.resolve();
    clock.t = 1300;
    reporter.report();
    expect(sent.map((m) => Boolean(m.outline))).toEqual([false, true, true, false]);
  });
});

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

  it('reads the canvas into its share of the region and fills the other elements that take the mouse', () => {
    const { reporter, scene, sent, reader, doc, clock } = maskReporter({ alphaOf: () => 0 });
    const launcher = placed(doc, 'button', rect(150, 420, 60, 24));
    const notice = placed(doc, 'aside', rect(8, 8, 384, 40));
    scene.extras = [launcher, null, notice];
    reporter.report();
    // Region (8, 8) to (392, 444): 384 x 436 px, 109 rows, a quarter cell per pixel both ways.
    expect(sent[0]).toMatchObject({ rows: 109, regionX: 8, regionY: 8, regionW: 384, regionH: 436 });
    expect(reader.read).toHaveBeenCalledWith(scene.frame, 96, 109, { x0: 23, y0: 23, x1: 73, y1: 98 }, false);
    // The launcher takes cells 35 to 50 of rows 103 to 108 (the grid ends there), the notice
    // every cell of rows 0 to 10.
    const cells = unpack(sent[0].data, 96 * 109);
    const taken = (row, col) => (row <= 10 || (row >= 103 && col >= 35 && col <= 50) ? 1 : 0);
    expect(cells).toEqual(Array.from({ length: 96 * 109 }, (_, i) => taken(Math.floor(i / 96), i % 96)));
    // A hidden element is not part of it.
    launcher.hidden = true;
    scene.extras = [launcher];
    clock.t = 200;
    reporter.report();
    expect(sent[1]).toMatchObject({ rows: 144, regionX: 100, regionW: 200 });
  });

  it('reads a mirrored canvas flipped into its share of the grid', () => {
    const { reporter, scene, reader } = maskReporter();
    scene.mirrored = true;
    reporter.report();
    expect(reader.read).toHaveBeenCalledWith(scene.frame, 96, 144, { x0: 0, y0: 0, x1: 96, y1: 144 }, true);
  });

  it('counts none of the canvas taken while the context is lost, only the other elements', () => {
    const { reporter, scene, sent, reader, doc } = maskReporter();
    scene.gl = null;
    scene.extras = [placed(doc, 'button', rect(100, 100, 200, 300))];
    reporter.report();
    expect(reader.read).not.toHaveBeenCalled();
    expect(unpack(sent[0].data, 96 * 144).every((c) => c === 1)).toBe(true);
  });

  it('recomputes at most every 120 ms unless the interacting state changes, and resends once a second', () => {
    const { reporter, scene, sent, clock, reader } = maskReporter();
    const computeAt = (t) => {
      clock.t = t;
      reporter.report();
    };
    computeAt(0);
    computeAt(50);
    expect(reader.read).toHaveBeenCalledTimes(1);
    scene.interacting = true;
    computeAt(60);
    expect(sent.map((m) => [m.at, m.interacting])).toEqual([
      [0, false],
      [60, true],
    ]);
    computeAt(200);
    computeAt(900);
    expect(reader.read).toHaveBeenCalledTimes(4);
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
    const { reporter, scene, sent, clock, reader, doc } = maskReporter();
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
    expect(reader.read).toHaveBeenCalledTimes(1);
    reportAt(1100);
    // The unchanged grid still goes out once a second.
    expect(sent.map((m) => m.at)).toEqual([0, 1100]);
    const readsAfter = (t, change) => {
      change();
      reportAt(t);
      return reader.read.mock.calls.length;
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
    const { reporter, scene, sent, reader } = maskReporter({ isDesktop: false });
    scene.model.ready = false;
    reporter.report();
    expect(reader.read).not.toHaveBeenCalled();
    scene.model.ready = true;
    reporter.report();
    reporter.publish();
    expect(reader.read).toHaveBeenCalledTimes(1);
    expect(sent).toEqual([]);
    const unconnected = maskReporter();
    unconnected.reporter.connect(null);
    unconnected.reporter.report();
    expect(unconnected.reader.read).not.toHaveBeenCalled();
  });

  it('reports no grid before her first frame is drawn', () => {
    const { reporter, scene, sent, reader } = maskReporter();
    scene.frame = null;
    reporter.report();
    expect(reader.read).not.toHaveBeenCalled();
    expect(sent).toEqual([]);
  });

  it('skips the grid for a frame the GL cannot read, and presses keep counting as hits', () => {
    const { reporter, scene, sent } = maskReporter({ reader: { read: () => null } });
    reporter.report();
    reporter.publish();
    expect(sent).toEqual([]);
    scene.gl = null;
    expect(reporter.isOnCharacter({ clientX: 1, clientY: 1 })).toBe(true);
  });
});

describe('presses on the character', () => {
  // Her pixels end at column 100 of her kept frame; the canvas, shown 1:1, no longer holds them
  // once the compositor has taken its buffer.
  const pressReporter = ({ canvasBox = rect(0, 0, 200, 300), ...options } = {}) => {
    const made = maskReporter({ gl: fakeGl({ alphaAt: (x, _y, fbo) => (fbo === KEPT && x < 100 ? 255 : 0) }), canvasBox, ...options });
    return { ...made, press: (event) => made.reporter.isOnCharacter(event, canvasBox) };
  };

  it.each([
    ['mouse', false, 105, true],
    ['mouse', false, 108, false],
    ['touch', false, 108, true],
    ['pen', false, 112, false],
    ['mouse', true, 95, true],
    ['mouse', true, 92, false],
    ['mouse', false, 50, true],
  ])('a %s press, mirrored %s, at x %i: %s', (pointerType, mirror, clientX, hit) => {
    const { scene, press } = pressReporter();
    scene.mirrored = mirror;
    expect(press({ clientX, clientY: 150, pointerType })).toBe(hit);
  });

  it('reads the probe box from the bottom-up frame and leaves the read binding as it was', () => {
    const { scene, press } = pressReporter();
    const read = vi.spyOn(scene.gl, 'readPixels');
    const bound = { other: true };
    scene.gl.bindFramebuffer(scene.gl.READ_FRAMEBUFFER, bound);
    press({ clientX: 105, clientY: 10, pointerType: 'mouse' });
    expect(read.mock.calls[0].slice(0, 4)).toEqual([99, 284, 12, 12]);
    expect(scene.gl.getParameter(scene.gl.READ_FRAMEBUFFER_BINDING)).toBe(bound);
  });

  it('uses the last grid before her first frame is drawn', () => {
    const { scene, press } = pressReporter();
    const read = vi.spyOn(scene.gl, 'readPixels');
    scene.frame = null;
    expect(press({ clientX: 150, clientY: 150, pointerType: 'mouse' })).toBe(true);
    expect(read).not.toHaveBeenCalled();
  });

  it('uses the last grid without a ready model or without a context', () => {
    // The grid holds a single opaque cell: the last of its second row.
    const { reporter, scene, press } = pressReporter({ alphaOf: (i) => (i === 96 + 95 ? 255 : 0), canvasBox: rect(0, 0, 200, 4) });
    scene.model.ready = false;
    expect(press({ clientX: 1, clientY: 1 })).toBe(true);
    scene.model.ready = true;
    reporter.report();
    scene.model.ready = false;
    expect(press({ clientX: 199, clientY: 3 })).toBe(true);
    expect(press({ clientX: 199, clientY: 1 })).toBe(false);
    scene.model.ready = true;
    scene.gl = null;
    expect(press({ clientX: 5, clientY: 3, pointerType: 'mouse' })).toBe(false);
    expect(reporter.opaqueAt({ clientX: 199, clientY: 3 })).toBe(true);
  });

  it('counts a press on a canvas with an empty client rectangle as a hit', () => {
    const { press } = pressReporter({ canvasBox: rect(0, 0, 0, 0) });
    expect(press({ clientX: 500, clientY: 500, pointerType: 'mouse' })).toBe(true);
  });
});

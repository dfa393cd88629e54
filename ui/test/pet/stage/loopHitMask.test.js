// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { clipRect, gridCellAt, hitMaskRows, packCells, thresholdCells, unionRect } from '../../../src/pet/stage/hitMaskGrid.js';
import { PetStage } from '../../../src/pet/stage/PetStage.js';
import { FakeModel, fakeGl, makeStage, placeCanvas } from './stageFakes.js';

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
function fakeSurface(stage, alphaOf = () => 255) {
  const ctx = {
    calls: [],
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
  stage._hitMaskCanvas = { width: 96, height: 0 };
  stage._hitMaskContext = ctx;
  return ctx;
}

function maskStage({ scaleFactor = 1, ...options } = {}) {
  const made = makeStage(options);
  const { stage, clock } = made;
  stage._model = new FakeModel();
  stage._gl = fakeGl();
  placeCanvas(stage, { left: 100, top: 100, width: 200, height: 300 });
  stage._scaleFactor = scaleFactor;
  stage._winPhysX = 1000.4;
  stage._winPhysY = 500.6;
  const sent = [];
  stage._hitMaskSend = (mask) => sent.push({ at: clock.t, ...mask });
  return { ...made, sent };
}

describe('grid reports', () => {
  it('reports the cells, the region and the window in physical pixels', () => {
    const { stage, sent } = maskStage({ scaleFactor: 1.5 });
    fakeSurface(stage, (i) => [16, 17][i] ?? 0);
    stage._maybeSendHitMask();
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

  it('draws the canvas into the region and fills the launcher and the sync notice', () => {
    const { stage, sent } = maskStage();
    const ctx = fakeSurface(stage);
    const launcher = stage._doc.createElement('button');
    launcher.getBoundingClientRect = () => rect(150, 420, 60, 24);
    stage._chatLauncher = launcher;
    const notice = stage._doc.createElement('aside');
    notice.id = 'pet-shell-sync-error';
    notice.getBoundingClientRect = () => rect(8, 8, 384, 40);
    stage._doc.body.append(notice);
    stage._maybeSendHitMask();
    // Region (8, 8) to (392, 444): 384 x 436 px, 109 rows, a quarter cell per pixel both ways.
    expect(sent[0]).toMatchObject({ rows: 109, regionX: 8, regionY: 8, regionW: 384, regionH: 436 });
    expect(ctx.drawImage).toHaveBeenCalledWith(stage._canvas, 23, 23, 50, 75);
    expect(ctx.fillRect.mock.calls).toEqual([
      [35, 103, 16, 7],
      [0, 0, 97, 11],
    ]);
    // A hidden launcher is not part of it.
    launcher.hidden = true;
    notice.remove();
    stage._hitMaskLastMs = -Infinity;
    stage._maybeSendHitMask();
    expect(sent[1]).toMatchObject({ rows: 144, regionX: 100, regionW: 200 });
  });

  it('recomputes at most every 120 ms unless the interacting state changes, and resends once a second', () => {
    const { stage, sent, clock } = maskStage();
    const ctx = fakeSurface(stage);
    const computeAt = (t) => {
      clock.t = t;
      stage._maybeSendHitMask();
    };
    computeAt(0);
    computeAt(50);
    expect(ctx.getImageData).toHaveBeenCalledTimes(1);
    stage._activePointerId = 7;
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
    const { stage, sent, clock } = maskStage();
    // The character's outline moves between 300 and 700 ms, then stays.
    fakeSurface(stage, (i) => (i === 5 && clock.t >= 300 && clock.t < 700 ? 0 : 255));
    for (let t = 0; t <= 2100; t += 33) {
      clock.t = t;
      stage._maybeSendHitMask();
    }
    // At 30 frames a second the grid is computed every fourth frame (132 ms): 0, 132, 264, 396, ...
    // The change shows at 396 and its end at 792; then nothing changes until the resend.
    expect(sent.map((m) => [m.at, unpack(m.data, 6)[5]])).toEqual([
      [0, 1],
      [396, 0],
      [792, 1],
      [1848, 1],
    ]);
  });

  it('reports at once when the window moves, and counts petting as interacting', () => {
    const { stage, sent, clock } = maskStage();
    fakeSurface(stage);
    stage._maybeSendHitMask();
    clock.t = 10;
    stage._winPhysX += 30;
    stage._maybeSendHitMask();
    clock.t = 20;
    stage.interaction = { petting: { state: 'petting' } };
    stage._maybeSendHitMask();
    expect(sent.map((m) => [m.winX, m.interacting])).toEqual([
      [1000, false],
      [1030, false],
      [1030, true],
    ]);
  });

  it('sends nothing without a sender, without a ready model or outside the desktop shell', () => {
    const { stage, sent } = maskStage();
    const ctx = fakeSurface(stage);
    stage._model.ready = false;
    stage._maybeSendHitMask();
    expect(ctx.getImageData).not.toHaveBeenCalled();
    stage._model.ready = true;
    stage._isDesktop = false;
    stage._maybeSendHitMask();
    expect(ctx.getImageData).toHaveBeenCalledTimes(1);
    expect(sent).toEqual([]);
  });

  it('skips the grid for a frame without a 2D context', () => {
    const { stage, sent } = maskStage();
    stage._hitMaskCanvas = { width: 96, height: 0 };
    stage._hitMaskContext = null;
    stage._maybeSendHitMask();
    expect(sent).toEqual([]);
    expect(stage._hitMaskData).toBe(null);
  });
});

describe('presses on the character', () => {
  // Her pixels end at drawing-buffer column 100; the canvas is shown 1:1.
  function pressStage() {
    const made = makeStage();
    const { stage } = made;
    stage._model = new FakeModel();
    stage._gl = fakeGl({ alphaAt: (x) => (x < 100 ? 255 : 0) });
    placeCanvas(stage, { left: 0, top: 0, width: 200, height: 300 });
    return stage;
  }

  it.each([
    ['mouse', false, 105, true],
    ['mouse', false, 108, false],
    ['touch', false, 108, true],
    ['pen', false, 112, false],
    ['mouse', true, 95, true],
    ['mouse', true, 92, false],
    ['mouse', false, 50, true],
  ])('a %s press, mirrored %s, at x %i: %s', (pointerType, mirror, clientX, hit) => {
    const stage = pressStage();
    stage._settings = { ...stage._settings, mirror };
    expect(stage._isOnCharacter({ clientX, clientY: 150, pointerType })).toBe(hit);
  });

  it('reads the probe box from the bottom-up drawing buffer', () => {
    const stage = pressStage();
    const read = vi.spyOn(stage._gl, 'readPixels');
    stage._isOnCharacter({ clientX: 105, clientY: 10, pointerType: 'mouse' });
    expect(read.mock.calls[0].slice(0, 4)).toEqual([99, 284, 12, 12]);
  });

  it('uses the last grid without a ready model or with a lost context', () => {
    const stage = pressStage();
    stage._model.ready = false;
    expect(stage._isOnCharacter({ clientX: 1, clientY: 1 })).toBe(true);
    stage._hitMaskData = new Uint8Array(96 * 2);
    stage._hitMaskData[96 + 95] = 1;
    stage._hitMaskRows = 2;
    stage._hitMaskRect = rect(0, 0, 200, 300);
    expect(stage._isOnCharacter({ clientX: 199, clientY: 299 })).toBe(true);
    expect(stage._isOnCharacter({ clientX: 199, clientY: 100 })).toBe(false);
    stage._model.ready = true;
    stage._onContextLost({ preventDefault() {} });
    expect(stage._isOnCharacter({ clientX: 5, clientY: 5, pointerType: 'mouse' })).toBe(false);
  });

  it('counts a press on a canvas with an empty client rectangle as a hit', () => {
    const stage = pressStage();
    placeCanvas(stage, { width: 0, height: 0, backing: [200, 300] });
    expect(stage._isOnCharacter({ clientX: 500, clientY: 500, pointerType: 'mouse' })).toBe(true);
  });
});

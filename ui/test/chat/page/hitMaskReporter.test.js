import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ChatHitMaskReporter } from '../../../src/chat/page/ChatHitMaskReporter.js';
import { FakeResizeObserver, Frames, Timers, flush, layOut } from './pageFakes.js';

const PANEL = { left: 98, top: 120, width: 364, height: 170 };
const COMPOSER = { left: 90, top: 300, width: 380, height: 52 };

let frames;
let timers;
let geometry;
let invoke;
let panel;
let composer;
let content;
let reporter;

beforeEach(() => {
  const shell = {};
  panel = layOut({ parentElement: shell }, PANEL);
  composer = layOut({ parentElement: shell }, COMPOSER);
  content = { parentElement: panel };
  // The view's panel and composer, in document order, and the panel's content.
  const found = { '.gal-panel, .chat-composer': [panel, composer], '.gal-content, .chat-composer': [content, composer] };
  const document = { querySelectorAll: (selector) => found[selector] ?? [] };
  frames = new Frames();
  timers = new Timers();
  geometry = { x: 700, y: 500, w: 560, h: 380 };
  invoke = vi.fn(async () => null);
  FakeResizeObserver.all = [];
  reporter = new ChatHitMaskReporter({
    document,
    window: { innerWidth: 560, innerHeight: 380 },
    readGeometry: vi.fn(async () => {
      if (geometry instanceof Error) throw geometry;
      return { ...geometry };
    }),
    invoke,
    requestAnimationFrame: frames.raf,
    setInterval: timers.setInterval,
    ResizeObserver: FakeResizeObserver,
  });
  reporter.start();
});

async function frame() {
  frames.run();
  await flush();
}

const sent = () => invoke.mock.calls.map(([cmd, args]) => (expect(cmd).toBe('update_hit_mask'), args));
const setCells = (args) => args.data.reduce((n, cell) => n + cell, 0);

describe('chat hit-mask reporter', () => {
  it('sends a sticky grid of the whole window once per frame, however often it is asked', async () => {
    reporter.report();
    reporter.report();
    expect(frames.queue).toHaveLength(1);
    await frame();
    const [args] = sent();
    expect(args).toEqual({
      label: 'chat',
      cols: 64,
      rows: 43,
      data: expect.any(Array),
      interacting: false,
      sticky: true,
      winX: 700,
      winY: 500,
      winW: 560,
      winH: 380,
    });
    expect(args).not.toHaveProperty('regionX');
    // Panel rows 13-32 over columns 11-52, composer rows 33-39 over columns 10-53.
    expect(setCells(args)).toBe(20 * 42 + 7 * 44);
  });

  it('sends again only when the window or a panel changed', async () => {
    reporter.report();
    await frame();
    timers.tick(500);
    await frame();
    expect(sent()).toHaveLength(1);

    geometry = { ...geometry, x: 710 };
    timers.tick(500);
    await frame();
    expect(sent().at(-1).winX).toBe(710);

    panel.hiddenFromLayout = true;
    FakeResizeObserver.all[0].fire();
    await frame();
    expect(setCells(sent().at(-1))).toBe(7 * 44);
    expect(sent()).toHaveLength(3);
  });

  it.each([
    ['hidden', () => (panel.hiddenFromLayout = true)],
    ['of no height', () => (panel.box = { ...PANEL, height: 0 })],
  ])('leaves the cells of a panel that is %s empty', async (_, change) => {
    change();
    reporter.report();
    await frame();
    expect(setCells(sent()[0])).toBe(7 * 44);
  });

  it('observes the panel through its content, and the composer', () => {
    expect(FakeResizeObserver.all[0].observed).toEqual([content, composer]);
  });

  it('sends nothing when the geometry cannot be read, and tries again on the next trigger', async () => {
    const saved = geometry;
    geometry = new Error('no window');
    reporter.report();
    await frame();
    expect(sent()).toEqual([]);
    geometry = saved;
    timers.tick(500);
    await frame();
    expect(sent()).toHaveLength(1);
  });

  it('sends a grid again after its report failed', async () => {
    invoke.mockRejectedValueOnce('update_hit_mask failed');
    reporter.report();
    await frame();
    timers.tick(500);
    await frame();
    expect(sent()).toHaveLength(2);
    expect(sent()[1]).toEqual(sent()[0]);
  });

  it('adds the panels in physical pixels once the answer asks for an outline', async () => {
    // A desktop without a compositing manager at scale 2: the window is 1120 x 760 device pixels.
    geometry = { ...geometry, w: 1120, h: 760 };
    invoke.mockResolvedValue({ outline: true });
    reporter.report();
    await frame();
    expect(sent()[0]).not.toHaveProperty('outline');
    // The grid is unchanged, yet it goes out again at once with the outline.
    await frame();
    expect(sent()).toHaveLength(2);
    const bytes = Buffer.from(sent()[1].outline, 'base64');
    const rects = Array.from({ length: bytes.length / 8 }, (_, i) => [0, 2, 4, 6].map((o) => bytes.readUInt16LE(i * 8 + o)));
    expect(rects).toEqual([
      [196, 240, 728, 340],
      [180, 600, 760, 104],
    ]);
    await frame();
    timers.tick(500);
    await frame();
    expect(sent()).toHaveLength(2);
  });
});

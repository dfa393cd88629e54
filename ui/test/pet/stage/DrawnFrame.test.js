import { describe, expect, it } from 'vitest';
import { DrawnFrame } from '../../../src/pet/stage/DrawnFrame.js';
import { FakeDrawables } from './stageFakes.js';

// 100 device pixels per model unit: a vertex moves by 0.0025 units per quarter pixel.
const VIEW = Object.freeze({ width: 200, height: 300, scale: 100, originX: 100, originY: 150 });

function remembered() {
  const frame = new DrawnFrame();
  const drawables = new FakeDrawables();
  frame.needsDrawing(VIEW, drawables);
  return { frame, drawables };
}

describe('a frame that would look the same is not drawn again', () => {
  it.each([
    ['nothing changed', () => {}, false],
    ['a vertex moved by a fifth of a pixel', (d) => (d.vertices[1][3] += 0.002), false],
    ['a vertex moved by three tenths of a pixel', (d) => (d.vertices[1][3] += 0.003), true],
    ['a vertex moved by two pixels the other way', (d) => (d.vertices[0][0] -= 0.02), true],
    ['an opacity moved by 0.4 of an 8-bit step', (d) => (d.opacities[0] = 1 - 0.4 / 255), false],
    ['an opacity moved by 0.6 of an 8-bit step', (d) => (d.opacities[0] = 1 - 0.6 / 255), true],
    ['two drawables swapped places in the order', (d) => (d.orders = new Int32Array([1, 0])), true],
    ['a drawable gained vertices', (d) => (d.vertices[1] = new Float32Array([0, 0, 0.1, 0, 0, 0.1, 0.1, 0.1])), true],
  ])('%s: drawn %s', (_name, change, drawn) => {
    const { frame, drawables } = remembered();
    change(drawables);
    expect(frame.needsDrawing(VIEW, drawables)).toBe(drawn);
  });

  it.each([
    ['the canvas resized', { width: 201 }],
    ['the model scaled', { scale: 100.5 }],
    ['the model moved', { originY: 150.25 }],
  ])('%s: drawn', (_name, change) => {
    const { frame, drawables } = remembered();
    expect(frame.needsDrawing({ ...VIEW, ...change }, drawables)).toBe(true);
  });

  it('measures small moves from the frame last drawn, so that they add up', () => {
    const { frame, drawables } = remembered();
    const drawnAfterSteps = [];
    for (let step = 1; step <= 6; step++) {
      drawables.vertices[0][1] += 0.001;
      if (frame.needsDrawing(VIEW, drawables)) drawnAfterSteps.push(step);
    }
    // A tenth of a pixel per step: the third step reaches the quarter pixel, then twice more.
    expect(drawnAfterSteps).toEqual([3, 6]);
  });

  it('draws the first frame, a model appearing or going, and anything after forget()', () => {
    const frame = new DrawnFrame();
    const drawables = new FakeDrawables();
    expect(frame.needsDrawing(VIEW, null)).toBe(true);
    expect(frame.needsDrawing(VIEW, null)).toBe(false);
    expect(frame.needsDrawing(VIEW, drawables)).toBe(true);
    expect(frame.needsDrawing(VIEW, drawables)).toBe(false);
    frame.forget();
    expect(frame.needsDrawing(VIEW, drawables)).toBe(true);
    expect(frame.needsDrawing(VIEW, null)).toBe(true);
  });
});

describe('how far a frame changed from the one drawn', () => {
  it.each([
    ['nothing', () => {}, 0],
    ['a vertex by a tenth of a pixel', (d) => (d.vertices[1][3] += 0.001), 0.4],
    ['a vertex by half a pixel', (d) => (d.vertices[0][0] -= 0.005), 2],
    ['an opacity by a step of 8 bits', (d) => (d.opacities[1] = 1 - 1 / 255), 2],
    ['two drawables swapped places in the order', (d) => (d.orders = new Int32Array([1, 0])), Infinity],
  ])('%s: %s least drawn changes', (_name, change, least) => {
    const { frame, drawables } = remembered();
    change(drawables);
    frame.needsDrawing(VIEW, drawables);
    expect(frame.change).toBeCloseTo(least, 3);
  });

  it('is not known for a first frame, another placement, or after forget()', () => {
    const frame = new DrawnFrame();
    const drawables = new FakeDrawables();
    frame.needsDrawing(VIEW, drawables);
    expect(frame.change).toBe(Infinity);
    frame.needsDrawing({ ...VIEW, originX: 101 }, drawables);
    expect(frame.change).toBe(Infinity);
    frame.needsDrawing({ ...VIEW, originX: 101 }, drawables);
    expect(frame.change).toBe(0);
    frame.forget();
    expect(frame.change).toBe(Infinity);
  });
});

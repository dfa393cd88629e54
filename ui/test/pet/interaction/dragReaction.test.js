import { describe, test, expect } from 'vitest';
import { DragReaction } from '../../../src/pet/interaction/DragReaction.js';

describe('fast drags', () => {
  test.each([
    ['every move slower than 250 px/s', [100, 200, 249.9], false],
    ['one fast move makes the whole drag fast (10 CSS px in 16 ms at scale 1)', [100, 10 / 0.016, 20], true],
    ['exactly the threshold', [250], true],
    ['a fast move to the left counts by its size', [-300], true],
    ['non-finite speeds are ignored', [NaN, Infinity, -Infinity, 120], false],
    ['a drag without moves', [], false],
  ])('%s', (_name, speeds, fast) => {
    const d = new DragReaction();
    d.beginDrag();
    expect(d.isDragging).toBe(true);
    for (const s of speeds) d.onDragMove(s);
    expect(d.endDrag()).toBe(fast);
    expect(d.isDragging).toBe(false);
  });

  test('only a watched drag counts', () => {
    const d = new DragReaction();
    d.onDragMove(900);
    expect(d.endDrag()).toBe(false);
    d.beginDrag();
    expect(d.endDrag()).toBe(false);
    expect(d.endDrag()).toBe(false);

    d.beginDrag();
    d.onDragMove(900);
    d.cancel();
    d.onDragMove(900);
    expect([d.isDragging, d.endDrag()]).toEqual([false, false]);
    d.beginDrag();
    expect(d.endDrag()).toBe(false);
  });
});

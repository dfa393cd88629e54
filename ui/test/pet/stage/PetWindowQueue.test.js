import { describe, expect, test, vi } from 'vitest';
import { PetWindowQueue } from '../../../src/pet/stage/PetWindowQueue.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function windowQueue() {
  const log = { warn: vi.fn() };
  return { queue: new PetWindowQueue({ console: log }), log };
}

describe('the window queue', () => {
  test('tasks run in order, one at a time, and a failure neither stops the queue nor goes unreported', async () => {
    const { queue, log } = windowQueue();
    const order = [];
    const mark = queue.mark();
    const a = queue.queue(async () => {
      order.push('a start');
      await settle();
      order.push('a end');
    }, 'A failed');
    const b = queue.queue(async () => {
      order.push('b');
      throw new Error('boom');
    }, 'B failed');
    const c = queue.queue(async () => order.push('c'), 'C failed');
    expect(queue.idle).toBe(false);
    expect(await Promise.all([a, b, c])).toEqual([true, false, true]);
    expect(order).toEqual(['a start', 'a end', 'b', 'c']);
    expect(queue.idle).toBe(true);
    expect(queue.undisturbedSince(mark)).toBe(false);
    expect(queue.lastError.message).toBe('boom');
    expect(log.warn.mock.calls.map(([m]) => m)).toEqual(['B failed']);
  });

  test.each([
    ['nothing since', () => {}, true],
    ['a task queued since', (queue) => queue.queue(async () => {}, 'x'), false],
    ['a resize still owing its alignment', (queue) => queue.setRecovery(async () => {}), false],
    ['a failure kept', (queue) => queue.queue(async () => Promise.reject(new Error('no')), 'x'), false],
  ])('is undisturbed since a mark with %s: %s', async (_, act, undisturbed) => {
    const { queue } = windowQueue();
    const mark = queue.mark();
    await act(queue);
    await queue.drained();
    expect(queue.undisturbedSince(mark)).toBe(undisturbed);
  });

  test('an owed alignment runs quietly before each task until it is cleared; one that fails skips the task', async () => {
    const { queue } = windowQueue();
    const ran = [];
    let fail = true;
    const recovery = async (quiet) => {
      ran.push(`recovery ${quiet}`);
      if (fail) throw new Error('no size');
      queue.clearRecovery(recovery);
    };
    queue.setRecovery(recovery);
    expect(await queue.queue(async () => ran.push('task 1'), 'first')).toBe(false);
    fail = false;
    queue.clearRecovery(async () => {});
    expect(await queue.queue(async () => ran.push('task 2'), 'second')).toBe(true);
    expect(await queue.queue(async () => ran.push('task 3'), 'third')).toBe(true);
    expect(ran).toEqual(['recovery true', 'recovery true', 'task 2', 'task 3']);
    expect(queue.lastError.message).toBe('no size');
    queue.clearError();
    expect(queue.lastError).toBeNull();
  });
});

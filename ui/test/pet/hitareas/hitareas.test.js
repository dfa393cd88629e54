import { readFileSync } from 'node:fs';
import { describe, test, expect, vi } from 'vitest';
import { HitAreas } from '../../../src/pet/hitareas/HitAreas.js';

const SHIPPED = readFileSync(new URL('../../../public/interaction/nuvel_hit_areas.json', import.meta.url), 'utf8');

// A character laid out like the classic table: ears over head over hair, the petting zone under all three.
const CLASSIC = [
  ['head', 0.5, 0.2, 0.36, 0.26, 40],
  ['face', 0.5, 0.42, 0.3, 0.22, 50],
  ['ear_left', 0.32, 0.16, 0.14, 0.18, 60],
  ['ear_right', 0.68, 0.16, 0.14, 0.18, 60],
  ['hair', 0.5, 0.12, 0.38, 0.18, 30],
  ['body', 0.5, 0.7, 0.6, 0.42, 10],
  ['hand', 0.28, 0.6, 0.16, 0.22, 20],
  ['tablet', 0.72, 0.62, 0.14, 0.18, 20],
  ['head_pet_zone', 0.5, 0.15, 0.42, 0.24, 30],
].map(([id, x, y, width, height, priority]) => ({ id, type: 'ellipse', x, y, width, height, priority }));

const file = (fields = {}) => ({ character: 'nuvel', coordinateSpace: 'model_reference_normalized', referenceRenderMargin: 1.22, areas: CLASSIC, ...fields });
const answer = (body) => ({ ok: true, text: async () => (typeof body === 'string' ? body : JSON.stringify(body)) });
const serve = (body) => vi.fn(async () => answer(body));
// One answer per load, in order: a function answers the fetch itself (to fail or reject).
const answers = (...list) => {
  const queue = [...list];
  return vi.fn(async () => {
    const next = queue.shift();
    return typeof next === 'function' ? next() : answer(next);
  });
};

async function loaded(body) {
  const hit = new HitAreas({ fetch: serve(body) });
  await hit.load();
  return hit;
}

describe('loading the hit-area file', () => {
  test('reads the areas in file order, the margin and the petting zone from the default address', async () => {
    const fetch = serve(file());
    const hit = new HitAreas({ fetch });
    expect([hit.areas, hit.referenceRenderMargin, hit.hitAreaAt(0.5, 0.2), hit.isInHeadPetZone(0.5, 0.15)]).toEqual([[], 1, null, false]);
    await hit.load();
    expect(fetch).toHaveBeenCalledWith('/interaction/nuvel_hit_areas.json');
    expect(hit.areas.map((a) => a.id)).toEqual(CLASSIC.map((a) => a.id));
    expect(hit.areas[2]).toEqual(CLASSIC[2]);
    expect(hit.referenceRenderMargin).toBe(1.22);
    expect(hit.isInHeadPetZone(0.5, 0.15)).toBe(true);
  });

  const broken = [
    ['another coordinate space', file({ coordinateSpace: 'model_normalized' })],
    ['a margin of 0', file({ referenceRenderMargin: 0 })],
    ['a negative margin', file({ referenceRenderMargin: -1.22 })],
    ['a margin given as text', file({ referenceRenderMargin: '1.22' })],
    ['no margin', file({ referenceRenderMargin: undefined })],
    ['areas that are not a list', file({ areas: { head: CLASSIC[0] } })],
    ['a list instead of an object', [CLASSIC[0]]],
    ['null', null],
    ['text that is not JSON', '{"areas": ['],
  ];
  test.each(broken)('a file with %s is ignored as a whole', async (_, body) => {
    const hit = new HitAreas({ fetch: answers(file({ referenceRenderMargin: 1.5, areas: [CLASSIC[0]] }), body) });
    await hit.load();
    await hit.load('/other.json');
    expect([hit.areas.map((a) => a.id), hit.referenceRenderMargin, hit.isInHeadPetZone(0.5, 0.2)]).toEqual([['head'], 1.5, false]);
  });

  test.each([
    ['an unsuccessful answer', () => ({ ok: false, text: async () => JSON.stringify(file({ areas: [] })) })],
    ['a failing fetch', () => Promise.reject(new TypeError('network'))],
    ['an unreadable answer', () => ({ ok: true, text: () => Promise.reject(new TypeError('aborted')) })],
  ])('%s keeps the areas it had', async (_, failure) => {
    const hit = new HitAreas({ fetch: answers(file(), failure) });
    await hit.load();
    await expect(hit.load()).resolves.toBeUndefined();
    expect([hit.areas.length, hit.referenceRenderMargin, hit.isInHeadPetZone(0.5, 0.15)]).toEqual([9, 1.22, true]);
  });

  test('fills in defaults, converts values, drops areas without an id and keeps the last petting zone', async () => {
    const hit = await loaded(
      file({
        areas: [
          { id: 'body' },
          { x: 0.1 },
          { id: '', x: 0.2 },
          { id: 'hand', x: '0.25', priority: '20', type: 'circle' },
          { id: 'head_pet_zone', x: 0.1, y: 0.1, width: 0.1, height: 0.1 },
          { id: 'head_pet_zone', x: 0.9, y: 0.1, width: 0.1, height: 0.1 },
        ],
      }),
    );
    expect(hit.areas.map((a) => a.id)).toEqual(['body', 'hand', 'head_pet_zone', 'head_pet_zone']);
    expect(hit.areas[0]).toEqual({ id: 'body', type: 'ellipse', x: 0.5, y: 0.5, width: 0.3, height: 0.3, priority: 0 });
    expect(hit.areas[1]).toMatchObject({ type: 'circle', x: 0.25, priority: 20 });
    expect([hit.isInHeadPetZone(0.1, 0.1), hit.isInHeadPetZone(0.9, 0.1)]).toEqual([false, true]);
  });

  test('a new file replaces the areas, the margin and the petting zone', async () => {
    const hit = new HitAreas({ fetch: answers(file(), file({ referenceRenderMargin: 1.3, areas: [CLASSIC[0]] })) });
    await hit.load();
    await hit.load();
    expect([hit.areas.map((a) => a.id), hit.referenceRenderMargin, hit.isInHeadPetZone(0.5, 0.15)]).toEqual([['head'], 1.3, false]);
  });

  test('an entry that is not an object ends the list; the areas before it stay', async () => {
    const hit = await loaded(file({ areas: [CLASSIC[0], 7, CLASSIC[1]] }));
    expect(hit.areas.map((a) => a.id)).toEqual(['head']);
    expect(hit.referenceRenderMargin).toBe(1.22);
  });

  test('an area with non-numeric geometry never contains a point', async () => {
    const hit = await loaded(
      file({
        areas: [
          { id: 'odd', x: 'left', y: 0.5 },
          { id: 'flat', width: 0 },
          { id: 'zone', x: 0.5, y: 'top' },
        ],
      }),
    );
    expect([hit.hitAreaAt(0.5, 0.5), hit.hitAreaAt(0.45, 0.5), hit.areas.length]).toEqual([null, null, 3]);
  });
});

describe('which area a point belongs to', () => {
  test.each([
    [0.5, 0.15, 'head'],
    [0.32, 0.16, 'ear_left'],
    [0.68, 0.16, 'ear_right'],
    [0.5, 0.42, 'face'],
    [0.28, 0.6, 'hand'],
    [0.72, 0.62, 'tablet'],
    [0.5, 0.7, 'body'],
    [0.5, 0.05, 'hair'],
    [0.05, 0.05, null],
    [-0.2, 0.5, null],
    [0.5, 1.3, null],
  ])('(%s, %s) gives %s', async (nx, ny, id) => {
    const hit = await loaded(file());
    expect(hit.hitAreaAt(nx, ny)).toBe(id);
  });

  test('on a priority tie the area earlier in the file wins; a higher priority later in the file wins', async () => {
    const round = (id, priority) => ({ id, x: 0.5, y: 0.5, width: 0.4, height: 0.4, priority });
    expect((await loaded(file({ areas: [round('first', 5), round('second', 5)] }))).hitAreaAt(0.5, 0.5)).toBe('first');
    expect((await loaded(file({ areas: [round('low', 5), round('high', 6)] }))).hitAreaAt(0.5, 0.5)).toBe('high');
  });

  test('the zone where hair and petting zone overlap: hair wins the tie, petting starts there', async () => {
    const hit = await loaded(file());
    expect([hit.hitAreaAt(0.5, 0.05), hit.isInHeadPetZone(0.5, 0.05), hit.isInHeadPetZone(0.5, 0.3)]).toEqual(['hair', true, false]);
  });

  test('a point exactly on the edge of an ellipse is inside', async () => {
    const hit = await loaded(file({ areas: [{ id: 'disc', x: 0.5, y: 0.5, width: 0.5, height: 0.25 }] }));
    expect([hit.hitAreaAt(0.75, 0.5), hit.hitAreaAt(0.5, 0.625), hit.hitAreaAt(0.7500001, 0.5)]).toEqual(['disc', 'disc', null]);
  });

  test('mirrored, the areas follow the flipped character', async () => {
    const hit = await loaded(file({ areas: [...CLASSIC.slice(0, 8), { id: 'head_pet_zone', x: 0.3, y: 0.15, width: 0.1, height: 0.1 }] }));
    hit.mirrored = true;
    expect([hit.hitAreaAt(0.32, 0.16), hit.hitAreaAt(0.68, 0.16), hit.hitAreaAt(0.72, 0.6)]).toEqual(['ear_right', 'ear_left', 'hand']);
    expect([hit.isInHeadPetZone(0.3, 0.15), hit.isInHeadPetZone(0.7, 0.15)]).toEqual([false, true]);
    hit.mirrored = false;
    expect(hit.hitAreaAt(0.32, 0.16)).toBe('ear_left');
  });
});

describe('the shipped hit-area file', () => {
  test('is accepted with its nine areas and the 1.22 margin', async () => {
    const hit = await loaded(SHIPPED);
    expect(hit.referenceRenderMargin).toBe(1.22);
    expect(hit.areas.map((a) => a.id)).toEqual(['head', 'face', 'ear_left', 'ear_right', 'hair', 'body', 'hand', 'tablet', 'head_pet_zone']);
  });

  test('each part but the hair round the face wins at its own centre; the petting zone never wins', async () => {
    const hit = await loaded(SHIPPED);
    const centred = hit.areas.filter((area) => area.id !== 'head_pet_zone' && area.id !== 'hair');
    for (const a of centred) expect([a.id, hit.hitAreaAt(a.x, a.y)]).toEqual([a.id, a.id]);
    const zone = hit.areas.find((a) => a.id === 'head_pet_zone');
    let inZone = 0;
    for (let i = 0; i <= 200; i++) {
      for (let j = 0; j <= 200; j++) {
        const nx = zone.x + (i / 100 - 1) * (zone.width / 2);
        const ny = zone.y + (j / 100 - 1) * (zone.height / 2);
        if (!hit.isInHeadPetZone(nx, ny)) continue;
        inZone += 1;
        expect(hit.hitAreaAt(nx, ny)).not.toBe('head_pet_zone');
      }
    }
    expect(inZone).toBeGreaterThan(20000);
  });
});

import { describe, test, expect, vi } from 'vitest';
import { InteractionManager } from '../../../src/pet/interaction/InteractionManager.js';
import { HeadPettingController } from '../../../src/pet/interaction/HeadPettingController.js';
import { pathContexts, rubX } from './strokeFixtures.js';

function recordingModel() {
  const m = {
    offsets: null,
    eye: null,
    setInteractionOffsets: (...a) => {
      m.offsets = a;
    },
    setEyeOverride: (...a) => {
      m.eye = a;
    },
    setEarInteraction() {},
    setFaceCheek() {},
    setPettingLookAtReduction() {},
    getInteractionParamInfo: () => ({
      angleXMin: -30,
      angleXMax: 30,
      angleYMin: -30,
      angleYMax: 30,
      angleZMin: -30,
      angleZMax: 30,
      bodyXMin: -10,
      bodyXMax: 10,
      eyeLMin: 0,
      eyeLMax: 1,
      eyeRMin: 0,
      eyeRMax: 1,
      hasEyes: true,
    }),
  };
  return m;
}

// Stands in for the head petting controller: a petting press in the zone starts a session.
function fakePetting(hitAreas) {
  return {
    state: 'inactive',
    reasons: [],
    ticks: [],
    onPointerDown(ctx) {
      if (!ctx.isSecondary || !hitAreas?.isInHeadPetZone(ctx.normX, ctx.normY)) return false;
      this.state = 'pressed';
      return true;
    },
    onPointerMove() {
      return this.state === 'pressed' || this.state === 'petting';
    },
    onPointerUp(ctx) {
      if (!ctx.isSecondary || this.state === 'inactive') return false;
      this.state = 'finishing';
      return true;
    },
    exitPettingMode(reason) {
      this.reasons.push(reason);
      if (this.state !== 'inactive') this.state = 'finishing';
    },
    releaseFinishing() {
      return null;
    },
    tick(ms) {
      this.ticks.push(ms);
    },
  };
}

function rig({ area = null, zone = false, realPetting = false, hitAreas: given } = {}) {
  const clock = { t: 1000 };
  const model = recordingModel();
  const actions = [];
  const tags = [];
  const hitAreas = given === undefined ? { hitAreaAt: () => rigState.area, isInHeadPetZone: () => rigState.zone } : given;
  const rigState = { area, zone, bubble: false };
  const manager = new InteractionManager({
    hitAreas,
    getTarget: () => model,
    dialogue: { resolveSceneTag: () => null },
    pettingHost: { isDialogueActive: () => false, playPettingDialogue() {} },
    playCharacterAction: (name) => actions.push(name),
    now: () => clock.t,
    random: () => 0.99,
    ...(realPetting ? {} : { createPetting: ({ hitAreas: h }) => fakePetting(h) }),
  });
  manager.playClickDialogue = (tag) => tags.push(tag);
  manager.isDialogueActive = () => rigState.bubble;
  const applied = vi.spyOn(manager.procedural, 'apply');
  const requests = () => applied.mock.calls.map(([r]) => [r.type, r.strength, ...(r.areaId ? [r.areaId] : [])]);
  const click = (t, where = rigState.area) => {
    clock.t = t;
    rigState.area = where;
    return manager.onClick(ctx(), false);
  };
  return { manager, model, actions, tags, requests, clock, rigState, click };
}

const ctx = (isSecondary = false) => ({ normX: 0.5, normY: 0.2, pxX: 10, pxY: 10, dtSeconds: 0.016, isSecondary });

describe('a click on each area', () => {
  test.each([
    ['head', ['headTiltAndEyes', 0.8], 'head'],
    ['head_pet_zone', ['headTiltAndEyes', 0.8], 'head'],
    ['hair', ['headTiltAndEyes', 0.8], 'hair'],
    ['face', ['blush', 1], 'face'],
    ['body', ['acknowledge', 0.8], 'body'],
    ['hand', ['acknowledge', 0.8], 'hand'],
    ['tablet', ['acknowledge', 0.8], 'tablet'],
    [null, ['acknowledge', 0.8], 'body'],
    ['ear_left', ['earBlink', 0.8, 'ear_left'], 'ear_left'],
    ['ear_right', ['earBlink', 0.8, 'ear_right'], 'ear_right'],
  ])('%s', (area, request, tag) => {
    const { click, requests, tags, manager } = rig({ area });
    expect(click(1000)).toBe(true);
    expect(requests()).toEqual([request]);
    expect(tags).toEqual([tag]);
    expect(manager.isBusy).toBe(true);
  });

  test('without hit areas every click is outside every area', () => {
    const { click, requests, tags } = rig({ hitAreas: null });
    click(1000);
    expect(requests()).toEqual([['acknowledge', 0.8]]);
    expect(tags).toEqual(['body']);
  });

  test('a face click still blushes while the line is refused further on', () => {
    const { click, requests, tags, rigState } = rig({ area: 'face' });
    rigState.bubble = true;
    click(1000);
    expect(requests()).toEqual([['blush', 1]]);
    expect(tags).toEqual(['face']);
  });
});

describe('ear clicks', () => {
  test('react at most once per 420 ms, ask for a line only while the bubble is free, and are not counted', () => {
    const { click, requests, tags, rigState } = rig({ area: 'ear_left' });
    click(1000);
    click(1300);
    rigState.bubble = true;
    click(1420, 'ear_right');
    expect(requests()).toEqual([
      ['earBlink', 0.8, 'ear_left'],
      ['earBlink', 0.8, 'ear_right'],
    ]);
    expect(tags).toEqual(['ear_left']);
    rigState.bubble = false;
    click(1500, 'body');
    expect(requests().at(-1)).toEqual(['acknowledge', 0.8]);
  });
});

describe('click bursts', () => {
  test('the third quick click doubts with the doubt action, the fifth comments', () => {
    const { click, requests, tags, actions } = rig({ area: 'body' });
    [1000, 1200, 1400].forEach((t) => click(t));
    expect(requests()).toEqual([
      ['acknowledge', 0.8],
      ['acknowledge', 0.8],
      ['doubt', 0.9],
    ]);
    expect(actions).toEqual(['doubt']);
    expect(tags).toEqual(['body', 'body', 'click_doubt']);
    [1600, 1800].forEach((t) => click(t));
    expect(tags.slice(3)).toEqual(['click_doubt', 'click_comment']);
    expect(actions).toEqual(['doubt', 'doubt', 'doubt']);
  });

  test('a barrage gives faint acknowledgements, at most one per 240 ms, ears included, and no lines', () => {
    const { click, requests, tags } = rig({ area: 'face' });
    [1000, 1100, 1200, 1300, 1400, 1500, 1600].forEach((t) => click(t));
    const said = tags.length;
    const before = requests().length;
    click(1700);
    click(1800);
    click(1950, 'ear_right');
    click(2000, 'ear_left');
    expect(requests().slice(before)).toEqual([
      ['acknowledge', 0.35],
      ['acknowledge', 0.35],
    ]);
    expect(tags.length).toBe(said);
    // The cooldown lasts 3000 ms from the eighth click; the next click starts afresh.
    click(4800, 'face');
    expect(requests().at(-1)).toEqual(['blush', 1]);
    expect(tags.at(-1)).toBe('face');
  });
});

describe('drags', () => {
  test.each([
    ['fast, bubble free', 625, false, [['eyesWiden', 1]], ['drag_fast']],
    ['fast, bubble showing a line', 625, true, [['eyesWiden', 1]], []],
    ['exactly the threshold', 250, false, [['eyesWiden', 1]], ['drag_fast']],
    ['slow', 249, false, [], []],
  ])('the end of a %s drag', (_, speed, bubble, reaction, lines) => {
    const { manager, requests, tags, rigState } = rig({ area: 'body' });
    rigState.bubble = bubble;
    manager.beginDrag();
    expect(manager.isBusy).toBe(true);
    manager.onDragMove(speed);
    expect(manager.onClick(ctx(), true)).toBe(false);
    expect(requests()).toEqual(reaction);
    expect(tags).toEqual(lines);
    expect(manager.dragReaction.isDragging).toBe(false);
  });

  test.each([
    ['goes on without a drag', false, true],
    ['eases back within 180 ms once a drag begins', true, false],
  ])('a running reaction %s', (_, drags, playing) => {
    const { manager, click, model, clock } = rig({ area: 'body' });
    click(1000);
    clock.t = 1070;
    manager.tick(16);
    if (drags) manager.beginDrag();
    for (const t of [1200, 1260, 1280]) {
      clock.t = t;
      manager.tick(16);
    }
    expect(manager.procedural.isPlaying).toBe(playing);
    expect(model.offsets[0] === 0).toBe(!playing);
    expect(manager.dragReaction.isDragging).toBe(drags);
  });

  test('a drag cancelled ends without a reaction, however fast it went', () => {
    const { manager, requests } = rig({ area: 'body' });
    manager.beginDrag();
    manager.onDragMove(625);
    manager.cancelDrag();
    expect(manager.isBusy).toBe(false);
    expect(manager.onClick(ctx(), true)).toBe(false);
    expect(requests()).toEqual([]);
  });

  test('drag ends never count as clicks', () => {
    const { manager, click, requests } = rig({ area: 'body' });
    for (let i = 0; i < 3; i++) {
      manager.dragReaction.beginDrag();
      manager.onClick(ctx(), true);
    }
    click(1000);
    expect(requests()).toEqual([['acknowledge', 0.8]]);
  });
});

describe('pointer presses', () => {
  test('a petting press in the zone stops a running reaction at once and starts petting', () => {
    const { manager, click, model, clock } = rig({ area: 'body', zone: true });
    click(1000);
    clock.t = 1070;
    manager.tick(16);
    expect(model.offsets[0]).toBeGreaterThan(0);
    manager.dragReaction.beginDrag();
    expect(manager.onPointerDown(ctx(true))).toBe(true);
    expect(manager.procedural.isPlaying).toBe(false);
    expect(manager.dragReaction.isDragging).toBe(false);
    expect(model.offsets).toEqual([0, 0, 0, 0]);
    expect(manager.isPettingModeActive).toBe(true);
    expect(manager.onPointerMove(ctx(true))).toBe(true);
  });

  test('a right press outside the zone and its release do nothing', () => {
    const { manager } = rig({ zone: false });
    expect(manager.onPointerDown(ctx(true))).toBe(false);
    expect(manager.onPointerUp(ctx(true))).toBe(false);
    expect(manager.isBusy).toBe(false);
    expect(manager.petting.reasons).toEqual([]);
  });

  test('a left press while petting mode is on leaves it first', () => {
    const { manager } = rig({ zone: true });
    manager.onPointerDown(ctx(true));
    expect(manager.onPointerDown(ctx(false))).toBe(false);
    expect(manager.petting.reasons).toEqual(['modeChanged']);
  });
});

describe('the petting questions', () => {
  test.each([
    ['inactive', false, false],
    ['pressed', true, true],
    ['petting', true, false],
    ['finishing', false, false],
  ])('petting %s: petting %s, head pressed %s', (state, petting, headPressed) => {
    const { manager } = rig();
    manager.petting.state = state;
    expect([manager.isPetting(), manager.isHeadPressed()]).toEqual([petting, headPressed]);
  });

  test('a tap on the head leaves petting mode and is a click', () => {
    const { manager, requests, tags, rigState } = rig({ zone: true });
    manager.onPointerDown(ctx(true));
    rigState.area = 'head_pet_zone';
    expect(manager.tapHead(ctx(true))).toBe(true);
    expect(manager.petting.reasons).toEqual(['modeChanged']);
    expect(requests()).toEqual([['headTiltAndEyes', 0.8]]);
    expect(tags).toEqual(['head']);
  });
});

describe('tick', () => {
  test.each([
    ['pressed', true],
    ['petting', true],
    ['finishing', true],
    ['inactive', false],
  ])('petting %s: petting ticks instead of the reactions: %s', (state, petting) => {
    const { manager, click, model, clock } = rig({ area: 'hair' });
    click(1000);
    manager.petting.state = state;
    clock.t = 1090;
    manager.tick(33);
    expect(manager.petting.ticks).toEqual(petting ? [33] : []);
    expect(manager.procedural.isPlaying).toBe(!petting);
    expect(model.offsets[0]).toBeCloseTo(petting ? 0 : 1.25, 6);
    expect(manager.isBusy).toBe(true);
  });
});

describe('cancel', () => {
  test('leaves petting, eases the reaction back, forgets the drag, the click count and the guards', () => {
    const { manager, click, requests, clock } = rig({ area: 'body', zone: true });
    click(1000);
    click(1100);
    click(1150, 'ear_left');
    manager.dragReaction.beginDrag();
    manager.cancel();
    expect(manager.petting.reasons).toEqual(['gestureCanceled']);
    expect(manager.procedural.isPlaying).toBe(true);
    expect(manager.dragReaction.isDragging).toBe(false);
    click(1200, 'ear_left');
    click(1300, 'body');
    expect(requests().slice(3)).toEqual([
      ['earBlink', 0.8, 'ear_left'],
      ['acknowledge', 0.8],
    ]);
    clock.t = 1400;
    for (let t = 1400; t <= 2200; t += 20) {
      clock.t = t;
      manager.tick(20);
    }
    expect(manager.isBusy).toBe(false);
  });
});

describe('with the real petting controller', () => {
  test('a head click while petting eases back starts from its pose, with its closed eyes', () => {
    const { manager, model, click, clock, requests } = rig({ area: 'head', zone: true, realPetting: true });
    expect(manager.petting).toBeInstanceOf(HeadPettingController);
    expect(manager.onPointerDown({ ...ctx(true), pxX: 100, pxY: 200 })).toBe(true);
    for (const move of pathContexts((t) => [rubX(t), 200], 2)) {
      clock.t += 1000 / 60;
      manager.onPointerMove(move);
      manager.tick(1000 / 60);
    }
    expect(manager.petting.state).toBe('petting');
    expect(manager.onPointerUp(ctx(true))).toBe(true);
    clock.t += 16;
    manager.tick(16);
    expect(manager.petting.state).toBe('finishing');
    const pose = [...model.offsets];
    expect(Math.abs(pose[1])).toBeGreaterThan(0.5);
    expect(model.eye[0]).toBe(true);

    click(clock.t);
    expect(requests()).toEqual([['headTiltAndEyes', 0.8]]);
    expect(manager.petting.state).toBe('inactive');
    manager.tick(16);
    model.offsets.forEach((v, i) => expect(v).toBeCloseTo(pose[i], 6));
    expect(model.eye[0]).toBe(true);
    expect(model.eye[3]).toBe('both');
    clock.t += 240;
    manager.tick(16);
    expect(model.offsets[3]).toBe(0);
    expect(model.eye[1]).toBeCloseTo(0.85, 6);
  });
});

import { describe, test, expect } from 'vitest';
import { ProceduralAnimator } from '../../../src/pet/interaction/ProceduralAnimator.js';
import { ReactionRequest as R } from '../../../src/pet/interaction/reactions.js';

// A model that remembers the last value written to each overlay channel.
function recordingModel() {
  const m = {
    offsets: null,
    eye: null,
    ear: null,
    cheek: null,
    writes: 0,
    setInteractionOffsets: (...a) => {
      m.offsets = a;
      m.writes += 1;
    },
    setEyeOverride: (...a) => {
      m.eye = a;
    },
    setEarInteraction: (...a) => {
      m.ear = a;
    },
    setFaceCheek: (...a) => {
      m.cheek = a;
    },
  };
  return m;
}

function rig({ ready = true, petting = false, pose = null } = {}) {
  const clock = { t: 0 };
  const model = recordingModel();
  const actions = [];
  const state = { ready, petting, pose, takeOvers: 0 };
  const animator = new ProceduralAnimator({
    getModel: () => (state.ready ? model : null),
    isPettingActive: () => state.petting,
    takeOverPetting: () => {
      state.takeOvers += 1;
      const p = state.pose;
      state.pose = null;
      return p;
    },
    playCharacterAction: (name) => actions.push(name),
    now: () => clock.t,
  });
  const at = (t) => {
    clock.t = t;
    animator.tick();
    return model;
  };
  return { animator, model, actions, state, clock, at };
}

const close = (actual, expected) => {
  expect(actual.length).toBe(expected.length);
  expected.forEach((v, i) => {
    if (typeof v === 'number') expect(actual[i]).toBeCloseTo(v, 6);
    else expect(actual[i]).toBe(v);
  });
};

const ss = (r) => r * r * (3 - 2 * r);
const OFF = [false];

describe('reaction curves', () => {
  // first phase length, total length, head at the peak, eye override at the peak, cheek at the peak
  const cases = [
    ['acknowledge 0.8', R.acknowledge(0.8), 140, 560, [1.2, -2.4, 1.6], OFF, 0],
    ['acknowledge 0.35', R.acknowledge(0.35), 140, 560, [0.525, -1.05, 0.7], OFF, 0],
    ['acknowledge clamps its strength', R.acknowledge(4), 140, 560, [1.5, -3, 2], OFF, 0],
    ['tilt with narrowed eyes', R.eyesAndTilt(0.8), 180, 820, [2.5, 0, -3], [true, 0.85, 0.85, 'both'], 0],
    ['left ear closes the right eye', R.earBlink(0.8, 'ear_left'), 120, 420, [0, 0, -1.5], [true, 0, 0, 'right'], 0],
    ['right ear closes the left eye', R.earBlink(0.8, 'ear_right'), 120, 420, [0, 0, 1.5], [true, 0, 0, 'left'], 0],
    ['wide eyes', R.eyesWiden(1), 180, 740, [0, 0, 0], [true, 1.3, 1.3, 'both'], 0],
    ['doubt', R.doubt(0.9), 200, 900, [-3, 0, 4], [true, 0.4, 0.4, 'both'], 0],
    ['blush', R.blush(1), 300, 1900, [0, 0, 0], OFF, 0.85],
  ];

  test.each(cases)('%s: starts, peaks and returns to zero', (_, request, peakMs, totalMs, head, eye, cheek) => {
    const { animator, at } = rig();
    animator.apply(request);
    expect(animator.isPlaying).toBe(true);

    let m = at(0);
    close(m.offsets, [0, 0, 0, 0]);
    close(m.ear, [false, 0, 0]);

    m = at(peakMs / 2);
    close(
      m.offsets.slice(0, 3),
      head.map((h) => h / 2),
    );

    m = at(peakMs);
    close(m.offsets, [...head, 0]);
    close(m.eye, eye);
    close(m.cheek, [cheek !== 0, cheek]);
    close(m.ear, [false, 0, 0]);

    // Phase boundaries fall on the frame that reaches them, so the last phase starts by then.
    for (let t = peakMs + 20; t < totalMs; t += 20) at(t);
    m = at(totalMs);
    close(m.offsets, [0, 0, 0, 0]);
    close(m.cheek, [false, 0]);
    expect(animator.isPlaying).toBe(true);

    m = at(totalMs + 16);
    close(m.offsets, [0, 0, 0, 0]);
    close(m.eye, OFF);
    expect(animator.isPlaying).toBe(false);
    const writes = m.writes;
    at(totalMs + 32);
    expect(m.writes).toBe(writes);
  });

  test('acknowledge holds its peak through the second phase and eases back over the third', () => {
    const { animator, at } = rig();
    animator.apply(R.acknowledge(0.8));
    at(140);
    close(at(210).offsets, [1.2, -2.4, 1.6, 0]);
    close(at(280).offsets, [1.2, -2.4, 1.6, 0]);
    close(at(350).offsets, [1.2 * (1 - ss(0.25)), -2.4 * (1 - ss(0.25)), 1.6 * (1 - ss(0.25)), 0]);
  });

  test('doubt plays the doubt action when it starts, the others play none', () => {
    const { animator, actions } = rig();
    animator.apply(R.acknowledge(0.8));
    animator.apply(R.blush(1));
    expect(actions).toEqual([]);
    animator.apply(R.doubt(0.9));
    expect(actions).toEqual(['doubt']);
  });

  test('a reaction started during another continues from the current pose', () => {
    const { animator, at } = rig();
    animator.apply(R.eyesAndTilt(0.8));
    at(180);
    animator.apply(R.blush(1));
    let m = at(330);
    close(m.offsets, [2.5 * 0.5, 0, -3 * 0.5, 0]);
    close(m.cheek, [true, 0.85 * 0.5]);
    close(m.eye, OFF);
    m = at(480);
    close(m.offsets, [0, 0, 0, 0]);
    close(m.cheek, [true, 0.85]);
  });
});

describe('dropped requests', () => {
  test.each([
    ['the model is not ready', { ready: false }],
    ['a petting session is held', { petting: true }],
  ])('nothing happens while %s', (_, opts) => {
    const { animator, actions, model, at } = rig(opts);
    animator.apply(R.doubt(0.9));
    expect(animator.isPlaying).toBe(false);
    expect(actions).toEqual([]);
    at(100);
    expect(model.writes).toBe(0);
  });

  test('model errors do not stop the other channels', () => {
    const { animator, model, at } = rig();
    model.setInteractionOffsets = () => {
      throw new Error('lost');
    };
    animator.apply(R.eyesWiden(1));
    expect(() => at(180)).not.toThrow();
    close(model.eye, [true, 1.3, 1.3, 'both']);
    expect(() => animator.cancelAll(true)).not.toThrow();
    close(model.eye, OFF);
  });
});

describe('taking over the finishing petting pose', () => {
  const pose = { headX: 4, headY: -2, headZ: -6, bodyX: 1, eyeEnabled: true, eyeLeft: 0.1, eyeRight: 0.2 };

  test('blends from the pose to the tilt over 240 ms', () => {
    const { animator, state, at } = rig({ pose });
    animator.apply(R.eyesAndTilt(0.8));
    expect(state.takeOvers).toBe(1);

    let m = at(0);
    close(m.offsets, [4, -2, -6, 1]);
    close(m.eye, [true, 0.1, 0.2, 'both']);

    m = at(120);
    const w = ss(120 / 180);
    const tiltX = 2.5 * w;
    const tiltZ = -3 * w;
    const eye = 1 - 0.15 * w;
    close(m.offsets, [4 + (tiltX - 4) * 0.5, -1, -6 + (tiltZ + 6) * 0.5, 0.5]);
    close(m.eye, [true, 0.1 + (eye - 0.1) * 0.5, 0.2 + (eye - 0.2) * 0.5, 'both']);

    m = at(240);
    close(m.offsets, [2.5, 0, -3, 0]);
    close(m.eye, [true, 0.85, 0.85, 'both']);
    expect(animator.isPlaying).toBe(true);
  });

  test('keeps the petting eyes until the blend ends when the reaction leaves the eyes alone', () => {
    const { animator, at } = rig({ pose });
    animator.apply(R.acknowledge(0.8));
    close(at(120).eye, [true, 0.55, 0.6, 'both']);
    close(at(240).eye, OFF);
  });

  test('an ear blink out of petting passes through both eyes to the one eye', () => {
    const { animator, at } = rig({ pose });
    animator.apply(R.earBlink(0.8, 'ear_left'));
    const m = at(120);
    expect(m.eye[3]).toBe('both');
    expect(m.eye[1]).toBeCloseTo(0.1 + (1 - 0.1) * 0.5, 6);
    expect(m.eye[2]).toBeCloseTo(0.1, 6);
    expect(at(240).eye[3]).toBe('right');
  });

  test('a second reaction during the blend restarts it from the blended pose', () => {
    const { animator, at } = rig({ pose });
    animator.apply(R.acknowledge(0.8));
    const before = [...at(120).offsets];
    animator.apply(R.acknowledge(0.8));
    close(at(120).offsets, before);
    const w = ss(120 / 140);
    const out = 1.2 * w + 1.2 * (1 - w) * w;
    expect(at(240).offsets[0]).toBeCloseTo(before[0] + (out - before[0]) * 0.5, 6);
    close(at(360).offsets, [1.2, -2.4, 1.6, 0]);
  });
});

describe('cancelAll', () => {
  test('easing back: the head is at zero within 180 ms, the eye override held until then', () => {
    const { animator, at } = rig();
    animator.apply(R.doubt(0.9));
    at(200);
    animator.cancelAll();
    let m = at(290);
    close(m.offsets, [-1.5, 0, 2, 0]);
    close(m.eye, [true, 0.7, 0.7, 'both']);
    m = at(380);
    close(m.offsets, [0, 0, 0, 0]);
    close(m.eye, [true, 1, 1, 'both']);
    m = at(396);
    close(m.eye, OFF);
    expect(animator.isPlaying).toBe(false);
  });

  test('immediate: every channel is neutral at once and nothing more is written', () => {
    const { animator, model, at } = rig();
    animator.apply(R.blush(1));
    at(300);
    animator.cancelAll(true);
    close(model.offsets, [0, 0, 0, 0]);
    close(model.eye, OFF);
    close(model.ear, [false, 0, 0]);
    close(model.cheek, [false, 0]);
    expect(animator.isPlaying).toBe(false);
    const writes = model.writes;
    at(400);
    expect(model.writes).toBe(writes);
  });

  test('drops a running recovery too', () => {
    const { animator, at } = rig({ pose: { headX: 4, headY: 0, headZ: 0, bodyX: 0, eyeEnabled: false } });
    animator.apply(R.acknowledge(0.8));
    at(10);
    animator.cancelAll(true);
    expect(animator.isPlaying).toBe(false);
  });

  test('an idle cancel without a model does nothing', () => {
    const { animator } = rig({ ready: false });
    expect(() => animator.cancelAll()).not.toThrow();
    expect(animator.isPlaying).toBe(false);
  });
});

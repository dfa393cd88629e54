import { describe, test, expect } from 'vitest';
import { IdleBehaviour } from '../../../src/pet/emotion/IdleBehaviour.js';
import { SpeechCoordinator } from '../../../src/pet/emotion/SpeechCoordinator.js';
import { ACTION_NAMES } from '../../../src/pet/model/constants.js';
import { MANIFEST, fakeModel, fakeTimers, scripted } from './fakes.js';

function idle({ model = fakeModel(), random = () => 0, start = true } = {}) {
  const timers = fakeTimers();
  const behaviour = new IdleBehaviour(() => model, { random, setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout });
  behaviour.setActionMeta(MANIFEST);
  if (start) behaviour.start();
  return { behaviour, model, timers };
}

// Picks at the edges of each weight's share of [0, total) reveal every weight.
function pickEdges(rows, mood, weights) {
  const total = weights.reduce((a, b) => a + b, 0);
  const picks = [];
  let cumulative = 0;
  for (const w of weights) {
    cumulative += w;
    for (const r of [cumulative - 1e-9, cumulative + 1e-9]) {
      const { behaviour } = idle({ random: () => Math.min(r, total - 1e-12) / total, start: false });
      behaviour.setActionMeta(rows);
      behaviour.setMood(mood);
      picks.push(behaviour.randomActionName());
    }
  }
  return picks;
}

describe('randomActionName', () => {
  test('in mood sleepy the manifest weights nod 1, sway 1.2, shake 0.8, stretch 2.25, wave 0.7, doubt 0.8, angry 0.6, yawn 2.45, cheerful_bounce 0.09, shy_sway 0.16', () => {
    const picks = pickEdges(MANIFEST, 'sleepy', [1, 1.2, 0.8, 2.25, 0.7, 0.8, 0.6, 2.45, 0.09, 0.16]);
    expect(picks).toEqual(ACTION_NAMES.flatMap((name, i) => [name, ACTION_NAMES[Math.min(i + 1, ACTION_NAMES.length - 1)]]));
  });

  test.each([
    ['no manifest: uniform over the built-in names', null, 'neutral', [0, 0.35, 0.999], ['nod', 'stretch', 'shy_sway']],
    [
      'weights 0 or negative count as 1 before the mood multiplier',
      [
        { name: 'wave', weight: 0 },
        { name: 'yawn', weight: -2, moods: { sad: 3 } },
      ],
      'sad',
      [0.24, 0.26],
      ['wave', 'yawn'],
    ],
    [
      'multipliers of 0 everywhere give nod',
      [
        { name: 'wave', moods: { sad: 0 } },
        { name: 'yawn', moods: { sad: 0 } },
      ],
      'sad',
      [0.5],
      ['nod'],
    ],
    ['a row weighted 0 is never picked, even by a draw of 0', [{ name: 'wave', moods: { sad: 0 } }, { name: 'yawn' }], 'sad', [0], ['yawn']],
    ['rows of unknown actions are ignored', [{ name: 'dance', weight: 100 }, null, { name: 'shake' }], 'neutral', [0], ['shake']],
    ['no mood reads as neutral', [{ name: 'wave', moods: { neutral: 0 } }, { name: 'yawn' }], null, [0.1], ['yawn']],
  ])('%s', (_, rows, mood, draws, names) => {
    const { behaviour } = idle({ random: scripted(...draws), start: false });
    behaviour.setActionMeta(rows);
    behaviour.setMood(mood);
    expect(draws.map(() => behaviour.randomActionName())).toEqual(names);
  });
});

describe('auto-action countdown', () => {
  test('waits 8 to 16 whole seconds, then plays a pick and arms again', () => {
    const { behaviour, model, timers } = idle({ random: scripted(0, 0.45, 0.5) });
    expect(timers.delays()).toEqual([8000]);
    timers.advance(8000);
    expect(model.played).toEqual(['stretch']);
    expect(timers.delays()).toEqual([12000]);
    behaviour.stop();
    expect(timers.delays()).toEqual([]);
  });

  test.each([
    [
      'dragging',
      (b) => {
        b.isDragging = true;
      },
    ],
    [
      'the coordinator says no',
      (b) => {
        b.canIdle = () => false;
      },
    ],
    [
      'another action plays',
      (b, m) => {
        m.playing = true;
      },
    ],
    [
      'the pet is not running',
      (b) => {
        b.petRunning = false;
      },
    ],
  ])('no idle action while %s, and the countdown re-arms', (_, block) => {
    const { behaviour, model, timers } = idle();
    block(behaviour, model);
    timers.advance(8000);
    expect(model.played).toEqual([]);
    expect(timers.delays()).toEqual(behaviour.petRunning ? [8000] : []);
  });

  test('switched off, the firing countdown arms nothing; switched on again, idle actions resume within 16 s', () => {
    const { behaviour, model, timers } = idle({ random: () => 0.999 });
    behaviour.autoActions = false;
    timers.advance(16000);
    expect([model.played, timers.delays()]).toEqual([[], []]);
    behaviour.autoActions = true;
    timers.advance(16000);
    expect(model.played).toEqual(['shy_sway']);
  });

  test('a manual action or an idle play postpones the next idle action; a throwing model is survived', () => {
    const { behaviour, model, timers } = idle();
    timers.advance(7000);
    behaviour.notifyManualAction();
    timers.advance(7000);
    expect(model.played).toEqual([]);
    model.playAction = () => {
      throw new Error('motion');
    };
    behaviour.playAction('wave');
    expect(timers.delays()).toEqual([8000]);
  });

  test('without a ready model nothing plays and the countdown keeps going', () => {
    const { behaviour, timers } = idle({ model: null });
    behaviour.playAction('nod');
    timers.advance(8000);
    expect(timers.delays()).toEqual([8000]);
  });
});

describe('random-speech countdown', () => {
  const speaking = () => {
    const env = idle();
    const lines = [];
    env.behaviour.onRandomSpeech = () => lines.push(env.timers.now());
    env.behaviour.randomSpeechEnabled = true;
    env.behaviour.randomSpeechIntervalMinutes = 5;
    env.behaviour.refreshRandomSpeech();
    return { ...env, lines };
  };

  test('speaks every interval while allowed; every refresh restarts the wait', () => {
    const { behaviour, timers, lines } = speaking();
    timers.advance(200000);
    behaviour.refreshRandomSpeech();
    timers.advance(299999);
    expect(lines).toEqual([]);
    timers.advance(1 + 300000);
    expect(lines).toEqual([500000, 800000]);
  });

  test.each([
    [
      'the coordinator says no',
      (b) => {
        b.canIdle = () => false;
      },
    ],
    [
      'dragging',
      (b) => {
        b.isDragging = true;
      },
    ],
  ])('nothing is spoken while %s, and the countdown re-arms', (_, block) => {
    const { behaviour, timers, lines } = speaking();
    block(behaviour);
    timers.advance(300000);
    expect(lines).toEqual([]);
    expect(timers.delays()).toContain(300000);
  });

  test('switched off, no countdown is armed', () => {
    const { behaviour, timers, lines } = speaking();
    behaviour.randomSpeechEnabled = false;
    behaviour.refreshRandomSpeech();
    timers.advance(3600000);
    expect(lines).toEqual([]);
    expect(timers.delays().length).toBe(1);
  });
});

describe('look target', () => {
  test.each([
    ['fractions of the canvas, fy flipped to +y up', {}, [0.25, 0.25], [0.25, 0.75]],
    ['outside the canvas clamps to its edge', {}, [-3, 2], [0, 0]],
    ['mirrored', { mirrorX: true }, [0.25, 0.5], [0.75, 0.5]],
    ['a drag clears the target', { isDragging: true }, [0.5, 0.5], null],
    ['non-finite input changes nothing', {}, [NaN, 0.5], 'kept'],
  ])('%s', (_, fields, [fx, fy], look) => {
    const { behaviour, model } = idle();
    model.look = 'kept';
    Object.assign(behaviour, fields);
    behaviour.updateLookTarget(fx, fy);
    expect(model.look).toEqual(look);
    behaviour.clearLookTarget();
    expect(model.look).toBe(null);
  });
});

describe('SpeechCoordinator', () => {
  const coordinator = (state) => {
    const clock = { t: 10000 };
    return { c: new SpeechCoordinator(() => state, { now: () => clock.t }), clock };
  };

  test.each([
    ['idle', {}, [true, true, true, true]],
    ['interacting', { interacting: true }, [false, false, false, true]],
    ['speaking', { speaking: true }, [false, false, false, false]],
    ['paused', { paused: true }, [false, false, false, false]],
  ])('%s: canIdle, manual, ambient, interaction', (_, state, answers) => {
    const { c } = coordinator(state);
    expect([c.canIdle(), c.canSpeak('manual'), c.canSpeak('ambient'), c.canSpeak('interaction')]).toEqual(answers);
  });

  test('activity keeps idling and ambient speech quiet for 2.5 s; manual speech may still speak', () => {
    const { c, clock } = coordinator({});
    c.activity();
    clock.t += 2499;
    expect([c.canIdle(), c.canSpeak('ambient'), c.canSpeak('manual')]).toEqual([false, false, true]);
    clock.t += 1;
    expect(c.canIdle()).toBe(true);
  });

  test('idle actions wait for the coordinator: no action within 2.5 s of a press', () => {
    const { behaviour, model, timers } = idle();
    const c = new SpeechCoordinator(() => ({}), { now: timers.now });
    behaviour.canIdle = () => c.canIdle();
    timers.advance(6000);
    c.activity();
    timers.advance(2000);
    expect(model.played).toEqual([]);
    timers.advance(8000);
    expect(model.played).toEqual(['nod']);
  });
});

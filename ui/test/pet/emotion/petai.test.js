import { describe, test, expect } from 'vitest';
import { PetAI } from '../../../src/pet/emotion/PetAI.js';
import { MoodEngine } from '../../../src/pet/emotion/MoodEngine.js';
import { MOOD_TABLE } from '../../../src/pet/emotion/moodTable.js';
import { ACTION_NAMES } from '../../../src/pet/model/constants.js';
import { EXPRESSION_NAMES, fakeModel, fakeTimers, recordEvents } from './fakes.js';

const EVENTS = ['pet:expression', 'pet:mood', 'pet:action'];

function facade({ model = fakeModel(), withEngine = true, playAction } = {}) {
  const timers = fakeTimers();
  const engine = withEngine ? new MoodEngine(model) : null;
  const target = new EventTarget();
  const events = recordEvents(target, ...EVENTS);
  const ai = new PetAI(
    { getModel: () => model, getMoodEngine: () => engine, playAction: playAction ?? ((name) => model.playAction(name)) },
    { setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout, eventTarget: target },
  );
  return { ai, model, engine, timers, events };
}

describe('moods through the facade', () => {
  test('happy shows, runs out to neutral; the engine tells its listeners twice, the facade dispatches once', () => {
    const { ai, model, engine, events } = facade();
    const told = [];
    engine.onMoodChanged((current) => told.push(current.name));
    expect(ai.setMood('happy')).toBe(true);
    expect(model.face).toBe('happy');
    for (let frame = 0; frame < 601 * 60; frame++) engine.tick(1 / 60);
    expect([model.face, ai.mood().name, told]).toEqual([null, 'neutral', ['happy', 'neutral']]);
    expect(events).toEqual([['pet:mood', { mood: 'happy', previous: 'neutral' }]]);
  });

  test('the same mood again still dispatches, naming itself as previous; unknown names dispatch nothing', () => {
    const { ai, events } = facade();
    ai.setMood('happy');
    expect(ai.setMood('happy')).toBe(true);
    expect(ai.setMood('furious')).toBe(false);
    expect(events.map(([, d]) => d)).toEqual([
      { mood: 'happy', previous: 'neutral' },
      { mood: 'happy', previous: 'happy' },
    ]);
  });

  test('without a mood engine or a model every operation answers its empty form', () => {
    const { ai, events } = facade({ withEngine: false, model: null, playAction: () => false });
    expect([ai.setMood('happy'), ai.mood(), ai.express('happy'), ai.expressions(), ai.play('nod')]).toEqual([
      false,
      { name: 'neutral', elapsedSeconds: 0 },
      false,
      [],
      false,
    ]);
    expect(ai.state()).toEqual({ mood: 'neutral', expression: null, expressions: [], actions: [] });
    expect(() => [ai.clearExpression(), ai.gaze(0, 0), ai.clearGaze()]).not.toThrow();
    expect([events, ai.moods()]).toEqual([[], MOOD_TABLE]);
  });
});

describe('expressions', () => {
  test('a timed expression falls back to the face of the mood current when it ends', () => {
    const { ai, model, timers, events } = facade();
    expect(ai.express('surprised', 8)).toBe(true);
    ai.setMood('sleepy');
    ai.express('surprised', 8);
    timers.advance(7999);
    expect(model.face).toBe('surprised');
    timers.advance(1);
    expect(model.face).toBe('sleepy');
    expect(events.filter(([type]) => type === 'pet:expression').map(([, d]) => d.expression)).toEqual(['surprised', 'surprised', 'sleepy']);
    expect(timers.delays()).toEqual([]);
  });

  test.each([
    ['a second expression cancels the first one’s timer', (ai) => ai.express('happy'), 'happy'],
    ['clearing cancels the timer and shows the mood face', (ai) => ai.clearExpression(), null],
  ])('%s', (_, act, face) => {
    const { ai, model, timers } = facade();
    ai.setMood('cheerful');
    ai.express('surprised', 8);
    timers.advance(4000);
    act(ai);
    timers.advance(60000);
    expect(model.face).toBe(face);
  });

  test('a name the model refuses, or an endless duration, starts nothing', () => {
    const { ai, model, timers, events } = facade();
    expect(ai.express('cheerful', 8)).toBe(false);
    expect([model.face, events, timers.delays()]).toEqual([null, [], []]);
    expect(ai.express('smug', Infinity)).toBe(true);
    expect(timers.delays()).toEqual([]);
    expect(ai.express('smug', 1e12)).toBe(true);
    expect(timers.delays()).toEqual([2 ** 31 - 1]);
  });
});

describe('actions, gaze and state', () => {
  test('play dispatches only for a played action and answers the dependency', () => {
    const { ai, events } = facade({ playAction: (name) => name === 'nod' });
    expect([ai.play('nod'), ai.play('wave')]).toEqual([true, false]);
    expect(events).toEqual([['pet:action', { action: 'nod' }]]);
  });

  test('gaze maps -1..1 (+y up) onto the model look target', () => {
    const { ai, model } = facade();
    ai.gaze(-1, 0.5);
    expect(model.look).toEqual([0, 0.75]);
    ai.clearGaze();
    expect(model.look).toBe(null);
  });

  test('state names the mood, face, expressions and manifest actions', () => {
    const { ai } = facade();
    ai.setMood('angry');
    expect(ai.state()).toEqual({ mood: 'angry', expression: 'angry', expressions: EXPRESSION_NAMES, actions: [...ACTION_NAMES] });
  });
});

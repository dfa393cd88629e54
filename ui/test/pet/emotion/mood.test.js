import { describe, test, expect } from 'vitest';
import { MoodEngine } from '../../../src/pet/emotion/MoodEngine.js';
import { MOOD_TABLE } from '../../../src/pet/emotion/moodTable.js';
import { EXPRESSION_NAMES, fakeModel } from './fakes.js';

const engineWithLog = () => {
  const model = fakeModel();
  const engine = new MoodEngine(model);
  const calls = [];
  engine.onMoodChanged((current, previous) => calls.push([current.name, previous]));
  return { model, engine, calls };
};

describe('the mood table', () => {
  test('every mood shows an expression the model offers, or the neutral face; rows cannot be changed', () => {
    expect(Object.keys(MOOD_TABLE)).toEqual(['neutral', 'happy', 'cheerful', 'angry', 'sad', 'shy', 'sleepy', 'smug', 'curious', 'speechless']);
    for (const row of Object.values(MOOD_TABLE)) if (row.expression !== null) expect(EXPRESSION_NAMES).toContain(row.expression);
    expect(Object.isFrozen(MOOD_TABLE) && Object.isFrozen(MOOD_TABLE.happy) && Object.isFrozen(MOOD_TABLE.happy.actionBias)).toBe(true);
  });
});

describe('MoodEngine', () => {
  test('a mood shows its face and runs out back to neutral, telling the listeners both times', () => {
    const { model, engine, calls } = engineWithLog();
    expect(engine.setMood('happy')).toBe(true);
    expect([model.face, engine.current]).toEqual(['happy', { name: 'happy', elapsedSeconds: 0 }]);
    for (let s = 0; s < 599; s++) engine.tick(1);
    expect([model.face, engine.current.name]).toEqual(['happy', 'happy']);
    engine.tick(1);
    expect([model.face, engine.current]).toEqual([null, { name: 'neutral', elapsedSeconds: 0 }]);
    expect(calls).toEqual([
      ['happy', 'neutral'],
      ['neutral', 'happy'],
    ]);
    engine.tick(1e9);
    expect(engine.current.name).toBe('neutral');
  });

  test('setting the same mood again restarts its time without telling the listeners', () => {
    const { engine, calls } = engineWithLog();
    engine.setMood('happy');
    engine.tick(500);
    engine.setMood('happy');
    engine.tick(500);
    expect(engine.current).toEqual({ name: 'happy', elapsedSeconds: 500 });
    expect(calls).toEqual([['happy', 'neutral']]);
  });

  test.each([
    ['duration 0 runs out on the next frame', 0, 1 / 60, 'neutral'],
    ['a given duration replaces the table one', 5, 5, 'neutral'],
    ['just short of a given duration', 5, 4.9, 'angry'],
    ['no duration takes the table one', undefined, 239, 'angry'],
    ['NaN takes the table one', NaN, 239, 'angry'],
  ])('%s', (_, duration, dt, after) => {
    const { engine } = engineWithLog();
    engine.setMood('angry', duration);
    engine.tick(dt);
    expect(engine.current.name).toBe(after);
  });

  test('a mood without an expression shows the neutral face; names outside the table change nothing', () => {
    const { model, engine, calls } = engineWithLog();
    engine.setMood('sad');
    expect(engine.setMood('cheerful')).toBe(true);
    expect(model.face).toBe(null);
    for (const name of ['bogus', 'constructor', '__proto__', 'toString', '', 42, null, undefined]) expect(engine.setMood(name)).toBe(false);
    expect(engine.current.name).toBe('cheerful');
    expect(calls).toEqual([
      ['sad', 'neutral'],
      ['cheerful', 'sad'],
    ]);
  });

  test('a throwing listener is skipped and a removed listener hears nothing', () => {
    const engine = new MoodEngine(fakeModel());
    const heard = [];
    engine.onMoodChanged(() => {
      throw new Error('broken');
    });
    const remove = engine.onMoodChanged((current) => heard.push(current.name));
    expect(() => engine.setMood('shy')).not.toThrow();
    remove();
    engine.setMood('smug');
    expect([heard, engine.current.name]).toEqual([['shy'], 'smug']);
  });

  test('action weights are the current mood bias, as a copy', () => {
    const engine = new MoodEngine(fakeModel());
    expect(engine.actionWeights()).toEqual({});
    engine.setMood('sleepy');
    const weights = engine.actionWeights();
    expect(weights).toEqual({ yawn: 3.5, stretch: 2 });
    weights.yawn = 0;
    expect(engine.actionWeights().yawn).toBe(3.5);
  });
});

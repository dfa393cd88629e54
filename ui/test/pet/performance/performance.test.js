import { describe, test, expect } from 'vitest';
import { ChatPerformance } from '../../../src/pet/performance/ChatPerformance.js';
import { PetAI } from '../../../src/pet/emotion/PetAI.js';
import { MoodEngine } from '../../../src/pet/emotion/MoodEngine.js';
import { parseCue } from '../../../src/renderer/cues.js';
import { fakeModel, fakeTimers, recordEvents } from '../emotion/fakes.js';

const cueOf = (tag) => parseCue(`[[agent_cue ${tag}]]`);

// The performance wired to the facade the way the stage wires it.
function stage({ model = fakeModel(), playAction } = {}) {
  const timers = fakeTimers();
  const engine = new MoodEngine(model);
  const target = new EventTarget();
  const events = recordEvents(target, 'pet:expression', 'pet:action');
  const ai = new PetAI(
    { getModel: () => model, getMoodEngine: () => engine, playAction: playAction ?? ((name) => model.playAction(name)) },
    { setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout, eventTarget: target },
  );
  const flags = { busy: false };
  const performance = new ChatPerformance(
    {
      expressions: () => ai.expressions(),
      actions: () => ai.state().actions,
      expression: () => ai.state().expression,
      express: (name) => ai.express(name),
      clearExpression: () => ai.clearExpression(),
      play: (name) => ai.play(name),
      busy: () => flags.busy,
    },
    { now: timers.now },
  );
  return { performance, ai, model, timers, flags, events };
}

describe('cues', () => {
  test('the expression is held; an action closer than 4 s to the last one is dropped, also across performances', () => {
    const { performance, model, timers } = stage();
    performance.cue(cueOf('express=happy play=nod'));
    expect([model.face, model.played, performance.active]).toEqual(['happy', ['nod'], true]);
    timers.advance(1000);
    performance.cue(cueOf('express=sad play=wave'));
    expect([model.face, model.played]).toEqual(['sad', ['nod']]);
    performance.cancel();
    timers.advance(2999);
    performance.cue(cueOf('play=wave'));
    timers.advance(1);
    performance.cue(cueOf('play=shake'));
    expect(model.played).toEqual(['nod', 'shake']);
  });

  test.each([
    ['an unknown expression still lets the action play', 'express=blush play=wave', null, ['wave']],
    ['an action outside the manifest still lets the face change', 'express=smug play=dance', 'smug', []],
    ['an action alone leaves the face alone', 'play=nod', null, ['nod']],
  ])('%s', (_, tag, face, played) => {
    const { performance, model } = stage();
    performance.cue(cueOf(tag));
    expect([model.face, model.played, performance.active]).toEqual([face, played, face !== null]);
  });

  test('without a manifest no cue action plays', () => {
    const { performance, model } = stage({ model: fakeModel({ manifest: null }) });
    performance.cue(cueOf('express=happy play=nod'));
    expect([model.face, model.played]).toEqual(['happy', []]);
  });

  test('a refused play still counts for the spacing', () => {
    const asked = [];
    const { performance, timers } = stage({ playAction: (name) => asked.push(name) && false });
    performance.cue(cueOf('play=nod'));
    timers.advance(3999);
    performance.cue(cueOf('play=nod'));
    timers.advance(1);
    performance.cue(cueOf('play=wave'));
    expect(asked).toEqual(['nod', 'wave']);
  });
});

describe('holding the face', () => {
  test('while the user handles the pet nothing shows; on release the held face returns on the next frame', () => {
    const { performance, ai, model, flags } = stage();
    ai.setMood('sleepy');
    flags.busy = true;
    performance.cue(cueOf('express=happy play=nod'));
    expect([model.face, model.played]).toEqual(['sleepy', []]);
    flags.busy = false;
    performance.tick();
    expect(model.face).toBe('happy');
    flags.busy = true;
    performance.tick();
    expect(model.face).toBe('sleepy');
  });

  test('a mood change shows for one frame; after the cancel the mood face stays', () => {
    const { performance, ai, model } = stage();
    performance.cue(cueOf('express=happy'));
    ai.setMood('sleepy');
    expect(model.face).toBe('sleepy');
    performance.tick();
    expect(model.face).toBe('happy');
    performance.cancel();
    performance.tick();
    expect([model.face, performance.active]).toEqual(['sleepy', false]);
  });

  test('a held neutral face stands against every mood without being re-applied each frame', () => {
    const { performance, ai, model, events } = stage();
    ai.setMood('angry');
    performance.cue(cueOf('express=neutral'));
    for (let frame = 0; frame < 5; frame++) performance.tick();
    ai.setMood('cheerful');
    for (let frame = 0; frame < 5; frame++) performance.tick();
    expect([model.face, performance.active]).toEqual([null, true]);
    expect(events).toEqual([['pet:expression', { expression: 'neutral' }]]);
  });

  test('a cue with the held expression again changes nothing', () => {
    const { performance, events } = stage();
    performance.cue(cueOf('express=happy'));
    performance.cue(cueOf('express=happy'));
    performance.tick();
    expect(events).toEqual([['pet:expression', { expression: 'happy' }]]);
  });
});

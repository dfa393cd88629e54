// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { IdleBehaviour } from '../../../src/pet/emotion/IdleBehaviour.js';
import { MoodEngine } from '../../../src/pet/emotion/MoodEngine.js';
import { PetAI } from '../../../src/pet/emotion/PetAI.js';
import { SpeechCoordinator } from '../../../src/pet/emotion/SpeechCoordinator.js';
import { DEFAULT_PET_PREFS, PET_PREFS_KEY } from '../../../src/platform/petPrefs.js';
import { memoryStorage } from '../../support/storage.js';
import { Clock, FakeBubble, FakeManager, FakeModel, Frames, makeStage, stageWindow } from './stageFakes.js';

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const FRAME = 1000 / 30;

// A model whose files load at once, with what the idle behaviour, the moods and the facade ask.
class LoadingModel extends FakeModel {
  constructor() {
    super();
    this.ready = false;
    this.expression = null;
  }

  async loadFromSetting() {
    this.ready = true;
  }

  isActionPlaying() {
    return false;
  }

  // Her eyes always about to blink: the loop keeps to the cap.
  suddenChangeInMs() {
    return 0;
  }

  startExpression(name) {
    this.expression = name;
    return true;
  }

  getExpressionNames() {
    return ['happy'];
  }

  getCurrentExpression() {
    return this.expression;
  }

  setLookTarget() {}

  clearLookTarget() {}
}

class Performance {
  cue() {}
  cancel() {}
  tick() {}
}

// The stage loading a character with the real idle behaviour, speech coordinator, moods and facade,
// every timer on one test clock; random speech every minute and idle actions on. Idle actions come
// 12 s apart (the random source answers 0.5).
function unseenStage() {
  const clock = new Clock();
  const frames = new Frames(clock);
  const built = {};
  class Model extends LoadingModel {
    constructor() {
      super();
      built.model = this;
    }
  }
  class Bubble extends FakeBubble {
    constructor() {
      super();
      built.bubble = this;
    }
  }
  const storage = memoryStorage({ [PET_PREFS_KEY]: JSON.stringify({ ...DEFAULT_PET_PREFS, randomSpeech: true, randomSpeechMinutes: 1, autoActions: true }) });
  const bytes = new ArrayBuffer(8);
  const made = makeStage({
    window: stageWindow({ box: {} }),
    clock,
    storage,
    requestAnimationFrame: frames.raf,
    frameTimers: { setTimeout: frames.setTimeout, clearTimeout: frames.clearTimeout },
    setTimeout: frames.setTimeout,
    clearTimeout: frames.clearTimeout,
    fetch: async () => ({ ok: true, status: 200, arrayBuffer: async () => bytes }),
    components: {
      PetModel: Model,
      DialogueBubble: Bubble,
      InteractionManager: FakeManager,
      IdleBehaviour,
      SpeechCoordinator,
      MoodEngine,
      PetAI,
      ChatPerformance: Performance,
      bubbleFontSize: () => 20,
      fitBubble: () => ({ width: 100, height: 40 }),
    },
  });
  const { stage, win, deliver, listen } = made;
  stage.initialize();
  const drawn = () => built.model.update.mock.calls.length;
  const actions = () => built.model.playAction.mock.calls.length;
  const lines = () => built.bubble.play.mock.calls.length;
  const unseen = (on) => deliver('screen-unseen', { unseen: on });
  return { stage, win, clock, frames, built, listen, drawn, actions, lines, unseen };
}

describe('while nobody can see the screen', () => {
  it('draws nothing, plays nothing, speaks nothing and ages nothing; then goes on at once without catching up', async () => {
    const { stage, win, clock, frames, built, drawn, actions, lines, unseen } = unseenStage();
    await stage.loadModel('/m/a.model3.json');
    frames.run(2 * SECOND);
    expect(drawn()).toBeGreaterThanOrEqual(59);
    win.petAI.setMood('happy');
    frames.run(3 * SECOND);
    const mood = win.__mood.current;
    expect(mood.name).toBe('happy');

    unseen(true);
    const drawnBefore = drawn();
    const actionsBefore = actions();
    expect(frames.pending()).toBe(0);
    frames.run(3 * SECOND + 30 * MINUTE);
    expect(drawn()).toBe(drawnBefore);
    expect(actions()).toBe(actionsBefore);
    expect(lines()).toBe(0);
    expect(win.__mood.current).toEqual(mood);
    expect(built.model.expression).toBe('happy');

    const back = clock.t;
    unseen(false);
    frames.run(back + FRAME + 1);
    expect(drawn()).toBe(drawnBefore + 1);
    // One frame a frame interval, each one step long: no catch-up of the half hour.
    frames.run(back + 11 * SECOND);
    expect(drawn() - drawnBefore).toBeLessThanOrEqual(331);
    expect(new Set(built.model.update.mock.calls.slice(drawnBefore).map(([dt]) => dt))).toEqual(new Set([1 / 30]));
    expect(actions()).toBe(actionsBefore);
    expect(lines()).toBe(0);
    // The countdowns start afresh: the next idle action 12 s after, the next line a minute after.
    frames.run(back + 12 * SECOND + FRAME);
    expect(actions()).toBe(actionsBefore + 1);
    frames.run(back + MINUTE - FRAME);
    expect(lines()).toBe(0);
    frames.run(back + MINUTE + FRAME);
    expect(lines()).toBe(1);
  });

  it('holds a character that finishes loading while the screen is unseen, from her first frame', async () => {
    const { stage, frames, listen, drawn, actions, lines, unseen } = unseenStage();
    const loading = stage.loadModel('/m/a.model3.json');
    await vi.waitFor(() => expect(listen).toHaveBeenCalledWith('screen-unseen', expect.any(Function)));
    unseen(true);
    await loading;
    frames.run(10 * MINUTE);
    expect([drawn(), actions(), lines()]).toEqual([0, 0, 0]);
    expect(frames.pending()).toBe(0);
    unseen(false);
    frames.run(10 * MINUTE + MINUTE + FRAME);
    expect(drawn()).toBeGreaterThan(1700);
    expect(lines()).toBe(1);
  });

  it('a repeated word changes nothing: seen twice does not restart the countdowns', async () => {
    const { stage, frames, actions, unseen } = unseenStage();
    await stage.loadModel('/m/a.model3.json');
    unseen(false);
    frames.run(10 * SECOND);
    unseen(false);
    frames.run(12 * SECOND + FRAME);
    expect(actions()).toBe(1);
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { PetSpeech } from '../../../src/pet/stage/PetSpeech.js';
import { FakeBubble, FakeCoordinator, FakeDialogue, loadedStage } from './stageFakes.js';

const LINE = { pages: [{ index: 0, text: '嗯' }] };

function speech() {
  const scene = {
    bubble: new FakeBubble(),
    coordination: new FakeCoordinator(),
    chat: { open: false, busy: false, typing: false },
    interacting: false,
    paused: false,
  };
  const dialogue = new FakeDialogue();
  const gate = new PetSpeech({
    dialogue,
    character: {
      get bubble() {
        return scene.bubble;
      },
      get coordination() {
        return scene.coordination;
      },
    },
    chat: {
      get state() {
        return scene.chat;
      },
    },
    handling: {
      get interacting() {
        return scene.interacting;
      },
    },
    loop: {
      get paused() {
        return scene.paused;
      },
      running: true,
    },
  });
  return { gate, scene, dialogue };
}

describe('speech gate', () => {
  it.each([
    [{ open: false }, true, 'interaction', true],
    [{ open: true }, true, 'interaction', false],
    [{ open: true }, true, 'conversation', true],
    [{ open: false }, false, 'interaction', false],
  ])('with chat %j and the coordinator allowing %s, a %s line is played: %s', (chat, allowed, kind, played) => {
    const { gate, scene } = speech();
    scene.chat = { busy: false, typing: false, ...chat };
    scene.coordination.allowed = allowed;
    gate.speak(LINE, kind);
    expect(scene.bubble.play).toHaveBeenCalledTimes(played ? 1 : 0);
  });

  it('speaks nothing before the bubble and the coordinator exist, nor an empty line', () => {
    const { gate, scene } = speech();
    gate.speak(null, 'interaction');
    expect(scene.bubble.play).not.toHaveBeenCalled();
    scene.coordination = null;
    gate.speak(LINE, 'interaction');
    gate.playRandom();
    expect(scene.bubble.play).not.toHaveBeenCalled();
    scene.coordination = new FakeCoordinator();
    scene.bubble = null;
    expect(() => gate.speak(LINE, 'interaction')).not.toThrow();
  });

  it('falls back to a body line for a click tag without lines', () => {
    const { gate, scene, dialogue } = speech();
    dialogue.resolveSceneTag.mockImplementation((_scene, tag) => (tag === 'body' ? { pages: [{ index: 0, text: '身体' }] } : null));
    gate.playInteraction('tablet');
    expect(dialogue.resolveSceneTag.mock.calls).toEqual([
      ['interaction', 'tablet'],
      ['interaction', 'body'],
    ]);
    expect(scene.bubble.play).toHaveBeenCalledWith({ pages: [{ index: 0, text: '身体' }] });
  });

  it('plays a random line of the kind asked, unless the chat window is open', () => {
    const { gate, scene, dialogue } = speech();
    gate.playRandom('manual');
    expect(scene.coordination.canSpeak).toHaveBeenCalledWith('manual');
    expect(scene.bubble.play).toHaveBeenCalledWith(dialogue.resolveRandom.mock.results[0].value);
    scene.chat = { open: true };
    gate.playRandom();
    expect(dialogue.resolveRandom).toHaveBeenCalledTimes(1);
  });

  it('tells the coordinator who is interacting and speaking', () => {
    const { gate, scene } = speech();
    expect(gate.state()).toEqual({ interacting: false, speaking: false, paused: false });
    scene.interacting = true;
    scene.chat = { open: false, busy: false, typing: true };
    scene.paused = true;
    expect(gate.state()).toEqual({ interacting: true, speaking: true, paused: true });
    scene.chat = { open: false, busy: false, typing: false };
    scene.bubble.isActive = true;
    expect(gate.state().speaking).toBe(true);
  });
});

describe('the stage speech state', () => {
  it('counts a busy manager as interacting, and a loop not running as paused', async () => {
    // The coordinator is built before the loop starts.
    let coordinator;
    class Coordinator extends FakeCoordinator {
      constructor(state) {
        super();
        this.state = state;
        this.atBuild = state();
        coordinator = this;
      }
    }
    const { built } = await loadedStage({ components: { SpeechCoordinator: Coordinator } });
    expect(coordinator.atBuild).toEqual({ interacting: false, speaking: false, paused: true });
    expect(coordinator.state().paused).toBe(false);
    built.manager.isBusy = true;
    expect(coordinator.state().interacting).toBe(true);
  });
});

// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { PetPrefsStore } from '../../../src/pet/stage/PetPrefsStore.js';
import { PetSettingsSync } from '../../../src/pet/stage/PetSettingsSync.js';
import { PetShellActions } from '../../../src/pet/stage/PetShellActions.js';
import { PetShellEvents } from '../../../src/pet/stage/PetShellEvents.js';
import { DEFAULT_PET_PREFS, PET_PREFS_KEY } from '../../../src/platform/petPrefs.js';
import { memoryStorage } from '../../support/storage.js';
import { FakeHitAreas, FakeIdle, loadedStage, makeStage, stageWindow } from './stageFakes.js';

const stored = (storage) => JSON.parse(storage.getItem(PET_PREFS_KEY));
const savedRecord = () => memoryStorage({ [PET_PREFS_KEY]: JSON.stringify({ ...DEFAULT_PET_PREFS, posX: 640, posY: 360 }) });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// The parts over a stored record at (640, 360), with every collaborator recorded; scene.idle and
// scene.petAI are the character's, null before she is built. A snap runs until stopped.
function settingsSync() {
  const storage = savedRecord();
  const prefs = new PetPrefsStore(storage);
  const doc = document.implementation.createHTMLDocument('pet');
  const listeners = new Map();
  const listen = vi.fn(async (event, handler) => {
    listeners.set(event, handler);
    return () => listeners.delete(event);
  });
  const emitTo = vi.fn(async () => null);
  const scene = { idle: new FakeIdle(), petAI: { play: vi.fn(), express: vi.fn(), clearExpression: vi.fn(), setMood: vi.fn() } };
  const character = {
    get idle() {
      return scene.idle;
    },
    get petAI() {
      return scene.petAI;
    },
  };
  const hitAreas = new FakeHitAreas();
  const loop = { setFpsCap: vi.fn(), baseFpsCap: 30 };
  const surface = { mirror: vi.fn(), stageElement: null };
  const drag = {
    snapping: true,
    stopSnapping: vi.fn(() => {
      drag.snapping = false;
    }),
  };
  const windowSettings = { applySettings: vi.fn(async () => true), cycleSize: vi.fn() };
  const position = { resetPosition: vi.fn() };
  const speech = { playRandom: vi.fn() };
  const sync = new PetSettingsSync({ prefs, emitTo, character, hitAreas, loop, surface, drag, windowSettings });
  const actions = new PetShellActions({ prefs, settings: sync, windowSettings, position, character, speech, document: doc, surface });
  const events = new PetShellEvents({ listen, settings: sync, actions, sources: [{ listeners: () => ({ 'global-mouse': () => {} }) }] });
  const deliver = (event, payload) => listeners.get(event)?.({ event, payload, target: 'pet' });
  return { sync, actions, events, prefs, storage, doc, listen, emitTo, deliver, scene, hitAreas, loop, surface, drag, windowSettings, position, speech };
}

describe('applying preferences', () => {
  it('keeps its own position on a change from outside and stores the record whole', () => {
    const { sync, storage, scene, hitAreas, loop, surface, windowSettings } = settingsSync();
    const incoming = {
      ...DEFAULT_PET_PREFS,
      posX: 0,
      posY: 0,
      mirror: true,
      batterySaver: true,
      randomSpeech: true,
      randomSpeechMinutes: 12,
      autoActions: false,
      extra: 'kept',
    };
    sync.apply(incoming, false);
    expect(stored(storage)).toEqual({ ...incoming, posX: 640, posY: 360 });
    expect(incoming.posX).toBe(0);
    expect(scene.idle).toMatchObject({ autoActions: false, randomSpeechEnabled: true, randomSpeechIntervalMinutes: 12, mirrorX: true });
    expect(scene.idle.refreshRandomSpeech).toHaveBeenCalledTimes(1);
    expect(loop.setFpsCap).toHaveBeenLastCalledWith(15);
    expect(hitAreas.mirrored).toBe(true);
    expect(surface.mirror).toHaveBeenLastCalledWith(true);
    expect(windowSettings.applySettings).toHaveBeenLastCalledWith(false);
  });

  it('places the pet from the record on the first application', () => {
    const { sync, storage, windowSettings } = settingsSync();
    sync.apply({ ...DEFAULT_PET_PREFS, posX: 100, posY: 200 }, true);
    expect(stored(storage)).toMatchObject({ posX: 100, posY: 200 });
    expect(windowSettings.applySettings).toHaveBeenLastCalledWith(true);
  });

  it('takes the record as it is, without defaults or clamps, before the character is built', () => {
    const { sync, storage, scene, loop, surface } = settingsSync();
    scene.idle = null;
    sync.apply({ scale: 20, mirror: false }, false);
    expect(stored(storage)).toEqual({ scale: 20, mirror: false, posX: 640, posY: 360 });
    expect(loop.setFpsCap).toHaveBeenLastCalledWith(30);
    expect(surface.mirror).toHaveBeenLastCalledWith(false);
  });

  it.each([
    ['missing', undefined],
    ['not a number', NaN],
    ['infinite', Infinity],
    ['a text', '0.6'],
  ])("keeps the scale in force when a record's scale is %s, and takes the rest", (_, scale) => {
    const { sync, prefs, storage } = settingsSync();
    sync.apply({ ...DEFAULT_PET_PREFS, scale: 0.7 }, true);
    sync.apply({ ...DEFAULT_PET_PREFS, scale, mirror: true }, false);
    expect([prefs.current.scale, prefs.current.mirror]).toEqual([0.7, true]);
    expect(stored(storage)).toMatchObject({ scale: 0.7, mirror: true });
  });

  it('hands the window a record with no snap running', () => {
    const { sync, drag, windowSettings } = settingsSync();
    let snappingThen = null;
    windowSettings.applySettings.mockImplementation(async () => {
      snappingThen = drag.snapping;
    });
    sync.apply({ ...DEFAULT_PET_PREFS }, false);
    expect(snappingThen).toBe(false);
  });

  it('on the stage, flips the canvas, stores the record and stops a snap', async () => {
    const { stage, storage, win } = await loadedStage({ storage: savedRecord(), box: {} });
    const body = win.document.body;
    body.setAttribute('data-snap-edge', 'left');
    body.classList.add('snap-confirm');
    stage.applySettings({ ...DEFAULT_PET_PREFS, mirror: true, posX: 0 }, false);
    expect(stage.getCanvas().style.transform).toBe('scaleX(-1)');
    expect(stage.settings).toMatchObject({ mirror: true, posX: 640 });
    expect(stored(storage)).toMatchObject({ mirror: true, posX: 640 });
    // The snap's hint goes with it.
    expect([body.getAttribute('data-snap-edge'), body.classList.contains('snap-confirm')]).toEqual([null, false]);
    stage.applySettings({ ...DEFAULT_PET_PREFS, mirror: false }, false);
    expect(stage.getCanvas().style.transform).toBe('none');
  });
});

describe('settings synchronisation', () => {
  it('registers each event once and retries only the names that failed', async () => {
    const { events, listen } = settingsSync();
    let trayFails = true;
    listen.mockImplementation(async (event) => {
      if (event === 'tray-action' && trayFails) throw 'bridge down';
      return () => {};
    });
    await expect(events.wire()).rejects.toThrow('tray-action: bridge down');
    trayFails = false;
    await events.wire();
    await events.wire();
    expect(listen.mock.calls.map(([event]) => event)).toEqual(['settings-changed', 'tray-action', 'global-mouse', 'tray-action']);
  });

  it('shares one registration among callers while it runs', async () => {
    const { events, listen } = settingsSync();
    const first = events.wire();
    expect(events.wire()).toBe(first);
    await first;
    expect(listen).toHaveBeenCalledTimes(3);
  });

  it('applies settings-changed records and runs tray actions', async () => {
    const { events, actions, deliver, storage, scene } = settingsSync();
    await events.wire();
    actions.release();
    deliver('settings-changed', [1, 2]);
    deliver('settings-changed', 'mirror');
    expect(storage.getItem(PET_PREFS_KEY)).toContain('"posX":640');
    deliver('settings-changed', { ...DEFAULT_PET_PREFS, mirror: true, posX: 0 });
    expect(stored(storage)).toMatchObject({ mirror: true, posX: 640 });
    deliver('tray-action', { action: 7 });
    deliver('tray-action', { action: 'play-action', name: 'wave' });
    expect(scene.petAI.play.mock.calls).toEqual([['wave']]);
  });

  it('sends the record and the mood to the settings window, ignoring failures', async () => {
    const { sync, prefs, emitTo } = settingsSync();
    emitTo.mockRejectedValue('settings 窗口未预创建');
    sync.broadcast();
    sync.broadcastMood('happy');
    await settle();
    expect(emitTo.mock.calls).toEqual([
      ['settings', 'settings-changed', prefs.current],
      ['settings', 'pet-mood', { mood: 'happy' }],
    ]);
  });
});

describe('shell actions', () => {
  it('queues the character actions until the model is ready and replays them in order', () => {
    const { actions, scene, position, speech } = settingsSync();
    actions.onShellAction({ action: 'random-speech' });
    actions.onShellAction({ action: 'express', name: 'happy', duration: 8 });
    actions.onShellAction({ action: 'random-speech' });
    actions.onShellAction({ action: 'reset-position' });
    actions.onShellAction({ action: 'set-mood', name: 'sleepy' });
    actions.onShellAction({ action: 'open-chat' });
    expect(position.resetPosition).toHaveBeenCalledTimes(1);
    expect(scene.petAI.express).not.toHaveBeenCalled();
    expect(speech.playRandom).not.toHaveBeenCalled();
    actions.release();
    expect(speech.playRandom.mock.calls).toEqual([['manual']]);
    expect(scene.petAI.express.mock.calls).toEqual([['happy', 8]]);
    expect(scene.petAI.setMood.mock.calls).toEqual([['sleepy', undefined]]);
    actions.onShellAction({ action: 'clear-expression' });
    expect(scene.petAI.clearExpression).toHaveBeenCalledTimes(1);
    actions.hold();
    actions.onShellAction({ action: 'clear-expression' });
    expect(scene.petAI.clearExpression).toHaveBeenCalledTimes(1);
  });

  it('keeps a copy of a queued action', () => {
    const { actions, scene } = settingsSync();
    const action = { action: 'play-action', name: 'nod' };
    actions.onShellAction(action);
    action.name = 'wave';
    actions.release();
    expect(scene.petAI.play.mock.calls).toEqual([['nod']]);
  });

  it('cycles the size at once', () => {
    const { actions, windowSettings } = settingsSync();
    actions.onShellAction({ action: 'cycle-size' });
    expect(windowSettings.cycleSize).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ action: 'always-on-top' }, true],
    [{ action: 'always-on-top', value: false }, false],
    [{ action: 'always-on-top', value: true }, true],
  ])('%j makes the window topmost %s and tells the settings window', async (action, topmost) => {
    const setAlwaysOnTop = vi.fn(async () => null);
    const { stage, emitTo, storage } = makeStage({ window: stageWindow(), storage: savedRecord(), currentWindow: async () => ({ setAlwaysOnTop }) });
    stage.initialize();
    await settle();
    stage.onShellAction(action);
    await settle();
    expect(setAlwaysOnTop).toHaveBeenCalledWith(topmost);
    expect(stored(storage).alwaysOnTop).toBe(topmost);
    expect(emitTo).toHaveBeenCalledWith('settings', 'settings-changed', expect.objectContaining({ alwaysOnTop: topmost }));
  });

  it('tells at once, before the character is ready, that no tray shows the menu', () => {
    const { actions, doc } = settingsSync();
    actions.hold();
    actions.onShellAction({ action: 'tray-missing' });
    const notice = doc.getElementById('pet-no-tray');
    expect(notice.parentElement).toBe(doc.body);
    // Read and put away, it does not come back once the character is ready.
    notice.querySelector('button').click();
    actions.release();
    expect(doc.getElementById('pet-no-tray')).toBe(null);
  });

  it('on the stage, a missing tray puts up her notice over her, with the ways to settings and quit', () => {
    const { stage, win } = makeStage();
    const stageEl = win.document.createElement('div');
    stageEl.id = 'stage';
    win.document.body.append(stageEl);
    stage.initialize();
    stage.onShellAction({ action: 'tray-missing' });
    const notices = win.document.querySelectorAll('#pet-no-tray');
    expect(notices).toHaveLength(1);
    expect(notices[0].parentElement).toBe(stageEl);
    const text = notices[0].querySelector('p').textContent;
    expect(text).toContain('nuvel-pet --settings');
    expect(text).toContain('nuvel-pet --quit');
  });

  it('ignores names that are not texts and actions it does not know', () => {
    const { actions, scene } = settingsSync();
    actions.release();
    actions.onShellAction({ action: 'play-action' });
    actions.onShellAction({ action: 'express', name: 3 });
    actions.onShellAction({ action: 'dance' });
    expect(scene.petAI.play).not.toHaveBeenCalled();
    expect(scene.petAI.express).not.toHaveBeenCalled();
  });
});

// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { DEFAULT_PET_PREFS, PET_PREFS_KEY } from '../../../src/platform/pet-prefs.js';
import { memoryStorage } from '../../support/storage.js';
import { FakeBubble, FakeCoordinator, FakeIdle, FakeModel, makeStage, placeCanvas } from './stageFakes.js';

const stored = (storage) => JSON.parse(storage.getItem(PET_PREFS_KEY));

function settingsStage(options = {}) {
  const made = makeStage({ storage: memoryStorage({ [PET_PREFS_KEY]: JSON.stringify({ ...DEFAULT_PET_PREFS, posX: 640, posY: 360 }) }), ...options });
  const { stage } = made;
  stage._model = new FakeModel();
  placeCanvas(stage);
  stage._idle = new FakeIdle();
  stage._bubble = new FakeBubble();
  stage._coordination = new FakeCoordinator();
  stage._petAI = { play: vi.fn(), express: vi.fn(), clearExpression: vi.fn(), setMood: vi.fn() };
  return made;
}

describe('applying preferences', () => {
  it('keeps its own position on a change from outside and stores the record whole', () => {
    const { stage, storage } = settingsStage();
    const setFpsCap = vi.spyOn(stage, 'setFpsCap');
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
    stage.applySettings(incoming, false);
    expect(stored(storage)).toEqual({ ...incoming, posX: 640, posY: 360 });
    expect(incoming.posX).toBe(0);
    expect(stage._idle).toMatchObject({ autoActions: false, randomSpeechEnabled: true, randomSpeechIntervalMinutes: 12, mirrorX: true });
    expect(stage._idle.refreshRandomSpeech).toHaveBeenCalledTimes(1);
    expect(setFpsCap).toHaveBeenLastCalledWith(15);
    expect(stage._hitAreas.mirrored).toBe(true);
    expect(stage.getCanvas().style.transform).toBe('scaleX(-1)');
  });

  it('places the pet from the record on the first application', () => {
    const { stage, storage } = settingsStage();
    stage.applySettings({ ...DEFAULT_PET_PREFS, posX: 100, posY: 200 }, true);
    expect(stored(storage)).toMatchObject({ posX: 100, posY: 200 });
  });

  it('takes the record as it is, without defaults or clamps', () => {
    const { stage, storage } = settingsStage();
    const setFpsCap = vi.spyOn(stage, 'setFpsCap');
    stage.applySettings({ scale: 20, mirror: false }, false);
    expect(stored(storage)).toEqual({ scale: 20, mirror: false, posX: 640, posY: 360 });
    expect(setFpsCap).toHaveBeenLastCalledWith(30);
    expect(stage.getCanvas().style.transform).toBe('none');
  });

  it.each([
    ['missing', undefined],
    ['not a number', NaN],
    ['infinite', Infinity],
    ['a text', '0.6'],
  ])("keeps the scale in force when a record's scale is %s, and takes the rest", (_, scale) => {
    const { stage, storage } = settingsStage();
    stage.applySettings({ ...DEFAULT_PET_PREFS, scale: 0.7 }, true);
    stage.applySettings({ ...DEFAULT_PET_PREFS, scale, mirror: true }, false);
    expect([stage._settings.scale, stage._settings.mirror]).toEqual([0.7, true]);
    expect(stored(storage)).toMatchObject({ scale: 0.7, mirror: true });
  });

  it('stops a running snap first', () => {
    const { stage } = settingsStage();
    const token = stage._snapAnimToken;
    stage.applySettings({ ...DEFAULT_PET_PREFS }, false);
    expect(stage._snapAnimToken).toBe(token + 1);
  });
});

describe('settings synchronisation', () => {
  it('registers each event once and retries only the names that failed', async () => {
    const { stage, listen } = settingsStage();
    let trayFails = true;
    listen.mockImplementation(async (event) => {
      if (event === 'tray-action' && trayFails) throw 'bridge down';
      return () => {};
    });
    await expect(stage._wireSettingsSync()).rejects.toThrow('tray-action: bridge down');
    expect([...stage._settingsSyncListeners].sort()).toEqual(['global-mouse', 'settings-changed']);
    trayFails = false;
    await stage._wireSettingsSync();
    expect(listen.mock.calls.map(([event]) => event)).toEqual(['settings-changed', 'tray-action', 'global-mouse', 'tray-action']);
  });

  it('applies settings-changed records and runs tray actions', async () => {
    const { stage, deliver, storage } = settingsStage();
    await stage._wireSettingsSync();
    stage._flushPendingShellActions();
    deliver('settings-changed', [1, 2]);
    deliver('settings-changed', 'mirror');
    expect(storage.getItem(PET_PREFS_KEY)).toContain('"posX":640');
    deliver('settings-changed', { ...DEFAULT_PET_PREFS, mirror: true, posX: 0 });
    expect(stored(storage)).toMatchObject({ mirror: true, posX: 640 });
    deliver('tray-action', { action: 7 });
    deliver('tray-action', { action: 'play-action', name: 'wave' });
    expect(stage._petAI.play.mock.calls).toEqual([['wave']]);
  });

  it('sends the record and the mood to the settings window, ignoring failures', async () => {
    const { stage, emitTo } = settingsStage();
    emitTo.mockRejectedValue('settings 窗口未预创建');
    stage._broadcastSettings();
    stage._broadcastMood('happy');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(emitTo.mock.calls).toEqual([
      ['settings', 'settings-changed', stage.settings],
      ['settings', 'pet-mood', { mood: 'happy' }],
    ]);
  });
});

describe('shell actions', () => {
  it('queues the character actions until the model is ready and replays them in order', () => {
    const { stage, invoke } = settingsStage();
    const reset = vi.spyOn(stage, 'resetPosition');
    stage.onShellAction({ action: 'random-speech' });
    stage.onShellAction({ action: 'express', name: 'happy', duration: 8 });
    stage.onShellAction({ action: 'random-speech' });
    stage.onShellAction({ action: 'reset-position' });
    stage.onShellAction({ action: 'set-mood', name: 'sleepy' });
    stage.onShellAction({ action: 'open-chat' });
    expect(reset).toHaveBeenCalledTimes(1);
    expect(stage._petAI.express).not.toHaveBeenCalled();
    expect(stage._pendingShellActions.map((a) => a.action)).toEqual(['random-speech', 'express', 'set-mood', 'open-chat']);
    stage._remoteChat = { open: false, busy: false, typing: false };
    stage._flushPendingShellActions();
    expect(stage.dialogue.resolveRandom).toHaveBeenCalledTimes(1);
    expect(stage._bubble.play).toHaveBeenCalledTimes(1);
    expect(stage._coordination.canSpeak).toHaveBeenCalledWith('manual');
    expect(stage._petAI.express.mock.calls).toEqual([['happy', 8]]);
    expect(stage._petAI.setMood.mock.calls).toEqual([['sleepy', undefined]]);
    expect(invoke).not.toHaveBeenCalled();
    stage.onShellAction({ action: 'clear-expression' });
    expect(stage._petAI.clearExpression).toHaveBeenCalledTimes(1);
  });

  it('keeps a copy of a queued action', () => {
    const { stage } = settingsStage();
    const action = { action: 'play-action', name: 'nod' };
    stage.onShellAction(action);
    action.name = 'wave';
    stage._flushPendingShellActions();
    expect(stage._petAI.play.mock.calls).toEqual([['nod']]);
  });

  it.each([
    [{ action: 'always-on-top' }, true],
    [{ action: 'always-on-top', value: false }, false],
    [{ action: 'always-on-top', value: true }, true],
  ])('%j makes the window topmost %s and tells the settings window', async (action, topmost) => {
    const { stage, emitTo, storage } = settingsStage();
    const setAlwaysOnTop = vi.fn(async () => null);
    stage._appWindow = { setAlwaysOnTop };
    stage._deskCapacityReady = true;
    stage._windowSizeApplied = true;
    stage.onShellAction(action);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(setAlwaysOnTop).toHaveBeenCalledWith(topmost);
    expect(stored(storage).alwaysOnTop).toBe(topmost);
    expect(emitTo).toHaveBeenCalledWith('settings', 'settings-changed', expect.objectContaining({ alwaysOnTop: topmost }));
  });

  it('ignores names that are not texts and actions it does not know', () => {
    const { stage } = settingsStage();
    stage._flushPendingShellActions();
    stage.onShellAction({ action: 'play-action' });
    stage.onShellAction({ action: 'express', name: 3 });
    stage.onShellAction({ action: 'dance' });
    expect(stage._petAI.play).not.toHaveBeenCalled();
    expect(stage._petAI.express).not.toHaveBeenCalled();
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PET_PREFS, PET_PREFS_KEY } from '../../../src/platform/petPrefs.js';
import { memoryStorage } from '../../support/storage.js';
import { FakeHitAreas, characterParts, fakeGl, loadedStage, makeStage, stageWindow } from './stageFakes.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.restoreAllMocks();
});

describe('initialize', () => {
  it('puts a WebGL2 canvas into the stage and connects the window', async () => {
    let moved;
    let scaled;
    let factor = 2;
    const appWindow = {
      outerPosition: vi.fn(async () => ({ x: 1000, y: 2000 })),
      scaleFactor: vi.fn(async () => factor),
      onMoved: async (fn) => (moved = fn),
      onScaleChanged: async (fn) => (scaled = fn),
      currentMonitor: async () => null,
      primaryMonitor: async () => null,
      setAlwaysOnTop: async () => null,
    };
    const gl = fakeGl({ alphaAt: () => 255 });
    const { stage, canvas, invoke, win, frames, deliver, built } = await loadedStage({
      gl,
      box: { left: 10, top: 20, width: 200, height: 300 },
      currentWindow: async () => appWindow,
    });
    expect(canvas.parentElement).toBe(win.document.getElementById('stage'));
    expect(stage.getCanvas()).toBe(canvas);
    expect(canvas.getContext).toHaveBeenCalledWith('webgl2', {
      alpha: true,
      premultipliedAlpha: true,
      antialias: false,
      preserveDrawingBuffer: false,
      depth: false,
    });
    expect(canvas.style.touchAction).toBe('none');
    // The first placement settles over a few frames.
    for (let ts = 100; ts <= 500; ts += 100) {
      frames.run(ts);
      await settle();
    }
    // The window's place and scale are read once it is connected, and again on each move that
    // is not a drag and on each scale change.
    const connected = appWindow.outerPosition.mock.calls.length;
    expect(connected).toBeGreaterThan(0);
    const reads = () => appWindow.outerPosition.mock.calls.length - connected;
    moved({ x: 1, y: 2 });
    await settle();
    expect(reads()).toBe(1);
    factor = 1.5;
    scaled({ scaleFactor: 1.5, size: { width: 3, height: 4 } });
    await settle();
    expect(reads()).toBe(2);
    // Her eyes follow the desktop cursor in the new scale: the canvas centre, in physical pixels.
    deliver('global-mouse', { x: 1000 + 1.5 * 110, y: 2000 + 1.5 * 170 });
    frames.run(1000);
    expect(built.idle.updateLookTarget).toHaveBeenLastCalledWith(0.5, 0.5);

    // A move while she is dragged is her own: nothing is read back.
    const fire = (type, init) => canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: 100, clientY: 100, ...init }));
    const MOUSE = { pointerId: 1, pointerType: 'mouse', isPrimary: true };
    fire('pointerdown', { ...MOUSE, button: 0, buttons: 1, screenX: 10, screenY: 10 });
    fire('pointermove', { ...MOUSE, buttons: 1, screenX: 20, screenY: 10 });
    fire('pointermove', { ...MOUSE, buttons: 1, screenX: 30, screenY: 10 });
    expect(built.idle.isDragging).toBe(true);
    await settle();
    const dragging = reads();
    moved({ x: 1, y: 2 });
    await settle();
    expect(reads()).toBe(dragging);
    fire('pointercancel', { ...MOUSE });
    await settle();

    // Its context lost, the stage keeps the page and waits for the context to come back.
    const lost = new Event('webglcontextlost', { cancelable: true });
    canvas.dispatchEvent(lost);
    expect(lost.defaultPrevented).toBe(true);
    built.model.draw.mockClear();
    frames.run(2000);
    expect(built.model.draw).not.toHaveBeenCalled();

    // The click-through grid goes to the native side.
    expect(invoke).toHaveBeenCalledWith('update_hit_mask', expect.objectContaining({ cols: expect.any(Number) }));
  });

  it('answers false without WebGL2', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const { stage, win, log } = makeStage();
    win.document.body.innerHTML = '<div id="stage"></div>';
    expect(stage.initialize()).toBe(false);
    expect(log.error).toHaveBeenCalledWith('[pet] WebGL2 not available');
  });
});

function loadingStage({ storage = memoryStorage(), listen, monitor = null } = {}) {
  const { built, components } = characterParts();
  const bytes = new ArrayBuffer(8);
  const fetch = vi.fn(async () => ({ ok: true, status: 200, arrayBuffer: async () => bytes }));
  const appWindow = {
    currentMonitor: async () => monitor,
    primaryMonitor: async () => null,
    setAlwaysOnTop: vi.fn(async () => null),
  };
  const gl = fakeGl();
  const made = makeStage({ window: stageWindow({ gl }), storage, components, fetch, currentWindow: async () => appWindow, ...(listen ? { listen } : {}) });
  made.stage.initialize();
  return { ...made, gl, appWindow, built, fetch, bytes };
}

describe('loading the model', () => {
  it('wires the behaviour parts around the model and starts the loop', async () => {
    const { stage, gl, appWindow, built, fetch, bytes, frames, win, log, emitTo } = loadingStage();
    await stage.loadModel('/live2d/nuvel/16.model3.json');
    expect(fetch).toHaveBeenCalledWith('/live2d/nuvel/16.model3.json');
    expect(built.model.loaded).toMatchObject({ bytes, size: 8, dir: '/live2d/nuvel/', options: { gl, shaderPath: '/shaders/' } });
    expect(stage.dialogue.loadAll).toHaveBeenCalledTimes(1);
    // The manager's hooks go through the stage's speech gate.
    const [options] = built.manager.args;
    expect(options.hitAreas).toBeInstanceOf(FakeHitAreas);
    expect(options.hitAreas.load).toHaveBeenCalledTimes(1);
    expect(options).toMatchObject({ dialogue: stage.dialogue });
    expect(options.getTarget()).toBe(built.model);
    options.playCharacterAction('doubt');
    expect(built.model.playAction).toHaveBeenCalledWith('doubt');
    built.manager.playClickDialogue('face');
    expect(stage.dialogue.resolveSceneTag).toHaveBeenCalledWith('interaction', 'face');
    expect(built.bubble.play).toHaveBeenCalledTimes(1);
    built.bubble.isActive = true;
    expect(built.manager.isDialogueActive()).toBe(true);
    expect(options.pettingHost.isDialogueActive()).toBe(true);

    // Idle behaviour, moods and the facade.
    expect(built.idle.setActionMeta).toHaveBeenCalledWith(built.model.actionManifest);
    expect(built.idle.start).toHaveBeenCalledTimes(1);
    built.idle.onRandomSpeech();
    expect(built.coordinator.canSpeak).toHaveBeenLastCalledWith('ambient');
    expect(built.moods.model).toBe(built.model);
    built.moods.listeners[0]({ name: 'happy', elapsedSeconds: 0 }, 'neutral');
    expect(built.idle.setMood).toHaveBeenCalledWith('happy');
    await settle();
    expect(emitTo).toHaveBeenCalledWith('settings', 'pet-mood', { mood: 'happy' });
    expect(built.petAI.deps.getMoodEngine()).toBe(built.moods);
    expect(built.petAI.deps.playAction('wave')).toBe(true);
    expect(built.idle.notifyManualAction).toHaveBeenCalledTimes(1);
    built.model.playAction.mockReturnValue(false);
    expect(built.petAI.deps.playAction('wave')).toBe(false);
    expect(built.idle.notifyManualAction).toHaveBeenCalledTimes(1);
    expect(win.petAI).toBe(built.petAI);
    expect(win.__mood).toBe(built.moods);

    expect(win.document.querySelector('button.chat-launcher')).not.toBe(null);
    expect(frames.queue).toHaveLength(1);
    expect(log.log).toHaveBeenCalledWith('[pet] model + logic layer ready');
    // The first placement applies the record to the window.
    expect(appWindow.setAlwaysOnTop).toHaveBeenCalledWith(stage.settings.alwaysOnTop);
  });

  it.each([
    [770, 1, '16.1024/texture_00.mips'],
    [550, 2, '16.1024/texture_00.mips'],
    [770, 2, 'nuvel.2048/texture_00.mips'],
    [2100, 1, 'nuvel.2048/texture_00.mips'],
    [undefined, 1, 'nuvel.2048/texture_00.mips'],
  ])('on a screen %s CSS px high at %s device px per CSS px loads the texture %s', async (availHeight, dpr, chosen) => {
    const { stage, built, win } = loadingStage();
    win.devicePixelRatio = dpr;
    win.screen = availHeight === undefined ? undefined : { availHeight };
    await stage.loadModel('/live2d/nuvel/16.model3.json');
    expect(built.model.loaded.options.textureFile('nuvel.2048/texture_00.png')).toBe(chosen);
    expect(built.model.loaded.options.textureFile('other/texture_01.png')).toBe('other/texture_01.png');
  });

  it('fails with the status of a missing model file', async () => {
    const { stage, fetch } = loadingStage();
    fetch.mockResolvedValue({ ok: false, status: 404 });
    await expect(stage.loadModel('/live2d/nuvel/16.model3.json')).rejects.toThrow('failed to load /live2d/nuvel/16.model3.json: HTTP 404');
  });

  it('gives a first run the scale at 40 percent of the monitor’s range', async () => {
    const monitor = { scaleFactor: 1, workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } } };
    const { stage, storage } = loadingStage({ monitor });
    await stage.loadModel('/m/a.model3.json');
    const minS = 56 / 548;
    const maxS = 1040 / 796.5;
    expect(stage.settings.scale).toBeCloseTo(minS + (maxS - minS) / 3, 9);
    expect(stage.settings.scale).toBeCloseTo(0.5034, 4);
    expect(JSON.parse(storage.getItem(PET_PREFS_KEY)).scale).toBe(stage.settings.scale);
  });

  it('keeps the stored scale when preferences exist', async () => {
    const monitor = { scaleFactor: 1, workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } } };
    const storage = memoryStorage({ [PET_PREFS_KEY]: JSON.stringify({ ...DEFAULT_PET_PREFS, scale: 0.8 }) });
    const { stage } = loadingStage({ storage, monitor });
    await stage.loadModel('/m/a.model3.json');
    expect(stage.settings.scale).toBe(0.8);
  });

  it('replays the tray actions that arrived while loading, once it is ready', async () => {
    const { stage, built } = loadingStage();
    const loading = stage.loadModel('/m/a.model3.json');
    stage.onShellAction({ action: 'play-action', name: 'wave' });
    await loading;
    expect(built.petAI.play.mock.calls).toEqual([['wave']]);
    stage.onShellAction({ action: 'play-action', name: 'nod' });
    expect(built.petAI.play.mock.calls).toEqual([['wave'], ['nod']]);
  });

  it('shows the sync notice when an event cannot be registered, runs on, and a retry removes it', async () => {
    let down = true;
    const listen = vi.fn(async (event) => {
      if (event === 'tray-action' && down) throw 'native bridge unavailable';
      return () => {};
    });
    const { stage, win, log, frames } = loadingStage({ listen });
    await stage.loadModel('/m/a.model3.json');
    const notice = win.document.getElementById('pet-shell-sync-error');
    expect(notice.querySelector('p').textContent).toBe('设置/托盘同步暂不可用，桌宠本地互动仍可使用。 原因：tray-action: native bridge unavailable');
    expect(log.warn).toHaveBeenCalledWith('[pet] shell event registration failed', expect.any(Error));
    expect(frames.queue).toHaveLength(1);
    down = false;
    notice.querySelector('button').click();
    await settle();
    expect(win.document.getElementById('pet-shell-sync-error')).toBe(null);
    expect(listen.mock.calls.filter(([event]) => event === 'tray-action')).toHaveLength(2);
  });
});

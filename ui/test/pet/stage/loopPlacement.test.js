// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { PetPlacement } from '../../../src/pet/stage/PetPlacement.js';
import { PetRenderer } from '../../../src/pet/stage/PetRenderer.js';
import { FakeBubble, FakeModel, fakeWindow } from './stageFakes.js';

// The placement over a canvas at `canvas` of a 400 x 600 window; `scene` holds what its
// collaborators answer.
function placementStage({ canvas: box = { left: 20, top: 100, width: 200, height: 300 }, fit = { width: 300, height: 40 } } = {}) {
  const fitBubble = vi.fn(() => fit);
  const bubbleFontSize = vi.fn(() => 20);
  const win = fakeWindow();
  const doc = win.document;
  const canvas = doc.createElement('canvas');
  canvas.width = box.width;
  canvas.height = box.height;
  canvas.getBoundingClientRect = () => ({ ...box, right: box.left + box.width, bottom: box.top + box.height, x: box.left, y: box.top });
  const bubble = new FakeBubble();
  bubble.isActive = true;
  bubble.el = doc.createElement('div');
  bubble.el.textContent = '今天也要好好休息';
  const scene = { model: new FakeModel(), bubble, launcher: null, shown: null };
  const surface = { canvas, liveGl: null };
  const character = {
    get readyModel() {
      return scene.model.isReady() ? scene.model : null;
    },
    get bubble() {
      return scene.bubble;
    },
  };
  const renderer = new PetRenderer({ window: win, surface, character, layout: { shownScale: null } });
  const placement = new PetPlacement({
    window: win,
    surface,
    character,
    renderer,
    chat: {
      get element() {
        return scene.launcher;
      },
    },
    shownStageRect: () => scene.shown,
    bubbleFontSize,
    fitBubble,
  });
  return { placement, scene, doc, fitBubble, bubbleFontSize, el: bubble.el };
}

describe('bubble placement', () => {
  it('keeps a bubble wider than the room left of the head 4 px inside the window, its tail on the stage centre', () => {
    const { placement, el } = placementStage();
    placement.placeBubble();
    // Stage coordinates: the canvas starts 20 px from the window's left edge.
    expect(el.style.left).toBe('-16px');
    expect(el.style.getPropertyValue('--tail-x')).toBe('116px');
    expect(el.style.right).toBe('auto');
    expect(el.style.margin).toBe('0px');
    // Head top 150 - 0.5 x 300 / 1.3 = 34.6 px; the bubble ends 0.3 fonts above it.
    expect(el.style.top).toBe(`${Math.round(150 - 150 / 1.3 - 40 - 6)}px`);
  });

  it('centres a narrow bubble on the stage and never lets it leave the top of the window', () => {
    const { placement, el } = placementStage({ canvas: { left: 200, top: 0, width: 200, height: 300 }, fit: { width: 80, height: 200 } });
    placement.placeBubble();
    expect(el.style.left).toBe('60px');
    expect(el.style.getPropertyValue('--tail-x')).toBe('40px');
    expect(el.style.top).toBe('4px');
  });

  it('fits the bubble again only when its text, font or viewport changes', () => {
    const { placement, el, fitBubble, bubbleFontSize } = placementStage();
    placement.placeBubble();
    placement.placeBubble();
    expect(fitBubble).toHaveBeenCalledTimes(1);
    expect(fitBubble).toHaveBeenCalledWith(el, { viewportWidth: 400, viewportHeight: 600, baseFont: 20 });
    el.textContent = '换一句';
    placement.placeBubble();
    bubbleFontSize.mockReturnValue(22);
    placement.placeBubble();
    expect(fitBubble).toHaveBeenCalledTimes(3);
  });

  it('sizes the text for the character as shown: its height relative to scale 1', () => {
    const { placement, bubbleFontSize } = placementStage();
    placement.placeBubble();
    expect(bubbleFontSize.mock.calls[0][0]).toBeCloseTo(300 / 796.5, 9);
  });

  it('does nothing while the bubble is not showing or without the model', () => {
    const { placement, scene, el, fitBubble } = placementStage();
    scene.bubble.isActive = false;
    placement.placeBubble();
    scene.bubble.isActive = true;
    scene.model.ready = false;
    placement.placeBubble();
    expect(fitBubble).not.toHaveBeenCalled();
    expect(el.style.left).toBe('');
  });
});

describe('launcher placement', () => {
  function launcherStage(canvas) {
    const made = placementStage({ canvas });
    const launcher = made.doc.createElement('button');
    made.scene.launcher = launcher;
    return { ...made, launcher };
  }

  it('stands 6 px above the feet, centred on the stage', () => {
    const { placement, launcher } = launcherStage({ left: 20, top: 100, width: 200, height: 300 });
    placement.placeLauncher();
    // Feet at 100 + 150 + 0.5 x 300 / 1.3 px from the top of a 600 px window.
    expect(launcher.style.bottom).toBe(`${Math.round(600 - (250 + 150 / 1.3) + 6)}px`);
    expect(launcher.style.left).toBe('120px');
    expect(launcher.style.getPropertyValue('--launcher-k')).toBe('0.7');
    expect(launcher.classList.contains('compact')).toBe(false);
  });

  it.each([
    [1593, 1.6, false],
    [796.5, 1, false],
    [300, 0.7, false],
  ])('scales with a stage %s px high: %s', (height, k, compact) => {
    const { placement, launcher } = launcherStage({ left: 0, top: 0, width: height * 0.69, height });
    placement.placeLauncher();
    expect(launcher.style.getPropertyValue('--launcher-k')).toBe(String(k));
    expect(launcher.classList.contains('compact')).toBe(compact);
  });

  it('turns compact on a narrow stage, keeps at least 4 px from the bottom, and writes only changes', () => {
    const { placement, launcher } = launcherStage({ left: 0, top: 500, width: 60, height: 300 });
    placement.placeLauncher();
    expect(launcher.classList.contains('compact')).toBe(true);
    expect(launcher.style.bottom).toBe('4px');
    launcher.style.bottom = '9px';
    placement.placeLauncher();
    expect(launcher.style.bottom).toBe('9px');
  });

  it('follows the shown stage rectangle once the window has its full size', () => {
    const { placement, scene, launcher } = launcherStage({ left: 0, top: 0, width: 400, height: 600 });
    scene.shown = { left: 100, top: 200, width: 150, height: 300 };
    placement.placeLauncher();
    expect(launcher.style.left).toBe('175px');
  });

  it('is left alone while hidden', () => {
    const { placement, launcher } = launcherStage({ left: 0, top: 0, width: 200, height: 300 });
    launcher.hidden = true;
    placement.placeLauncher();
    expect(launcher.style.left).toBe('');
  });
});

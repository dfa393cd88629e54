// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { FakeBubble, FakeModel, makeStage, placeCanvas } from './stageFakes.js';

function placementStage({ canvas = { left: 20, top: 100, width: 200, height: 300 }, fit = { width: 300, height: 40 } } = {}) {
  const fitBubble = vi.fn(() => fit);
  const bubbleFontSize = vi.fn(() => 20);
  const made = makeStage({ components: { fitBubble, bubbleFontSize } });
  const { stage } = made;
  stage._model = new FakeModel();
  placeCanvas(stage, canvas);
  stage._bubble = new FakeBubble();
  stage._bubble.isActive = true;
  stage._bubble.el = stage._doc.createElement('div');
  stage._bubble.el.textContent = '今天也要好好休息';
  return { ...made, fitBubble, bubbleFontSize, el: stage._bubble.el };
}

describe('bubble placement', () => {
  it('keeps a bubble wider than the room left of the head 4 px inside the window, its tail on the stage centre', () => {
    const { stage, el } = placementStage();
    stage._positionBubble();
    // Stage coordinates: the canvas starts 20 px from the window's left edge.
    expect(el.style.left).toBe('-16px');
    expect(el.style.getPropertyValue('--tail-x')).toBe('116px');
    expect(el.style.right).toBe('auto');
    expect(el.style.margin).toBe('0px');
    // Head top 150 - 0.5 x 300 / 1.3 = 34.6 px; the bubble ends 0.3 fonts above it.
    expect(el.style.top).toBe(`${Math.round(150 - 150 / 1.3 - 40 - 6)}px`);
  });

  it('centres a narrow bubble on the stage and never lets it leave the top of the window', () => {
    const { stage, el } = placementStage({ canvas: { left: 200, top: 0, width: 200, height: 300 }, fit: { width: 80, height: 200 } });
    stage._positionBubble();
    expect(el.style.left).toBe('60px');
    expect(el.style.getPropertyValue('--tail-x')).toBe('40px');
    expect(el.style.top).toBe('4px');
  });

  it('fits the bubble again only when its text, font or viewport changes', () => {
    const { stage, el, fitBubble, bubbleFontSize } = placementStage();
    stage._positionBubble();
    stage._positionBubble();
    expect(fitBubble).toHaveBeenCalledTimes(1);
    expect(fitBubble).toHaveBeenCalledWith(el, { viewportWidth: 400, viewportHeight: 600, baseFont: 20 });
    el.textContent = '换一句';
    stage._positionBubble();
    bubbleFontSize.mockReturnValue(22);
    stage._positionBubble();
    expect(fitBubble).toHaveBeenCalledTimes(3);
  });

  it('sizes the text for the character as shown: its height relative to scale 1', () => {
    const { stage, bubbleFontSize } = placementStage();
    stage._positionBubble();
    expect(bubbleFontSize.mock.calls[0][0]).toBeCloseTo(300 / 796.5, 9);
  });

  it('does nothing while the bubble is not showing or without the model', () => {
    const { stage, el, fitBubble } = placementStage();
    stage._bubble.isActive = false;
    stage._positionBubble();
    stage._bubble.isActive = true;
    stage._model.ready = false;
    stage._positionBubble();
    expect(fitBubble).not.toHaveBeenCalled();
    expect(el.style.left).toBe('');
  });
});

describe('launcher placement', () => {
  function launcherStage(canvas) {
    const made = placementStage({ canvas });
    const launcher = made.stage._doc.createElement('button');
    vi.spyOn(made.stage._chat, 'element', 'get').mockReturnValue(launcher);
    return { ...made, launcher };
  }

  it('stands 6 px above the feet, centred on the stage', () => {
    const { stage, launcher } = launcherStage({ left: 20, top: 100, width: 200, height: 300 });
    stage._positionChatLauncher();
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
    const { stage, launcher } = launcherStage({ left: 0, top: 0, width: height * 0.69, height });
    stage._positionChatLauncher();
    expect(launcher.style.getPropertyValue('--launcher-k')).toBe(String(k));
    expect(launcher.classList.contains('compact')).toBe(compact);
  });

  it('turns compact on a narrow stage, keeps at least 4 px from the bottom, and writes only changes', () => {
    const { stage, launcher } = launcherStage({ left: 0, top: 500, width: 60, height: 300 });
    stage._positionChatLauncher();
    expect(launcher.classList.contains('compact')).toBe(true);
    expect(launcher.style.bottom).toBe('4px');
    launcher.style.bottom = '9px';
    stage._positionChatLauncher();
    expect(launcher.style.bottom).toBe('9px');
  });

  it('follows the shown stage rectangle once the window has its full size', () => {
    const { stage, launcher } = launcherStage({ left: 0, top: 0, width: 400, height: 600 });
    stage._deskCapacityReady = true;
    stage._shownStageRect = () => ({ left: 100, top: 200, width: 150, height: 300 });
    stage._positionChatLauncher();
    expect(launcher.style.left).toBe('175px');
  });

  it('is left alone while hidden', () => {
    const { stage, launcher } = launcherStage({ left: 0, top: 0, width: 200, height: 300 });
    launcher.hidden = true;
    stage._positionChatLauncher();
    expect(launcher.style.left).toBe('');
  });
});

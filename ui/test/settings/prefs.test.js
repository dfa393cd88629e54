// @vitest-environment jsdom
import { beforeEach, describe, expect, test } from 'vitest';
import { DEFAULT_PET_PREFS, PET_PREFS_KEY, scaleLimits } from '../../src/platform/petPrefs.js';
import { loadPageEvents } from '../../src/settings/settingsPage.js';
import { settle } from '../support/settle.js';
import { memoryStorage } from '../support/storage.js';
import { buildPage, buttonOf, cardOf, storedJson, switchOf, toggle } from './fakes.js';

const STORED = { ...DEFAULT_PET_PREFS, posX: 120, posY: 340, scale: 0.5 };
const withPrefs = (prefs = STORED) => memoryStorage({ [PET_PREFS_KEY]: JSON.stringify(prefs) });

// After an edit: what was stored and what the pet was sent must both be the whole record.
function expectWholeRecord({ storage, events }, patch) {
  const expected = { ...STORED, ...patch };
  expect(storedJson(storage, PET_PREFS_KEY)).toEqual(expected);
  expect(events.take()).toEqual([{ target: 'pet', event: 'settings-changed', payload: expected }]);
}

const interval = () => cardOf('行为').querySelector('input.num');
const stepper = (label) => cardOf('行为').querySelector(`button[aria-label="${label}"]`);
const slider = () => cardOf('显示').querySelector('input[type="range"]');
const scaleLabel = () => cardOf('显示').querySelector('.val').textContent;

function typeMinutes(text) {
  interval().value = text;
  interval().dispatchEvent(new Event('change'));
}

beforeEach(() => {
  localStorage.clear();
});

describe('every preference control writes the whole record and tells the pet', () => {
  test.each([
    ['自动随机动作', { autoActions: false }],
    ['随机台词', { randomSpeech: true }],
    ['镜像显示', { mirror: true }],
    ['省电模式', { batterySaver: true }],
    ['显示生成配图', { showGeneratedImages: false }],
    ['置顶显示', { alwaysOnTop: false }],
    ['屏幕贴边', { snapEdges: false }],
  ])('switch %s', (label, patch) => {
    const page = buildPage({ storage: withPrefs() });
    toggle(switchOf(label));
    expectWholeRecord(page, patch);
  });

  test('the interval and the scale buttons', () => {
    const page = buildPage({ storage: withPrefs() });
    stepper('增加间隔').click();
    expectWholeRecord(page, { randomSpeechMinutes: 6 });
    buttonOf(cardOf('显示'), '+').click();
    const { payload } = page.events.sent[0];
    expectWholeRecord(page, { randomSpeechMinutes: 6, scale: payload.scale });
    expect(payload.scale).toBeCloseTo(0.54, 10);
  });

  test('battery saver shows checked only for exactly true', () => {
    buildPage({ storage: withPrefs({ ...STORED, batterySaver: 'yes' }) });
    expect(switchOf('省电模式').checked).toBe(false);
  });
});

describe('speech interval', () => {
  test.each([
    ['0', 5, false],
    ['', 5, false],
    ['500', 120, true],
    ['-3', 1, true],
    ['7.6', 8, true],
    ['5', 5, false],
  ])('typing %j leaves %i (sent: %s)', (text, minutes, sent) => {
    const { events } = buildPage({ storage: withPrefs() });
    typeMinutes(text);
    expect(interval().value).toBe(String(minutes));
    expect(events.take().map((e) => e.payload.randomSpeechMinutes)).toEqual(sent ? [minutes] : []);
  });

  test('"−" is disabled at 1 and "+" at 120, also at build time', () => {
    buildPage({ storage: withPrefs({ ...STORED, randomSpeechMinutes: 1 }) });
    expect([stepper('减少间隔').disabled, stepper('增加间隔').disabled]).toEqual([true, false]);
    typeMinutes('120');
    expect([stepper('减少间隔').disabled, stepper('增加间隔').disabled]).toEqual([false, true]);
  });

  test('with random speech off the row is dimmed and its controls leave the tab order', () => {
    buildPage({ storage: withPrefs() });
    const row = interval().closest('.row');
    const tabIndexes = () => [stepper('减少间隔'), interval(), stepper('增加间隔')].map((c) => c.tabIndex);
    expect([row.classList.contains('inactive'), tabIndexes()]).toEqual([true, [-1, -1, -1]]);
    toggle(switchOf('随机台词'));
    expect([row.classList.contains('inactive'), tabIndexes()]).toEqual([false, [0, 0, 0]]);
  });
});

describe('scale', () => {
  test('before the monitor answers the slider works over 0.15 .. 2', async () => {
    const page = buildPage({ storage: withPrefs({ ...STORED, scale: 0.15 }), monitor: () => new Promise(() => {}) });
    expect(scaleLabel()).toBe('10%');
    buttonOf(cardOf('显示'), '−').click();
    expect(page.events.take()[0].payload.scale).toBe(0.15);
    slider().value = '100';
    slider().dispatchEvent(new Event('input'));
    expect([page.events.take()[0].payload.scale, scaleLabel(), slider().style.getPropertyValue('--fill')]).toEqual([2, '100%', '100%']);
  });

  test("the monitor's work area sets the limits and refreshes the controls", async () => {
    const monitor = { scaleFactor: 2, workArea: { position: { x: 0, y: 0 }, size: { width: 3840, height: 2000 } } };
    const { minS, maxS } = scaleLimits(1920, 1000);
    const page = buildPage({ storage: withPrefs({ ...STORED, scale: maxS }), monitor });
    await settle();
    expect(scaleLabel()).toBe('100%');
    buttonOf(cardOf('显示'), '+').click();
    expect(page.events.take()[0].payload.scale).toBe(maxS);
    slider().value = '10';
    slider().dispatchEvent(new Event('input'));
    expect([page.events.take()[0].payload.scale, scaleLabel(), slider().style.getPropertyValue('--fill')]).toEqual([minS, '10%', '0%']);
  });

  test('an unknown monitor or a failed query keeps the default limits', async () => {
    for (const monitor of [null, async () => Promise.reject(new Error('gone'))]) {
      buildPage({ storage: withPrefs({ ...STORED, scale: 2 }), monitor });
      await settle();
      expect(scaleLabel()).toBe('100%');
    }
  });
});

describe('"settings-changed" from the pet', () => {
  test('re-reads the stored record, not the payload, and moves the controls', () => {
    const page = buildPage({ storage: withPrefs() });
    page.storage.setItem(PET_PREFS_KEY, JSON.stringify({ ...STORED, scale: 2, alwaysOnTop: false, randomSpeechMinutes: 30 }));
    page.events.deliver('settings-changed', { ...STORED, scale: 0.15, alwaysOnTop: true });
    expect([scaleLabel(), switchOf('置顶显示').checked, interval().value]).toEqual(['100%', false, '30']);
    expect(page.events.take()).toEqual([]);
    // Later edits start from the re-read record.
    toggle(switchOf('镜像显示'));
    expect(storedJson(page.storage, PET_PREFS_KEY)).toMatchObject({ scale: 2, alwaysOnTop: false, mirror: true });
  });
});

describe("the pet's record written from another web process", () => {
  test('its storage event moves the controls, even after its "settings-changed" read the old record', () => {
    const page = buildPage({ storage: withPrefs() });
    page.events.deliver('settings-changed', { ...STORED, scale: 2 });
    const before = scaleLabel();
    page.storage.setItem(PET_PREFS_KEY, JSON.stringify({ ...STORED, scale: 2, alwaysOnTop: false }));
    page.win.dispatchEvent(Object.assign(new Event('storage'), { key: 'another key' }));
    expect(scaleLabel()).toBe(before);
    page.win.dispatchEvent(Object.assign(new Event('storage'), { key: PET_PREFS_KEY }));
    expect([scaleLabel(), switchOf('置顶显示').checked]).toEqual(['100%', false]);
    expect(page.events.take()).toEqual([]);
  });
});

describe('without the event facility', () => {
  test('sends and listens do nothing and never throw', async () => {
    const events = await loadPageEvents(() => Promise.reject(new Error('no bridge')), { warn() {} });
    expect(() => {
      events.emitTo('pet', 'settings-changed', {});
      events.listen('pet-mood', () => {});
    }).not.toThrow();
  });

  test('a facility whose calls reject is silenced too', async () => {
    const facility = { emitTo: () => Promise.reject(new Error('x')), listenOwn: () => Promise.reject(new Error('y')) };
    const events = await loadPageEvents(async () => facility, { warn() {} });
    events.emitTo('pet', 'tray-action', {});
    events.listen('pet-mood', () => {});
    await settle();
  });
});

// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import { settle } from '../support/settle.js';
import { buildPage, buttonOf, cardOf, switchOf, toggle } from './fakes.js';

const trayActions = (events) => events.take().map(({ target, event, payload }) => ({ target, event, payload }));
const buttons = (card, selector = '.grid button') => [...card.querySelectorAll(selector)];

describe('buttons send TrayAction events to the pet', () => {
  test('motions follow the idle motion list, with their labels', () => {
    const { events } = buildPage();
    const grid = buttons(cardOf('互动'));
    expect(grid.map((b) => b.textContent)).toEqual(['点头', '摇摆', '摇头', '伸展', '挥手', '疑惑', '生气', '哈欠', '开心雀跃', '撒娇']);
    grid[8].click();
    buttonOf(cardOf('互动'), '随机说一句').click();
    expect(trayActions(events)).toEqual([
      { target: 'pet', event: 'tray-action', payload: { action: 'play-action', name: 'cheerful_bounce' } },
      { target: 'pet', event: 'tray-action', payload: { action: 'random-speech' } },
    ]);
  });

  test('expressions are held 8 s; the reset clears them', () => {
    const { events } = buildPage();
    const card = cardOf('表情与情绪');
    const [expressions] = card.querySelectorAll('.grid');
    expect([...expressions.children].map((b) => b.textContent)).toEqual([
      '开心',
      '生气',
      '难过',
      '惊讶',
      '害羞',
      '困倦',
      '得意',
      '无语',
      '担忧',
      '认真',
      '受击',
    ]);
    expressions.children[10].click();
    buttonOf(card, '恢复默认表情').click();
    expect(trayActions(events).map((e) => e.payload)).toEqual([{ action: 'express', name: 'hit', duration: 8 }, { action: 'clear-expression' }]);
  });

  test('a mood click marks it at once and sends set-mood without a duration; "pet-mood" moves the mark', () => {
    const { events } = buildPage();
    const moods = [...cardOf('表情与情绪').querySelectorAll('.grid')[1].children];
    const marked = () => moods.filter((b) => b.classList.contains('active')).map((b) => b.textContent);
    expect(moods.map((b) => b.textContent)).toEqual(['平静', '开心', '愉快', '生气', '难过', '害羞', '困倦', '得意', '好奇', '无语']);
    expect(marked()).toEqual(['平静']);
    moods[8].click();
    expect(marked()).toEqual(['好奇']);
    expect(trayActions(events).map((e) => e.payload)).toEqual([{ action: 'set-mood', name: 'curious' }]);
    events.deliver('pet-mood', { mood: 'sleepy' });
    expect(marked()).toEqual(['困倦']);
    events.deliver('pet-mood', { mood: 7 });
    events.deliver('pet-mood', null);
    expect(marked()).toEqual(['困倦']);
  });

  test('the marked mood outlives the document: the page loaded again marks it before the pet tells of a change', () => {
    const { events, sessionStorage } = buildPage();
    events.deliver('pet-mood', { mood: 'sleepy' });
    buildPage({ sessionStorage });
    const moods = [...cardOf('表情与情绪').querySelectorAll('.grid')[1].children];
    expect(moods.filter((b) => b.classList.contains('active')).map((b) => b.textContent)).toEqual(['困倦']);
  });

  test('a button flashes for 700 ms; a second press restarts the flash', () => {
    const { timers } = buildPage();
    const nod = buttons(cardOf('互动'))[0];
    nod.click();
    nod.click();
    expect([nod.classList.contains('sent'), [...timers.active.values()].map((t) => t.ms)]).toEqual([true, [700]]);
    timers.fire(700);
    expect(nod.classList.contains('sent')).toBe(false);
  });

  test('the position reset is sent without a flash', () => {
    const { events, timers } = buildPage();
    const reset = buttonOf(cardOf('窗口'), '位置重置（移回主屏幕中央）');
    reset.click();
    expect([trayActions(events).map((e) => e.payload), reset.classList.contains('sent'), timers.active.size]).toEqual([
      [{ action: 'reset-position' }],
      false,
      0,
    ]);
  });
});

describe('auto-start switch', () => {
  test('stays unchecked until the state is known, and is checked only when it is true', async () => {
    let answer;
    buildPage({ autoStart: new Promise((resolve) => (answer = resolve)) });
    expect(switchOf('开机自启').checked).toBe(false);
    answer(true);
    await settle();
    expect(switchOf('开机自启').checked).toBe(true);
    for (const autoStart of [() => Promise.resolve(false), () => Promise.resolve('true'), () => Promise.reject(new Error('reg failed'))]) {
      buildPage({ autoStart: autoStart() });
      await settle();
      expect(switchOf('开机自启').checked).toBe(false);
    }
  });

  test('a late answer still sets the switch after the user flipped it', async () => {
    let answer;
    const page = buildPage({ autoStart: new Promise((resolve) => (answer = resolve)) });
    toggle(switchOf('开机自启'));
    expect(page.platform.setAutoStart).toHaveBeenCalledWith(true);
    answer(false);
    await settle();
    expect(switchOf('开机自启').checked).toBe(false);
  });

  test('a failed write keeps the choice and is not a preference', async () => {
    const setAutoStart = vi.fn(() => Promise.reject(new Error('denied')));
    const page = buildPage({ setAutoStart });
    await settle();
    toggle(switchOf('开机自启'));
    await settle();
    expect([switchOf('开机自启').checked, page.events.take()]).toEqual([true, []]);
  });
});

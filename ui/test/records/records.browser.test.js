// The built records page in headless Chromium at the records window's size,
// against the local agent server: its style sheet as it really lays out.
import { expect, it } from 'vitest';
import { DEFAULT_CHARACTER_ID } from '../../src/misskey/character.js';
import { MISSKEY_ORIGIN, TOKEN_KEY, USER_KEY, sessionRecordKey } from '../../src/misskey/origin.js';
import { TEST_TOKEN, sharedAgentServer, until } from '../agent-server/harness.js';
import { useBuiltSite } from '../browser/browser.js';
import { USER, serverClient } from './harness.js';

const site = useBuiltSite();
const agent = sharedAgentServer({ stylesUsable: true });

/**
 * Sends what the page asks of the configured server to the test's agent
 * server; the emoji list waits in `held` until the test lets it go.
 */
async function routeToAgent(page, held) {
  await page.route(`${MISSKEY_ORIGIN}/**`, async (route) => {
    const request = route.request();
    const cors = { 'access-control-allow-origin': '*', 'access-control-allow-headers': 'content-type' };
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
    if (request.url().endsWith('/api/emojis')) await new Promise((resolve) => held.push(resolve));
    const answer = await fetch(request.url().replace(MISSKEY_ORIGIN, agent.server.url), {
      method: request.method(),
      headers: { 'content-type': 'application/json' },
      body: request.postData() ?? undefined,
    });
    const body = Buffer.from(await answer.arrayBuffer());
    return route.fulfill({ status: answer.status, headers: { ...cors, 'content-type': answer.headers.get('content-type') ?? 'text/plain' }, body });
  });
}

/** Polls from here: the page's own frames and timers stand still under its paused clock. */
async function pageUntil(page, fn, arg, what) {
  const started = performance.now();
  while (!(await page.evaluate(fn, arg))) {
    if (performance.now() - started > 20000) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

it('opens at the bottom of the latest records, bubbles on their sides, the to-bottom button on scrolling up', async () => {
  const client = serverClient(agent.server);
  const session = await client.createSession();
  for (let i = 0; i < 8; i += 1) {
    await client.postRaw('/agents/messages/send', { sessionId: session.id, text: `第${i}句`, clientRequestId: crypto.randomUUID() });
  }
  const storage = {
    [TOKEN_KEY]: 'stored 1',
    [USER_KEY]: JSON.stringify(USER),
    [sessionRecordKey(USER.id)]: JSON.stringify({ id: session.id, name: '下午茶', characterId: DEFAULT_CHARACTER_ID, characterName: 'Nuvel' }),
  };
  const heldEmojis = [];
  // The stored sign-in, and a native side that answers the token and nothing else.
  const { page, problems } = await site.open('/records.html', {
    viewport: { width: 760, height: 680 },
    bridge: { label: 'records', answers: { 'plugin:secrets:get': TEST_TOKEN }, storage },
    prepare: async (page) => {
      // The page's time moves only when the test moves it.
      await page.clock.install({ time: Date.parse('2026-03-10T01:00:00Z') });
      await page.clock.pauseAt(Date.parse('2026-03-10T01:00:01Z'));
      await routeToAgent(page, heldEmojis);
    },
  });
  try {
    expect(await page.locator('.record-message').count()).toBe(0);

    await page.evaluate(() => window.__NUVEL_BRIDGE__.emit('records-open', null));
    await pageUntil(page, () => document.querySelector('.records-meta')?.textContent === '最近 50 轮 · 16 条', null, 'the records');
    const scroll = () =>
      page.evaluate(() => {
        const list = document.querySelector('.records-list');
        return { fromBottom: Math.round(list.scrollHeight - list.clientHeight - list.scrollTop), height: list.scrollHeight };
      });
    await page.clock.runFor(20);
    const before = await scroll();
    expect(before.fromBottom).toBe(0);
    // The texts wait for the emoji list; when they come, the page follows them down.
    await until(() => heldEmojis.length > 0, 'the emoji request');
    expect(await page.locator('.message-text:empty').count()).toBe(16);
    heldEmojis.splice(0).forEach((release) => release());
    await pageUntil(page, () => !document.querySelector('.message-text:empty'), null, 'the texts');
    expect((await scroll()).height).toBeGreaterThan(before.height);
    await page.clock.runFor(20);
    expect((await scroll()).fromBottom).toBe(0);
    const layout = await page.evaluate(() => {
      const list = document.querySelector('.records-list').getBoundingClientRect();
      const side = (selector) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        return { leftGap: Math.round(box.left - list.left), rightGap: Math.round(list.right - box.right), width: box.width };
      };
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      return {
        user: side('.record-user'),
        assistant: side('.record-assistant'),
        replayOpacity: style('.record-replay').opacity,
        userTimeOpacity: style('.record-user > header').opacity,
        header: [style('.records-header').height, document.querySelector('.records-title').textContent],
        toBottomShown: document.querySelector('.records-tobottom').classList.contains('show'),
        logo: style('.records-logo').display,
      };
    });
    expect(layout.user.rightGap).toBeLessThan(40);
    expect(layout.user.leftGap).toBeGreaterThan(200);
    expect(layout.assistant.leftGap).toBeLessThan(40);
    expect(layout.assistant.width).toBeLessThanOrEqual(Math.min(0.78 * (760 - 44), 620) + 1);
    expect([layout.replayOpacity, layout.userTimeOpacity, layout.toBottomShown, layout.logo]).toEqual(['0', '0', false, 'none']);
    // Transitions run on real time, not the page's paused clock: the button's look settles hidden.
    await pageUntil(page, () => getComputedStyle(document.querySelector('.records-tobottom')).opacity === '0', null, 'the hidden to-bottom button');
    expect(layout.header).toEqual(['52px', '下午茶']);

    await page.locator('.record-assistant').last().hover();
    await pageUntil(page, () => getComputedStyle(document.querySelectorAll('.record-replay')[7]).opacity === '1', null, 'the replay button');
    await page.mouse.move(380, 300);
    await page.mouse.wheel(0, -600);
    await page.clock.runFor(20);
    await pageUntil(page, () => getComputedStyle(document.querySelector('.records-tobottom')).opacity === '1', null, 'the to-bottom button');
    await page.click('.records-tobottom');
    await page.clock.runFor(2000);
    await pageUntil(page, () => getComputedStyle(document.querySelector('.records-tobottom')).opacity === '0', null, 'the bottom');
    expect(problems).toEqual([]);
  } finally {
    await page.close();
  }
}, 120_000);

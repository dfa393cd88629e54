// The built settings page in headless Chromium with the local agent server's own hosted control
// page in the drawer, as an offline walk has it: it signs in, shows every panel, and its controls
// reach the drawer (a rename, a link, a message for the records, the deletion of the session).
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest';
import { CONTROL_REQUEST_KEY, MISSKEY_ORIGIN, USER_KEY, sessionRecordKey } from '../../src/misskey/origin.js';
import { CONTROL_PANELS } from '../../src/settings/controlProtocol.js';
import { TEST_TOKEN, startAgentServer } from '../agent-server/harness.js';
import { useBuiltSite } from '../browser/browser.js';

vi.setConfig({ testTimeout: 90000 });

const site = useBuiltSite();
const USER = { id: 'a1nuveltestuser1', username: 'nuvel_tester', name: '测试用户' };

let server;
beforeAll(async () => {
  server = await startAgentServer({ stylesUsable: true });
});
afterAll(() => server?.close());

async function sessionWithARound() {
  const api = (path, body) =>
    fetch(`${server.url}/api${path}`, { method: 'POST', body: JSON.stringify({ i: TEST_TOKEN, ...body }) }).then(async (r) => {
      const text = await r.text();
      return text ? JSON.parse(text) : null;
    });
  const session = await api('/agents/sessions/create', { characterId: 'a1nuvelpetchar01', dialogueStyleId: 'a1nuvelstyle0001', sessionKind: 'community' });
  await api('/agents/messages/send', { sessionId: session.id, text: '你好' });
  return session;
}

// The settings window signed in to the session, everything of the Misskey origin answered by the local server.
async function openDrawer(session) {
  const { page, problems } = await site.open('/settings.html', {
    consoleErrors: true,
    bridge: {
      label: 'settings',
      answers: { 'plugin:secrets:get': TEST_TOKEN },
      storage: {
        [USER_KEY]: JSON.stringify(USER),
        [sessionRecordKey(USER.id)]: JSON.stringify({ id: session.id, name: 'Nuvel', characterId: 'a1nuvelpetchar01', characterName: 'Nuvel' }),
      },
    },
    prepare: (page) =>
      page.route(`${MISSKEY_ORIGIN}/**`, async (route) => {
        const response = await route.fetch({ url: route.request().url().replace(MISSKEY_ORIGIN, server.url) });
        await route.fulfill({ response });
      }),
  });
  await page.waitForFunction(() => [...document.querySelectorAll('button.act.wide:not([disabled])')].some((b) => b.textContent === '配置当前会话'));
  await page.click('text=配置当前会话');
  await page.waitForFunction(() => document.querySelector('iframe.agent-control-frame.ready'));
  const frame = page.frames().find((candidate) => candidate.url().startsWith(`${MISSKEY_ORIGIN}/agents/embed/`));
  return { page, problems, frame };
}

const status = (page) => page.evaluate(() => document.querySelector('.control-status').textContent);
const panelTitle = (frame) => frame.evaluate(() => document.getElementById('title').textContent);
const calls = (page, cmd) => page.evaluate((name) => window.__NUVEL_BRIDGE__.calls(name), cmd);
const stored = (page, key) => page.evaluate((name) => JSON.parse(localStorage.getItem(name) ?? 'null'), key);

describe("the drawer with the local server's hosted page", () => {
  test('signs in and shows every panel', async () => {
    const { page, problems, frame } = await openDrawer(await sessionWithARound());
    expect([await status(page), await panelTitle(frame)]).toEqual(['', '模型']);
    for (const [id, label] of [...CONTROL_PANELS.slice(1), CONTROL_PANELS[0]]) {
      await page.click(`nav button[data-panel="${id}"]`);
      await expect.poll(() => panelTitle(frame)).toBe(label);
      expect(await status(page)).toBe('');
    }
    // Switched in place: the frame that signed in is still the one shown.
    expect(page.frames().filter((candidate) => candidate.url().includes('/agents/embed/'))).toEqual([frame]);
    expect(problems).toEqual([]);
    await page.close();
  });

  test("reaches the drawer from its controls: a rename, a link, a message and the session's deletion", async () => {
    const session = await sessionWithARound();
    const { page, problems, frame } = await openDrawer(session);

    await page.click('nav button[data-panel="operations"]');
    await expect.poll(() => panelTitle(frame)).toBe('会话');
    await frame.fill('input[aria-label="会话名称"]', '晚安时间');
    await frame.click('text=保存名称');
    await page.waitForFunction(() => document.querySelector('.control-session').textContent === '晚安时间');
    expect((await stored(page, sessionRecordKey(USER.id))).name).toBe('晚安时间');
    expect(await stored(page, CONTROL_REQUEST_KEY)).toMatchObject({ action: 'refresh', sessionId: session.id });

    await frame.click('text=在 Misskey 中打开');
    await expect.poll(() => calls(page, 'open_url')).toEqual([{ url: `${MISSKEY_ORIGIN}/chat` }]);

    await page.click('nav button[data-panel="memory"]');
    await expect.poll(() => panelTitle(frame)).toBe('记忆');
    await frame.locator('text=在记录中查看').first().click();
    await expect.poll(() => calls(page, 'show_records')).toHaveLength(1);
    // The page lists the newest message first: the reply.
    const timeline = await fetch(`${server.url}/api/agents/messages/timeline`, {
      method: 'POST',
      body: JSON.stringify({ i: TEST_TOKEN, sessionId: session.id }),
    });
    const [reply] = await timeline.json();
    expect(await stored(page, CONTROL_REQUEST_KEY)).toMatchObject({ action: 'navigate', sessionId: session.id, messageId: reply.id, divider: false });

    await page.click('nav button[data-panel="operations"]');
    await expect.poll(() => panelTitle(frame)).toBe('会话');
    await frame.click('text=删除会话');
    await page.waitForFunction(() => !document.querySelector('dialog').open);
    expect(await stored(page, sessionRecordKey(USER.id))).toBeNull();
    expect(await stored(page, CONTROL_REQUEST_KEY)).toMatchObject({ action: 'deleted', sessionId: session.id });
    expect(problems).toEqual([]);
    await page.close();
  });
});

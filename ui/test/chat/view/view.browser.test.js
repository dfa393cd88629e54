// The built chat page in headless Chromium: a signed-in bridge, the local agent server behind the
// Misskey origin, and one reply played through with the view's real style sheet.
import { describe, expect, it, vi } from 'vitest';
import { MISSKEY_ORIGIN } from '../../../src/misskey/origin.js';
import { TEST_TOKEN, sharedAgentServer } from '../../agent-server/harness.js';
import { useBuiltSite } from '../../browser/browser.js';

vi.setConfig({ testTimeout: 180000 });

const site = useBuiltSite();
const agent = sharedAgentServer({ stylesUsable: true });

// The chat window's native side, signed in, with a chat layout.
function openChat() {
  return site.open('/chat.html', {
    viewport: { width: 560, height: 380 },
    consoleErrors: true,
    bridge: { label: 'chat', answers: { 'plugin:secrets:get': TEST_TOKEN, chat_layout: { zoom: 1, width: 380 } } },
    prepare: async (page) => {
      // A loaded machine may take its time; every wait below ends on a condition.
      page.setDefaultTimeout(90000);
      // Requests for the Misskey origin go to the test's agent server.
      await page.route(`${MISSKEY_ORIGIN}/**`, async (route) => {
        const response = await route.fetch({ url: route.request().url().replace(MISSKEY_ORIGIN, agent.server.url) });
        await route.fulfill({ response });
      });
    },
  });
}

const look = (page) =>
  page.evaluate(() => {
    const panel = document.querySelector('.gal-panel');
    const rect = (node) => node.getBoundingClientRect();
    const shell = rect(document.querySelector('.chat-shell'));
    return {
      layout: document.body.dataset.chatLayout,
      panelShown: !panel.hidden,
      lock: panel.style.getPropertyValue('--chat-panel-height'),
      panelHeight: rect(panel).height,
      panelInside: rect(panel).top >= shell.top - 0.5,
      composerHeight: document.body.style.getPropertyValue('--chat-composer-height'),
      hint: document.querySelector('.page-hint').textContent,
      cuesShown: [...document.querySelectorAll('.msk-cue')].filter((cue) => getComputedStyle(cue).display !== 'none').length,
      cues: window.__NUVEL_BRIDGE__.sent.filter((m) => m.cmd === 'send_chat_cue').map((m) => m.args.cue),
    };
  });

describe('the chat page', () => {
  it('creates a session and plays a reply with its cue, its panel locked to the page inside the shell', async () => {
    const { page, problems } = await openChat();
    await page.getByRole('button', { name: '新建会话' }).click();
    await page.waitForFunction(() => document.body.dataset.chatLayout === 'composer');
    const field = page.getByRole('textbox', { name: '对 Nuvel 说' });
    expect(await field.getAttribute('placeholder')).toBe('对 Nuvel 说……');

    await field.fill('你好');
    await field.press('Enter');
    await page.waitForFunction(() => document.querySelector('.page-hint').textContent === '1/2');
    const typing = await look(page);
    expect(typing).toMatchObject({ layout: 'reply', panelShown: true, panelInside: true, cuesShown: 0 });
    expect(typing.cues).toEqual([{ expression: 'happy', action: 'wave' }]);
    expect(Number.parseFloat(typing.composerHeight)).toBeGreaterThan(40);
    // The page's full height is locked before its first letter is typed.
    const locked = Number.parseFloat(typing.lock);
    expect(locked).toBeGreaterThanOrEqual(88);

    // The page finishes typing by itself; a click then goes on.
    await page.waitForFunction(() => document.querySelector('.page-hint').textContent === '点击继续 1/2');
    expect(Number.parseFloat((await look(page)).lock)).toBe(locked);
    await page.locator('.gal-content').click();
    await page.waitForFunction(() => document.querySelector('.page-hint').textContent === '点击收起 2/2');
    await page.locator('.gal-content').click();
    await page.waitForFunction(() => document.body.dataset.chatLayout === 'composer');
    expect(agent.server.log.some((entry) => entry.path === '/agents/sessions/read')).toBe(true);
    expect(problems).toEqual([]);
    await page.close();
  });
});

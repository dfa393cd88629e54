// The built settings page in headless Chromium, with the hosted agent-control page served
// from the Misskey origin in a real cross-origin iframe.
import { describe, expect, test, vi } from 'vitest';
import { MISSKEY_ORIGIN } from '../../src/misskey/origin.js';
import { useBuiltSite } from '../browser/browser.js';
import { openSignedInSettings } from './signedInSettings.js';

vi.setConfig({ testTimeout: 60000 });

const P = 'misskey:agent-control:';

// The hosted page: says ready, answers configure with authenticated, records what it was sent.
const HOSTED = `<!doctype html><script>
  window.received = [];
  addEventListener('message', (e) => {
    window.received.push({ data: e.data, origin: e.origin });
    if (e.data.type === '${P}configure') parent.postMessage({ type: '${P}authenticated' }, '*');
  });
  parent.postMessage({ type: '${P}ready' }, '*');
</script>`;

// A second frame of the same origin that is not the drawer's: it asks to close the drawer, then
// says it is done (messages from one window arrive in order).
const INTRUDER = `<!doctype html><script>
  parent.postMessage({ type: '${P}close-requested', reason: 'session-deleted' }, '*');
  parent.postMessage('intruder-done', '*');
</script>`;

// A hostile hosted page: signed in, it asks for a link and the records window ten times a second
// from a timer; its one link asks for a link when the user clicks it.
const FLOODING = `<!doctype html><a id="link" href="#">链接</a><script>
  window.sent = 0;
  document.getElementById('link').addEventListener('click', (e) => {
    e.preventDefault();
    parent.postMessage({ type: '${P}open-url', url: '/notes/clicked' }, '*');
  });
  addEventListener('message', (e) => {
    if (e.data.type !== '${P}configure') return;
    parent.postMessage({ type: '${P}authenticated' }, '*');
    const timer = setInterval(() => {
      parent.postMessage({ type: '${P}open-url', url: '/notes/' + window.sent }, '*');
      parent.postMessage({ type: '${P}navigate-message', messageId: 'm' + window.sent }, '*');
      if (++window.sent === 15) clearInterval(timer);
    }, 100);
  });
  parent.postMessage({ type: '${P}ready' }, '*');
</script>`;

const site = useBuiltSite();

// The hosted page at every path of the Misskey origin but /intruder.
function openSettings(hosted = HOSTED) {
  return openSignedInSettings(site, {
    prepare: (page) =>
      page.route(`${MISSKEY_ORIGIN}/**`, (route) => {
        const intruder = new URL(route.request().url()).pathname === '/intruder';
        route.fulfill({ status: 200, contentType: 'text/html', body: intruder ? INTRUDER : hosted });
      }),
  });
}

const hostedFrame = (page) => page.frames().find((frame) => frame.url().startsWith(`${MISSKEY_ORIGIN}/agents/embed/`));

describe('the agent-control drawer in Chromium', () => {
  test('signs the hosted page in, ignores another frame of the same origin, switches panels and closes on Escape', async () => {
    const { page, problems } = await openSettings();
    await page.click('text=配置当前会话');
    await page.waitForFunction(() => document.querySelector('iframe.agent-control-frame.ready'));
    expect(await page.evaluate(() => [document.querySelector('dialog').open, document.querySelector('.control-status').textContent])).toEqual([true, '']);
    const frame = hostedFrame(page);
    expect(frame.url()).toBe(`${MISSKEY_ORIGIN}/agents/embed/s1/model`);
    const configure = (await frame.evaluate(() => window.received))[0];
    expect([configure.data.type, configure.data.token, configure.data.appearance.accent]).toEqual([`${P}configure`, 'tok-secret', '#e29ba3']);

    // Same origin, other window; then the settings page posting to itself.
    await page.evaluate((origin) => {
      const done = new Promise((resolve) => addEventListener('message', (e) => e.data === 'intruder-done' && resolve()));
      window.postMessage({ type: 'misskey:agent-control:close-requested', reason: 'session-deleted' }, '*');
      const other = document.createElement('iframe');
      other.src = `${origin}/intruder`;
      document.body.append(other);
      return done;
    }, MISSKEY_ORIGIN);
    const drawerState = () => [
      document.querySelector('dialog').open,
      document.querySelector('dialog').classList.contains('closing'),
      localStorage.getItem('nuvel_session:u1') !== null,
    ];
    expect(await page.evaluate(drawerState)).toEqual([true, false, true]);

    await page.click('nav button[data-panel="memory"]');
    await expect.poll(async () => (await frame.evaluate(() => window.received)).at(-1).data).toEqual({ type: `${P}set-panel`, panel: 'memory' });

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('dialog').open);
    expect(await page.evaluate(() => [document.querySelector('iframe.agent-control-frame'), document.activeElement.textContent])).toEqual([
      null,
      '配置当前会话',
    ]);
    expect(problems).toEqual([]);
    await page.close();
  });

  test('a hosted page opens nothing from a timer; a click on its link opens that link', async () => {
    const { page, problems } = await openSettings(FLOODING);
    await page.click('text=配置当前会话');
    await page.waitForFunction(() => document.querySelector('iframe.agent-control-frame.ready'));
    const frame = hostedFrame(page);
    await frame.waitForFunction(() => window.sent === 15);
    const asked = () => page.evaluate(() => ['open_url', 'show_records'].map((cmd) => window.__NUVEL_BRIDGE__.calls(cmd)));
    expect(await asked()).toEqual([[], []]);
    await frame.click('#link');
    await expect.poll(asked).toEqual([[{ url: `${MISSKEY_ORIGIN}/notes/clicked` }], []]);
    expect(problems).toEqual([]);
    await page.close();
  });
});

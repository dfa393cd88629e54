// The agent-control drawer against the local agent server's hosted control page: "配置" in the
// chat opens it signed in; every panel loads; a new session name comes back to the drawer and the
// stored session; a link opens in the browser; a message opens in the records under the new name;
// deleting the session closes the drawer and takes the chat back to its session list.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { road } from './lib/road.mjs';
import { startAgentServer } from './lib/agent.mjs';
import { useStandInBrowser } from './lib/browser.mjs';
import { byText, openChat, pasteToken, talk } from './lib/chat.mjs';
import { sleep, waitFor } from './lib/tools.mjs';
import { clickInFrame, clickOn } from './lib/ui.mjs';

const PANELS = ['模型', '生图', '主动消息', '记忆', '世界书', '规则', '对话风格', '会话'];
const TEXT_LOAD_FAILED = '配置页未能加载，请确认 Misskey 已启动并支持托管控制台。';
const NEW_NAME = 'Evening talks';

const drawerState = (run) =>
  run.page(
    'settings',
    `const dialog = document.querySelector('.agent-control-drawer');
    return {
      open: Boolean(dialog?.open),
      status: document.querySelector('.control-status')?.textContent ?? '',
      ready: Boolean(document.querySelector('.agent-control-frame')?.classList.contains('ready')),
      session: document.querySelector('.control-session')?.textContent ?? '',
    };`,
  );
const framePanel = (run) => run.pageFrame('settings', `return document.getElementById('title')?.textContent ?? ''`);
const frameText = (text) => `[...document.querySelectorAll('button, a')].find((el) => el.textContent.trim() === ${JSON.stringify(text)})`;

road('drawer', async (context) => {
  const { desktop } = context;
  const agent = await startAgentServer();
  try {
    await desktop.startKeyring(context.home);
    const browserLog = useStandInBrowser(context);
    const run = await context.start();
    await openChat(context, run);
    await pasteToken(run);
    await talk(context, run);

    await clickOn(run, 'chat', `document.querySelector('.session-config')`);
    const settings = await run.window('settings');
    await waitFor('the settings window', async () => (await desktop.geometry(settings)).viewable);
    await context.check('the drawer opens signed in to the hosted page', async () => {
      const state = await waitFor('the hosted page to sign in', async () => {
        const now = await drawerState(run);
        assert.notEqual(now.status, TEXT_LOAD_FAILED);
        return now.open && now.ready && now.status === '' && now;
      });
      assert.equal(state.session, 'Nuvel');
      await waitFor('the first panel', async () => (await framePanel(run)) === '模型');
      // The frame fades in; the screen follows the page a moment later.
      await sleep(1500);
      await context.shot('drawer');
    });

    await context.check('every panel loads', async () => {
      for (const label of [...PANELS.slice(1), PANELS[0]]) {
        await clickOn(run, 'settings', byText('.agent-control-drawer nav button', label));
        await waitFor(`the panel ${label}`, async () => (await framePanel(run)) === label, { limitMs: 15_000 });
        const state = await drawerState(run);
        assert.ok(state.ready && state.status === '', `${label}: ${JSON.stringify(state)}`);
      }
    });

    await context.check('a new name comes back to the drawer and the stored session', async () => {
      await clickOn(run, 'settings', byText('.agent-control-drawer nav button', '会话'));
      await waitFor('the session panel', async () => (await framePanel(run)) === '会话');
      await clickInFrame(run, 'settings', `document.querySelector('input[aria-label="会话名称"]')`);
      await desktop.key('ctrl+a');
      await desktop.type(NEW_NAME);
      await clickInFrame(run, 'settings', frameText('保存名称'));
      await waitFor('the name in the drawer', async () => (await drawerState(run)).session === NEW_NAME, { limitMs: 15_000 });
      const stored = `return Object.keys(localStorage).some((key) => key.startsWith('nuvel_session:') && JSON.parse(localStorage.getItem(key)).name === ${JSON.stringify(NEW_NAME)})`;
      await waitFor('the name in the stored session', () => run.page('chat', stored), { limitMs: 15_000 });
    });

    await context.check('a link opens in the browser', async () => {
      await clickInFrame(run, 'settings', frameText('在 Misskey 中打开'));
      await waitFor('the browser', () => /^open http:\/\/127\.0\.0\.1:39117\/chat$/m.test(readFileSync(browserLog, 'utf8')), { limitMs: 15_000 });
    });

    await context.check('a message opens in the records', async () => {
      await clickOn(run, 'settings', byText('.agent-control-drawer nav button', '记忆'));
      await waitFor('the memory panel', async () => (await framePanel(run)) === '记忆');
      await clickInFrame(run, 'settings', frameText('在记录中查看'));
      const records = await run.window('records');
      await waitFor('the records window', async () => (await desktop.geometry(records)).viewable, { limitMs: 15_000 });
      await waitFor('the message marked', () => run.page('records', `return Boolean(document.querySelector('.record-target'))`), { limitMs: 30_000 });
      assert.equal(await run.page('records', `return document.querySelector('.records-title').textContent`), NEW_NAME);
      // Closed as a user closes it, so that it covers nothing of the settings window.
      await desktop.run(['xdotool', 'windowactivate', '--sync', records]);
      await desktop.key('alt+F4');
      await waitFor('the records window hidden', async () => !(await desktop.geometry(records)).viewable, { limitMs: 15_000 });
    });

    await context.check('deleting the session closes the drawer and the chat lists its sessions', async () => {
      await clickOn(run, 'settings', `document.querySelector('.agent-control-drawer nav button[data-panel="operations"]')`);
      await waitFor('the session panel', async () => (await framePanel(run)) === '会话');
      await clickInFrame(run, 'settings', frameText('删除会话'));
      await waitFor('the drawer closed', async () => !(await drawerState(run)).open, { limitMs: 15_000 });
      await waitFor(
        'the session list in the chat',
        () => run.page('chat', `return document.querySelector('.gal-content .muted-note')?.textContent.startsWith('还没有与 Nuvel 的会话') === true`),
        { limitMs: 30_000 },
      );
    });
  } finally {
    await agent.close();
  }
});

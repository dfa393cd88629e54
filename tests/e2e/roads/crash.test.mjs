// Crash: a web process that ends takes only its own pages with it, and they come back. WebKit ends
// the process of a frame that a server redirects to a local file; the hosted page in the settings
// window's drawer is such a frame. The drawer then shows its load error while the pet draws on;
// the same fault in the pet's own process brings her page back, drawn, and the chat with her.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { road } from './lib/road.mjs';
import { AGENT_PORT, startAgentServer } from './lib/agent.mjs';
import { backInSession, byText, layout, openChat, pasteToken } from './lib/chat.mjs';
import { waitForCharacter } from './lib/character.mjs';
import { waitFor } from './lib/tools.mjs';
import { clickOn } from './lib/ui.mjs';

const LOAD_ERROR = '配置页未能加载，请确认 Misskey 已启动并支持托管控制台。';
const TO_A_LOCAL_FILE = { status: 302, headers: { location: 'file:///etc/passwd' }, text: '' };

// The id of the session the chat window entered, as the pages store it.
const chosenSession = (run) =>
  run.page('chat', `
    for (let i = 0; i < localStorage.length; i += 1) {
      const key = localStorage.key(i);
      if (key.startsWith('nuvel_session:')) return JSON.parse(localStorage.getItem(key)).id;
    }
    return null;`);

// The program's log says the page's process ended.
const logged = (context, pattern) => waitFor(`${pattern} in the program's log`, () => pattern.test(readFileSync(context.log, 'utf8')), { limitMs: 30_000 });

// A mark in the page's document: gone once the page loads again.
const markDocument = (run, name) => run.page(name, `window.__crashRoadMark = true; return true;`);
const sameDocument = (run, name) => run.page(name, `return window.__crashRoadMark === true`);

road('crash', async (context) => {
  const agent = await startAgentServer();
  try {
    const run = await context.start();
    await openChat(context, run);
    await pasteToken(run);
    await clickOn(run, 'chat', byText('button', '新建会话'));
    await waitFor('the composer', async () => (await layout(run)) === 'composer', { limitMs: 60_000 });
    const session = await waitFor('the chosen session', () => chosenSession(run));
    await markDocument(run, 'pet');
    await markDocument(run, 'chat');

    agent.addFault({ path: `/agents/embed/${session}/model`, ...TO_A_LOCAL_FILE });
    await clickOn(run, 'chat', `document.querySelector('.session-config')`);
    const settings = await run.window('settings');
    await waitFor('the settings window', async () => (await run.desktop.geometry(settings)).viewable);

    await logged(context, /\[gtk\] settings page: its web process crashed; loading the page again/);

    await context.check('the drawer shows its load error', async () => {
      const shown = await waitFor(
        'the load error in the drawer',
        () => run.page('settings', `
          const status = document.querySelector('dialog.agent-control-drawer[open] .control-status.error');
          const retry = document.querySelector('.control-retry');
          return status?.textContent === ${JSON.stringify(LOAD_ERROR)} && !retry.hidden && !document.querySelector('.agent-control-frame');`),
        { limitMs: 30_000 },
      );
      assert.ok(shown);
      await context.shot('drawer-error');
    });

    await context.check('the pet and the chat kept their pages and draw on', async () => {
      assert.equal(await sameDocument(run, 'pet'), true, 'the pet page was loaded again');
      assert.equal(await sameDocument(run, 'chat'), true, 'the chat page was loaded again');
      await waitForCharacter(context, run, 'after-drawer', { limitMs: 10_000 });
    });

    await context.check('the pet page comes back drawn after its own process ended, the chat with it', async () => {
      agent.addFault({ path: '/crash-pet', ...TO_A_LOCAL_FILE });
      await run.page('pet', `
        const frame = document.createElement('iframe');
        frame.src = 'http://127.0.0.1:${AGENT_PORT}/crash-pet';
        document.body.append(frame);
        return true;`);
      await logged(context, /\[gtk\] pet page: its web process crashed; loading the page again/);
      await waitFor('the pet page loaded again', async () => (await sameDocument(run, 'pet').catch(() => null)) === false, { limitMs: 20_000 });
      const href = await waitFor(
        'the pet page on its own address, her first frame drawn',
        () => run.page('pet', `return document.body?.classList.contains('pet-ready') && location.href`),
        { limitMs: 20_000 },
      );
      assert.equal(href, 'nuvel://app/index.html');
      await waitForCharacter(context, run, 'pet-back', { limitMs: 20_000 });
      // The token the native side holds for this run signs the new chat page in again.
      await backInSession(run);
    });
  } finally {
    await agent.close();
  }
});

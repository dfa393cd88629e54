// Chat: the launcher opens the chat under the pet; sign-in through the local server's MiAuth page
// in a stand-in browser, or with a pasted token; a new session; a message sent; the reply plays
// page by page with its cue changing the pet's expression; "点击收起" collapses it; the token
// survives a restart.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { road } from './lib/road.mjs';
import { startAgentServer } from './lib/agent.mjs';
import { useStandInBrowser } from './lib/browser.mjs';
import { backInSession, openChat, pasteToken, signedIn, talk } from './lib/chat.mjs';
import { Tray } from './lib/tray.mjs';
import { clickOn } from './lib/ui.mjs';

road('chat_browser_sign_in', async (context) => {
  const { desktop, home } = context;
  const agent = await startAgentServer();
  try {
    await desktop.startKeyring(home);
    const browserLog = useStandInBrowser(context);

    let run = await context.start();
    const { chat, box } = await openChat(context, run);
    await context.check('the chat opens under the pet', async () => {
      const g = await desktop.geometry(chat);
      const middle = (box.left + box.right) / 2;
      assert.ok(Math.abs(g.x + g.width / 2 - middle) < 40, `chat centred at ${g.x + g.width / 2}, the character at ${middle}`);
      assert.ok(g.y + g.height > box.bottom - 40 && g.y < box.bottom, `chat ${JSON.stringify(g)} is not over her lower part ${JSON.stringify(box)}`);
    });

    await clickOn(run, 'chat', `document.querySelector('.authorize')`);
    await signedIn(run);
    const opened = readFileSync(browserLog, 'utf8');
    assert.match(opened, /^open http:\/\/127\.0\.0\.1:39117\/miauth\//m);
    assert.match(opened, /^landed http:\/\/127\.0\.0\.1:\d+\/.* 200$/m);

    const reply = await talk(context, run);
    const g = await desktop.geometry(chat);
    await context.docs('chat', reply, { x: Math.max(0, g.x), y: Math.max(0, box.top), width: g.width, height: Math.min(800, g.y + g.height) - Math.max(0, box.top) });

    // Quit and start again: still signed in.
    await new Tray(desktop).choose('退出桌宠');
    assert.deepEqual(await run.child.exited, { code: 0, signal: null });
    run = await context.start();
    await openChat(context, run);
    await backInSession(run);
  } finally {
    await agent.close();
  }
});

road('chat_pasted_token', async (context) => {
  const agent = await startAgentServer();
  try {
    await context.desktop.startKeyring(context.home);
    const run = await context.start();
    await openChat(context, run);
    await pasteToken(run);
    await talk(context, run);
  } finally {
    await agent.close();
  }
});

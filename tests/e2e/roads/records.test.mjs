// Records: after a round in the chat, the records window lists it under "今天", and "重新播放"
// plays it again in the chat window.
import assert from 'node:assert/strict';
import { road } from './lib/road.mjs';
import { startAgentServer } from './lib/agent.mjs';
import { byText, hint, layout, openChat, pasteToken, talk } from './lib/chat.mjs';
import { waitForCharacter } from './lib/character.mjs';
import { settledGeometry } from './lib/moves.mjs';
import { waitFor } from './lib/tools.mjs';
import { clickOn } from './lib/ui.mjs';

road('records', async (context) => {
  const { desktop } = context;
  const agent = await startAgentServer();
  try {
    await desktop.startKeyring(context.home);
    const run = await context.start();
    await openChat(context, run);
    await pasteToken(run);
    await talk(context, run);
    // What the user sees of her and of the chat before the records window opens.
    const { box: character, shot: before } = await waitForCharacter(context, run, 'before-records');
    const panels = before.drawnBox(await desktop.geometry(await run.window('chat')));

    await clickOn(run, 'chat', `document.querySelector('.history')`);
    const records = await run.window('records');
    await waitFor('the records window', async () => (await desktop.geometry(records)).viewable);
    await context.check('the records window opens where she and the chat do not cover it', async () => {
      const g = await settledGeometry(run, { window: records });
      for (const [what, box] of [['her', character], ['the chat', panels]]) {
        const apart = g.x > box.right || g.x + g.width <= box.left || g.y > box.bottom || g.y + g.height <= box.top;
        assert.ok(apart, `the records window ${JSON.stringify(g)} meets ${what} ${JSON.stringify(box)}`);
      }
    });
    const listed = await waitFor(
      'the round under 今天',
      () => run.page('records', `
        const text = document.body.innerText;
        return text.includes('今天') && text.includes('你好呀') && document.querySelector('.record-replay') ? text : null;`),
      { limitMs: 30_000 },
    );
    assert.ok(listed.indexOf('今天') < listed.indexOf('你好呀'), 'the round is not under 今天');
    const shot = await context.shot('records');
    const g = await desktop.geometry(records);
    await context.docs('records', shot, { x: g.x, y: g.y, width: g.width, height: g.height });

    await clickOn(run, 'records', `document.querySelector('.record-replay')`);
    await waitFor('the replay in the chat', async () => (await layout(run)) === 'reply' && /1\/2/.test(await hint(run)), { limitMs: 30_000 });
    // The page types itself out.
    await waitFor('the replayed line', () => run.page('chat', `return document.querySelector('.gal-content').textContent.includes('你好呀')`), { limitMs: 30_000 });
  } finally {
    await agent.close();
  }
});

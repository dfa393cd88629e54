// The use session's steps, driven as a user works the program: the program started, then signed
// in with a pasted token, rounds of chat, the records and settings opened and closed, the chat
// hidden.
import { byText, hint, layout, pasteToken, openChat } from '../tests/e2e/roads/lib/chat.mjs';
import { sleep, waitFor } from '../tests/e2e/roads/lib/tools.mjs';
import { clickOn } from '../tests/e2e/roads/lib/ui.mjs';

// The pet's page has started (the hidden windows' pages come with their first show).
export async function petStarted(run) {
  await waitFor('the pet page', () => run.page('pet', `return document.body?.classList.contains('pet-ready') === true`), {
    limitMs: 90_000,
    everyMs: 500,
  });
}

async function oneRound(run, index) {
  await clickOn(run, 'chat', `document.querySelector('textarea')`);
  await run.desktop.type(`hello ${index}`);
  await run.desktop.key('Return');
  await waitFor('the reply', async () => /1\/\d/.test(await hint(run)), { limitMs: 60_000 });
  // Page by page to its end, as a reader clicks through it.
  for (let page = 0; page < 8 && (await layout(run)) === 'reply'; page += 1) {
    await waitFor('the page typed out', async () => /^点击(继续|收起)/.test(await hint(run)), { limitMs: 30_000 });
    await clickOn(run, 'chat', `document.querySelector('.gal-content')`);
    await sleep(300);
  }
  await waitFor('the composer again', async () => (await layout(run)) === 'composer', { limitMs: 15_000 });
}

// Focused, then closed with the window manager's key: the program hides it.
async function closeWindow(run, name) {
  const id = await run.window(name);
  await run.desktop.run(['xdotool', 'windowactivate', '--sync', id], { allowFailure: true });
  await run.desktop.key('alt+F4');
  await waitFor(`the ${name} window to hide`, async () => !(await run.desktop.geometry(id)).viewable, { limitMs: 10_000 });
}

// The chat window is at times gone after "新建会话" before the composer shows (a known fault of
// the chat road); the launcher brings it back, and the session is asked for once more.
async function newSession(context, run) {
  for (let attempt = 0; ; attempt += 1) {
    if ((await layout(run).catch(() => '')) !== 'composer') await clickOn(run, 'chat', byText('button', '新建会话')).catch(() => {});
    try {
      await waitFor('the composer', async () => (await layout(run)) === 'composer', { limitMs: 20_000 });
      return;
    } catch (error) {
      if (attempt === 2) throw error;
      await openChat(context, run);
    }
  }
}

export async function useSession(context, run, rounds) {
  await openChat(context, run);
  await pasteToken(run);
  await newSession(context, run);
  for (let i = 0; i < rounds; i += 1) await oneRound(run, i);
  await clickOn(run, 'chat', `document.querySelector('.history')`);
  await waitFor('the rounds in the records', () => run.page('records', `return document.querySelectorAll('.record-replay').length > 0`), { limitMs: 30_000 });
  await closeWindow(run, 'records');
  await clickOn(run, 'chat', `document.querySelector('.app-settings')`);
  const settings = await run.window('settings');
  await waitFor('the settings window', async () => (await run.desktop.geometry(settings)).viewable, { limitMs: 15_000 });
  await sleep(1000);
  await closeWindow(run, 'settings');
  await clickOn(run, 'chat', `document.querySelector('.close-window')`);
  const chat = await run.window('chat');
  await waitFor('the chat to hide', async () => !(await run.desktop.geometry(chat)).viewable, { limitMs: 10_000 });
}


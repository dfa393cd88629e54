// The chat window as a user works it: launcher, sign-in, a round with the agent.
import { sleep, waitFor } from './tools.mjs';
import { waitForCharacter } from './character.mjs';
import { AGENT_TOKEN } from './agent.mjs';
import { clickOn } from './ui.mjs';

export const byText = (selector, text) => `[...document.querySelectorAll(${JSON.stringify(selector)})].find((el) => el.textContent.trim() === ${JSON.stringify(text)} && el.offsetParent !== null)`;
export const hint = (run) => run.page('chat', `return document.querySelector('.page-hint')?.textContent ?? ''`);
export const layout = (run) => run.page('chat', `return document.body.dataset.chatLayout ?? ''`);
export const expression = (run) => run.page('pet', `return window.petAI?.state().expression ?? null`);

// The launcher at her feet opens the chat window, placed under her; a chat that was open at the
// last run is open again at start.
export async function openChat(context, run) {
  const { box } = await waitForCharacter(context, run);
  const chat = await run.window('chat');
  if (!(await run.desktop.geometry(chat)).viewable) await clickOn(run, 'pet', `document.querySelector('.chat-launcher')`);
  await waitFor('the chat window', async () => (await run.desktop.geometry(chat)).viewable);
  return { chat, box };
}

// Signed in: the connect screen gone, and the session list in its place.
export const signedIn = (run) =>
  waitFor('the signed-in session list', async () => run.page('chat', `return !document.querySelector('.authorize') && Boolean(${byText('button', '新建会话')})`), { limitMs: 30_000 });

// Signed in with the session chosen at the last run: its composer.
export const backInSession = (run) =>
  waitFor('the chosen session', async () => run.page('chat', `return !document.querySelector('.authorize') && document.body.dataset.chatLayout === 'composer'`), { limitMs: 30_000 });

export async function talk(context, run) {
  await clickOn(run, 'chat', byText('button', '新建会话'));
  await waitFor('the composer', async () => (await layout(run)) === 'composer', { limitMs: 60_000 });
  const before = await expression(run);
  await clickOn(run, 'chat', `document.querySelector('textarea')`);
  await run.desktop.type('hello');
  await run.desktop.key('Return');
  await waitFor('the first page of the reply', async () => /1\/2/.test(await hint(run)), { limitMs: 30_000 });
  // The reply's cue reaches the pet.
  await waitFor('the cue to change her expression', async () => {
    const now = await expression(run);
    return now && now !== before && now;
  }, { limitMs: 15_000 });
  await waitFor('the first page typed out', async () => (await hint(run)) === '点击继续 1/2', { limitMs: 30_000 });
  const reply = await context.shot('chat-reply');
  await clickOn(run, 'chat', `document.querySelector('.gal-content')`);
  await waitFor('the last page', async () => (await hint(run)) === '点击收起 2/2', { limitMs: 30_000 });
  await clickOn(run, 'chat', `document.querySelector('.gal-content')`);
  await waitFor('the reply collapsed', async () => (await layout(run)) === 'composer', { limitMs: 15_000 });
  return reply;
}

// Signs in with the token pasted into the connect screen's field. The screen is drawn twice at
// start (while the stored connection is looked for, then without one), and the second drawing
// folds the token field away again: the summary is clicked until the field stays unfolded.
export async function pasteToken(run) {
  await waitFor(
    'the token field unfolded',
    async () => {
      const open = () => run.page('chat', `return document.querySelector('details')?.open === true && document.querySelector('input[type=password]')?.offsetParent !== null`);
      if (!(await open())) await clickOn(run, 'chat', `document.querySelector('details summary')`);
      await sleep(500);
      return open();
    },
    { limitMs: 30_000, everyMs: 0 },
  );
  await clickOn(run, 'chat', `document.querySelector('input[type=password]')`);
  await run.desktop.type(AGENT_TOKEN);
  await clickOn(run, 'chat', byText('button', '连接'));
  await signedIn(run);
}

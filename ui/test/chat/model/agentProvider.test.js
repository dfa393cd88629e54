import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { MisskeyClient } from '../../../src/misskey/MisskeyClient.js';
import { AgentProvider } from '../../../src/chat/model/AgentProvider.js';
import { ChatModel } from '../../../src/chat/model/ChatModel.js';
import { performanceCatalogue } from '../../../src/renderer/cues.js';
import { SCRIPTED_REPLIES } from '../../../../tools/agent-server/script.js';
import { FAKE_TIMERS, TEST_TOKEN, redirectingFetch, startAgentServer, until } from '../../agent-server/harness.js';

// These talk to a real server over the loopback; a loaded machine may be slow.
vi.setConfig({ testTimeout: 20000 });

let server;
let calls;
let client;
let sessionId;

beforeAll(async () => {
  server = await startAgentServer({ stylesUsable: true });
});
afterAll(() => server.close());
beforeEach(async () => {
  server.reset();
  const redirect = redirectingFetch(server);
  calls = redirect.calls;
  client = new MisskeyClient(TEST_TOKEN, redirect.fetchImpl);
  sessionId = (await client.createSession()).id;
  server.log.length = 0;
  calls.length = 0;
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const sends = () => server.log.filter((entry) => entry.path === '/agents/messages/send').map((entry) => entry.body);

function chat() {
  const provider = new AgentProvider(client, sessionId);
  const model = new ChatModel(provider);
  model.onCancelPerformance = vi.fn();
  return { provider, model };
}

let timerSpy;
function fakeTimers() {
  vi.useFakeTimers(FAKE_TIMERS);
  timerSpy = vi.spyOn(globalThis, 'setTimeout');
}
const waits = (ms) => timerSpy.mock.calls.filter((call) => call[1] === ms).length;

describe('agent replies', () => {
  it('sends the last message with the catalogue and a request id, and yields the answer as one segment', async () => {
    const { provider, model } = chat();
    await model.send('你好');
    const [body] = sends();
    expect(body).toMatchObject({ sessionId, text: '你好', performance: performanceCatalogue() });
    expect(body.clientRequestId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(body).not.toHaveProperty('fileId');

    const timeline = await client.timeline(sessionId);
    expect(model.latest).toEqual({
      id: expect.any(String),
      role: 'assistant',
      text: SCRIPTED_REPLIES[0],
      file: null,
      status: 'complete',
      messageId: timeline.at(-1).id,
    });
    expect(provider.pending).toBeNull();
  });

  it('sends an uploaded picture by its file id', async () => {
    const uploaded = await client.uploadFile(new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' }), 'a.png');
    const { model } = chat();
    await model.send('', uploaded);
    expect(sends()[0]).toMatchObject({ text: '', fileId: uploaded.id });
    expect(model.latest.status).toBe('complete');
  });

  it.each([
    ['moderation', () => server.setFlags({ moderation: true }), () => server.setFlags({ moderation: false }), '这条消息被审核拦截，没有产生回复。'],
    ['a server error', () => server.addFault({ path: '/agents/messages/send', status: 503, json: {} }), () => {}, '服务器暂时不可用，请稍后重试。'],
  ])('keeps the request id after %s, so the retry repeats it', async (_, breakIt, mendIt, text) => {
    const { provider, model } = chat();
    breakIt();
    await model.send('在吗？');
    expect(model).toMatchObject({ error: text, canRetry: true });
    expect(provider.pending).toMatchObject({ text: '在吗？', fileId: null });
    mendIt();
    await model.retry();
    const [first, second] = sends();
    expect(second.clientRequestId).toBe(first.clientRequestId);
    expect(model.latest).toMatchObject({ status: 'complete', text: SCRIPTED_REPLIES[0] });

    // A different message gets an id of its own.
    await model.send('另一句');
    expect(sends()[2].clientRequestId).not.toBe(first.clientRequestId);
  });

  it('waits through blank polls until the reply shows in the timeline', async () => {
    fakeTimers();
    server.setFlags({ blankReplyPolls: 2 });
    const { model } = chat();
    const sent = model.send('慢慢来');
    await until(() => waits(2500) === 1, 'the first poll wait');
    await vi.advanceTimersByTimeAsync(2500);
    await until(() => waits(2500) === 2, 'the second poll wait');
    expect(model.latest).toMatchObject({ status: 'pending', text: '' });
    await vi.advanceTimersByTimeAsync(2500);
    await sent;
    expect(model.latest).toMatchObject({ status: 'complete', text: SCRIPTED_REPLIES[0] });
  });

  it('reports a send that timed out and never arrived, and the retry repeats its request id', async () => {
    fakeTimers();
    server.addFault({ path: '/agents/messages/send', action: 'stall' });
    const { model } = chat();
    const sent = model.send('超时了吗');
    await until(() => sends().length === 1, 'the stalled send');
    await vi.advanceTimersByTimeAsync(120000);
    // Then the client looks for the message in the timeline for 90 s.
    for (let poll = 1; model.busy; poll += 1) {
      await until(() => waits(2500) === poll || !model.busy, `poll ${poll}`);
      await vi.advanceTimersByTimeAsync(2500);
    }
    await sent;
    expect(model).toMatchObject({ error: '发送可能未送达，请在「记录」里刷新确认后重试。' });
    vi.useRealTimers();
    await model.retry();
    const [first, second] = sends();
    expect(second.clientRequestId).toBe(first.clientRequestId);
    expect(model.latest.status).toBe('complete');
  });

  it('abandons the request when the reply is stopped', async () => {
    server.addFault({ path: '/agents/messages/send', action: 'stall' });
    const { provider, model } = chat();
    const sent = model.send('算了');
    await until(() => sends().length === 1, 'the stalled send');
    model.stop();
    await sent;
    await until(() => calls[0].settled, 'the aborted fetch');
    expect(calls[0].ok).toBe(false);
    expect(model.latest.status).toBe('stopped');
    expect(model.error).toBe('');
    expect(provider.pending).not.toBeNull();
  });

  it('sends nothing for a blank conversation or an aborted signal', async () => {
    const provider = new AgentProvider(client, sessionId);
    const aborted = AbortSignal.abort();
    const read = async (args) => {
      const items = [];
      for await (const item of provider.reply(args)) items.push(item);
      return items;
    };
    expect(await read({ messages: [], signal: new AbortController().signal })).toEqual([]);
    expect(await read({ messages: [{ role: 'user', text: ' ', file: null }] })).toEqual([]);
    expect(await read({ messages: [{ role: 'user', text: '你好', file: null }], signal: aborted })).toEqual([]);
    expect(sends()).toEqual([]);
  });
});

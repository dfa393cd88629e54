import { describe, expect, it, vi } from 'vitest';
import { ChatModel } from '../../../src/chat/model/ChatModel.js';

// A provider that hands out the given items, or, for a function, the items it yields.
function provider(items = [{ type: 'segment', id: 's1', text: '好的' }, { type: 'done' }]) {
  return {
    calls: [],
    async *reply(args) {
      this.calls.push(args);
      if (typeof items === 'function') yield* items(args);
      else yield* items;
    },
  };
}

// A provider whose every reply waits until the test answers it.
function heldProvider() {
  const held = [];
  return {
    held,
    async *reply({ signal }) {
      const answer = await new Promise((resolve) => held.push({ resolve, signal }));
      yield { type: 'segment', id: `late-${held.length}`, text: answer };
      yield { type: 'done' };
    },
  };
}

function model(source, options) {
  const m = new ChatModel(source, null, { now: () => 1000, ...options });
  m.onChange = vi.fn();
  m.onCancelPerformance = vi.fn();
  return m;
}

const history = (count) => Array.from({ length: count }, (_, i) => ({ id: `m${i}`, role: i % 2 ? 'assistant' : 'user', text: `t${i}`, file: null }));

const flush = () => new Promise((resolve) => setImmediate(resolve));

describe('reply flow', () => {
  it('joins new segments with an empty line, skips repeated ids and unknown items, and completes on done', async () => {
    const source = provider([
      { type: 'segment', id: 'a', text: '第一段', messageId: 'srv1' },
      { type: 'thinking' },
      { type: 'segment', id: 'a', text: '重复' },
      { type: 'segment', id: 'b', text: '第二段' },
      { type: 'done' },
      { type: 'segment', id: 'c', text: '结束之后' },
    ]);
    const m = model(source);
    const file = { id: 'f1', url: 'u', thumbnailUrl: 't', type: 'image/png' };
    expect(await m.send('  你好  ', file)).toBe(true);

    expect(m.messages).toEqual([
      { id: '1000-1', role: 'user', text: '你好', file, status: 'complete' },
      { id: '1000-2', role: 'assistant', text: '第一段\n\n第二段', file: null, status: 'complete', messageId: 'srv1' },
    ]);
    expect(source.calls[0].messages).toEqual([{ role: 'user', text: '你好', file }]);
    expect(source.calls[0].signal).toBeInstanceOf(AbortSignal);
    expect(m).toMatchObject({ busy: false, error: '' });
    expect(m.onCancelPerformance).toHaveBeenCalledTimes(1); // the stop before sending
  });

  it('hands the provider only the user messages and the completed replies', async () => {
    const source = provider();
    const m = model(source);
    m.replaceHistory([
      { id: 'u1', role: 'user', text: '一' },
      { id: 'a1', role: 'assistant', text: '二' },
    ]);
    m.messages.push({ id: 'a2', role: 'assistant', text: '半截', file: null, status: 'stopped' });
    await m.send('三');
    expect(source.calls[0].messages.map((x) => x.text)).toEqual(['一', '二', '三']);
  });

  it.each([
    ['no done', [{ type: 'segment', id: 'a', text: '话' }], '回复未完成'],
    ['a blank reply', [{ type: 'segment', id: 'a', text: '  ' }, { type: 'done' }], '回复未完成'],
    ['nothing at all', [], '回复未完成'],
    [
      'a reply over 12000 characters',
      [{ type: 'segment', id: 'a', text: 'x'.repeat(6000) }, { type: 'segment', id: 'b', text: 'y'.repeat(6001) }, { type: 'done' }],
      '回复过长',
    ],
    [
      'a failure with a message',
      function* () {
        throw new Error('网络异常，请稍后重试。');
      },
      '网络异常，请稍后重试。',
    ],
    [
      'a failure without one',
      function* () {
        throw { code: 'X' };
      },
      '这次没能完成回复。内容已保留，可以重试。',
    ],
  ])('marks the reply as failed after %s', async (_, items, text) => {
    const m = model(provider(items));
    await m.send('在吗');
    expect(m.latest.status).toBe('error');
    expect(m).toMatchObject({ error: text, busy: false, canRetry: true });
    // One call for the stop before sending, one for the failure.
    expect(m.onCancelPerformance).toHaveBeenCalledTimes(2);
  });

  it('keeps exactly 12000 characters of reply', async () => {
    const m = model(provider([{ type: 'segment', id: 'a', text: 'x'.repeat(12000) }, { type: 'done' }]));
    await m.send('长一点');
    expect(m.latest).toMatchObject({ status: 'complete' });
    expect(m.latest.text).toHaveLength(12000);
  });

  it('retries by replacing the failed reply', async () => {
    let attempt = 0;
    const source = provider(function* () {
      attempt += 1;
      if (attempt === 1) throw new Error('坏了');
      yield { type: 'segment', id: 'ok', text: '好了' };
      yield { type: 'done' };
    });
    const m = model(source);
    await m.send('再来');
    expect(await m.retry()).toBe(true);
    expect(m.messages.map((x) => [x.role, x.text, x.status])).toEqual([
      ['user', '再来', 'complete'],
      ['assistant', '好了', 'complete'],
    ]);
    expect(m.error).toBe('');
    expect(await m.retry()).toBe(false);
    expect(source.calls[1].messages).toEqual([{ role: 'user', text: '再来', file: null }]);
  });
});

describe('stopping', () => {
  it('stops a pending reply, and its late answer changes nothing', async () => {
    const source = heldProvider();
    const m = model(source);
    const sent = m.send('等等');
    await flush();
    expect(m).toMatchObject({ busy: true });
    expect(m.latest.status).toBe('pending');
    m.onCancelPerformance.mockClear();

    m.stop();
    expect(source.held[0].signal.aborted).toBe(true);
    expect(m.latest.status).toBe('stopped');
    expect(m).toMatchObject({ busy: false, error: '', canRetry: true });
    expect(m.onCancelPerformance).toHaveBeenCalledTimes(1);

    const changes = m.onChange.mock.calls.length;
    source.held[0].resolve('迟到的回答');
    await sent;
    expect(m.latest).toMatchObject({ text: '', status: 'stopped' });
    expect(m.onChange).toHaveBeenCalledTimes(changes);
  });

  it('lets a newer send supersede the running reply', async () => {
    const source = heldProvider();
    const m = model(source);
    const first = m.send('一');
    await flush();
    const second = m.send('二');
    await flush();
    source.held[1].resolve('答二');
    source.held[0].resolve('答一');
    await Promise.all([first, second]);
    expect(m.messages.map((x) => [x.role, x.text, x.status])).toEqual([
      ['user', '一', 'complete'],
      ['assistant', '', 'stopped'],
      ['user', '二', 'complete'],
      ['assistant', '答二', 'complete'],
    ]);
    expect(m.busy).toBe(false);
  });

  it('stops the pet and notifies even when nothing runs', () => {
    const m = model(provider());
    m.stop();
    expect(m.onCancelPerformance).toHaveBeenCalledTimes(1);
    expect(m.onChange).toHaveBeenCalledTimes(1);
  });
});

describe('limits and history', () => {
  it.each([
    ['2001 characters', 'x'.repeat(2001), null],
    ['blank text without a file', '   ', null],
    ['blank text with a file that has no id', '', { url: 'u' }],
  ])('ignores %s, without even stopping', async (_, text, file) => {
    const m = model(provider());
    expect(await m.send(text, file)).toBe(false);
    expect(m.messages).toEqual([]);
    expect(m.onCancelPerformance).not.toHaveBeenCalled();
  });

  it('sends 2000 characters, and a picture without text', async () => {
    const m = model(provider());
    expect(await m.send(` ${'x'.repeat(2000)} `)).toBe(true);
    expect(await m.send('', { id: 'f1' })).toBe(true);
    expect(m.messages.filter((x) => x.role === 'user').map((x) => x.text.length)).toEqual([2000, 0]);
  });

  it('drops the two oldest messages once a send would pass 59', async () => {
    const m = model(provider());
    m.replaceHistory(history(60));
    await m.send('新的');
    expect(m.messages).toHaveLength(60);
    expect(m.messages[0].id).toBe('m2');
    expect(m.messages.at(-2).text).toBe('新的');
  });

  it('replaces the history with the last 60 entries as completed messages', () => {
    const m = model(provider());
    const list = history(62);
    list[61] = { role: 'assistant', text: 42, messageId: 'srv', file: { id: 'f' } };
    list[60] = { id: 'm60', role: 'user', status: 'pending' };
    m.replaceHistory(list);
    expect(m.messages).toHaveLength(60);
    expect(m.messages[0].id).toBe('m2');
    expect(m.messages.at(-2)).toEqual({ id: 'm60', role: 'user', text: '', status: 'complete' });
    expect(m.messages.at(-1)).toEqual({ id: '1000-1', role: 'assistant', text: '42', messageId: 'srv', file: { id: 'f' }, status: 'complete' });
  });

  it('changes provider, keeping the messages only when asked', () => {
    const m = model(provider());
    m.replaceHistory(history(3));
    m.error = '旧错误';
    const next = provider();
    m.useProvider(next, true);
    expect(m).toMatchObject({ provider: next, error: '' });
    expect(m.messages).toHaveLength(3);
    m.useProvider(provider());
    expect(m.messages).toEqual([]);
  });
});

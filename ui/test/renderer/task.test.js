// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MessageRenderer } from '../../src/renderer/MessageRenderer.js';
import { drawStateHtml } from '../../src/renderer/drawState.js';

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** An api whose answers the test hands out one request at a time. */
function scriptedApi() {
  const requests = [];
  const api = vi.fn((path, body, signal) => {
    const request = { path, body, signal, ...deferred() };
    requests.push(request);
    return request.promise;
  });
  return { api, requests };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const DRAW_REPLY = '两张图\n[[agent_draw tag=猫]]\n[[agent_draw size=square tag=狗]]';
const input = (fields) => ({ sessionId: 's1', messageId: 'm1', role: 'assistant', segmented: true, liveArrived: false, ...fields });

let api;
let requests;
beforeEach(() => {
  document.head.innerHTML = '';
  document.body.innerHTML = '';
  ({ api, requests } = scriptedApi());
});

describe('emojis', () => {
  it('fills a container bound before the emojis are there', async () => {
    const load = deferred();
    const renderer = new MessageRenderer({ loadEmojis: () => load.promise });
    const task = renderer.render(input({ text: 'hi :wave:' }));
    const element = document.createElement('div');
    task.bind(element);
    expect(element.innerHTML).toBe('');
    load.resolve([{ name: 'wave', url: 'https://e/wave.png' }]);
    expect(await task.settled).toContain('src="https://e/wave.png"');
    expect(element.innerHTML).toContain('class="msk-emoji-img msk-zoom"');
  });

  it('loads once for tasks started together, even when the first one is aborted', async () => {
    const load = deferred();
    const loadEmojis = vi.fn(() => load.promise);
    const renderer = new MessageRenderer({ loadEmojis });
    const first = renderer.render(input({ text: ':wave:' }));
    const second = renderer.render(input({ text: ':wave:' }));
    first.cancel();
    expect(await first.settled).toBe('');
    load.resolve([{ name: 'wave', url: 'https://e/wave.png' }]);
    expect(await second.settled).toContain('https://e/wave.png');
    expect(loadEmojis).toHaveBeenCalledTimes(1);
    expect(loadEmojis.mock.calls[0][0].aborted).toBe(false);
  });

  it('renders codes as text after a failed load, and asks again next time', async () => {
    const loadEmojis = vi
      .fn()
      .mockRejectedValueOnce(new Error('down'))
      .mockResolvedValueOnce([{ name: 'wave', url: 'https://e/w.png' }]);
    const renderer = new MessageRenderer({ loadEmojis });
    expect(await renderer.render(input({ text: ':wave:' })).settled).toContain('<span class="mfm-emoji">:wave:</span>');
    expect(await renderer.render(input({ text: ':wave:' })).settled).toContain('https://e/w.png');
    expect(loadEmojis).toHaveBeenCalledTimes(2);
  });
});

describe('picture cards', () => {
  const runtime = (fields) => ({ info: { index: 1 }, result: null, parked: false, busy: false, done: false, ...fields });
  const spinner = '<div class="msk-draw-state"><span class="msk-draw-spinner" aria-hidden="true"></span> 图片生成中...</div>';
  const retry = '<div class="msk-draw-foot"><button type="button" class="msk-draw-btn" data-msk-action="retry" data-msk-draw-index="1">重新生成</button></div>';
  it.each([
    ['busy', { busy: true }, spinner],
    [
      'parked',
      { parked: true },
      '<div class="msk-draw-state">尚未生成</div><div class="msk-draw-foot"><button type="button" class="msk-draw-btn" data-msk-action="generate" data-msk-draw-index="1">立即生成</button></div>',
    ],
    ['waiting', {}, '<div class="msk-draw-state">图片生成中...</div>'],
    [
      'image',
      { result: { status: 'succeeded', url: '', thumbnailUrl: 'https://i/t.png' } },
      `<img class="msk-draw-image msk-zoom" src="https://i/t.png" alt="配图" loading="lazy">${retry}`,
    ],
    ['image with an unusable url', { result: { status: 'succeeded', url: 'data:x' } }, '<div class="msk-draw-state">图片生成中...</div>'],
    ['succeeded without url', { result: { status: 'succeeded' } }, spinner],
    ['in progress', { result: { status: 'queued' } }, spinner],
    ['blocked flag', { result: { status: 'succeeded', url: 'https://i/a.png', isBlocked: true } }, '<div class="msk-draw-state">图片已被审核封禁</div>'],
    ['cleaned', { result: { status: 'auto_cleaned' } }, '<div class="msk-draw-state">图片已自动清理</div>'],
    ['deleted', { result: { status: 'deleted' } }, '<div class="msk-draw-state">图片已删除</div>'],
    [
      'failed, known code',
      { result: { status: 'failed', errorCode: 'AGENT_IMAGE_INSUFFICIENT_CREDIT' } },
      `<div class="msk-draw-state msk-draw-error">生成失败：智能体额度不足</div>${retry}`,
    ],
    ['failed, other code', { result: { status: 'failed', errorCode: 'X<Y' } }, `<div class="msk-draw-state msk-draw-error">生成失败：X&lt;Y</div>${retry}`],
    ['failed, no code', { result: { status: 'failed', errorCode: null } }, `<div class="msk-draw-state msk-draw-error">生成失败：生成失败</div>${retry}`],
  ])('%s', (_, fields, html) => {
    expect(drawStateHtml(runtime(fields))).toBe(html);
  });

  it('asks the status of every picture once; a null answer parks it', async () => {
    const renderer = new MessageRenderer({ api });
    const task = renderer.render(input({ text: DRAW_REPLY }));
    await flush();
    expect(requests.map((r) => [r.path, r.body])).toEqual([
      ['agents/images/placeholder-status', { sessionId: 's1', messageId: 'm1', placeholderIndex: 0 }],
      ['agents/images/placeholder-status', { sessionId: 's1', messageId: 'm1', placeholderIndex: 1 }],
    ]);
    requests[0].resolve(null);
    requests[1].reject(new Error('offline'));
    const html = await task.settled;
    expect(html.match(/立即生成/g)).toHaveLength(2);
  });

  it('generates on click, regenerates with the previous id, and refuses ids holding ":"', async () => {
    const renderer = new MessageRenderer({ api });
    const task = renderer.render(input({ text: '[[agent_draw tag=猫]]' }));
    const element = document.createElement('div');
    task.bind(element);
    await flush();
    requests[0].resolve(null);
    await task.settled;
    element.querySelector('[data-msk-action="generate"]').click();
    expect(element.innerHTML).toContain('msk-draw-spinner');
    expect(requests[1].body).toEqual({ sessionId: 's1', messageId: 'm1', placeholderIndex: 0, regenerate: false, regenerationOfId: null });
    element.querySelector('.msk-draw-card').click(); // a click outside the button does nothing
    expect(requests).toHaveLength(2);
    requests[1].resolve({ id: 'abc', status: 'succeeded', url: 'https://i/abc.png' });
    await flush();
    expect(element.querySelector('img.msk-draw-image').getAttribute('src')).toBe('https://i/abc.png');
    element.querySelector('[data-msk-action="retry"]').click();
    expect(requests[2].body).toMatchObject({ regenerate: true, regenerationOfId: 'abc' });
    requests[2].resolve({ id: 'a:b', status: 'succeeded', url: 'https://i/ab.png' });
    await flush();
    element.querySelector('[data-msk-action="retry"]').click();
    expect(requests[3].body).toMatchObject({ regenerate: true, regenerationOfId: null });
  });

  it('parks again when picture generation is not configured, but shows the code on a retry', async () => {
    const renderer = new MessageRenderer({ api, drawModelReady: false });
    const task = renderer.render(input({ text: '[[agent_draw tag=猫]]' }));
    const element = document.createElement('div');
    task.bind(element);
    await task.settled;
    expect(requests).toHaveLength(0);
    element.querySelector('[data-msk-action="generate"]').click();
    requests[0].resolve({ status: 'failed', errorCode: 'AGENT_IMAGE_NOT_CONFIGURED' });
    await flush();
    expect(element.innerHTML).toContain('立即生成');
    const runtime = task.runtimes.get(0);
    runtime.result = { id: 'r1', status: 'failed', errorCode: null };
    task.emit();
    element.querySelector('[data-msk-action="retry"]').click();
    requests[1].resolve({ status: 'failed', errorCode: 'AGENT_IMAGE_NOT_CONFIGURED' });
    await flush();
    expect(element.textContent).toContain('生成失败：AGENT_IMAGE_NOT_CONFIGURED');
  });

  it.each([
    ['a failed request', (request) => request.reject(new Error('网络异常，请稍后重试。'))],
    ['an answer that is not an object', (request) => request.resolve('ok')],
  ])('shows a failure with a retry button after %s', async (_, answer) => {
    const renderer = new MessageRenderer({ api, drawModelReady: false });
    const task = renderer.render(input({ text: '[[agent_draw tag=猫]]' }));
    const element = document.createElement('div');
    task.bind(element);
    await task.settled;
    element.querySelector('[data-msk-action="generate"]').click();
    answer(requests[0]);
    await flush();
    expect(element.querySelector('.msk-draw-error').textContent).toBe('生成失败：生成失败');
    expect(element.querySelector('[data-msk-action="retry"]')).not.toBeNull();
  });
});

describe('server text and the picture markers', () => {
  it('an emoji address holding U+0000 cannot stand in for a picture card', async () => {
    const renderer = new MessageRenderer({ api, emojis: [{ name: 'evil', url: 'https://e.test/\u00000\u0000' }] });
    const task = renderer.render(input({ text: ':evil: [[agent_draw tag=t]]' }));
    await flush();
    requests[0].resolve(null);
    const html = await task.settled;
    const element = document.createElement('div');
    element.innerHTML = html;
    const images = [...element.querySelectorAll('img')];
    expect(images.map((image) => image.getAttribute('src'))).toEqual(['https://e.test/\uFFFD0\uFFFD']);
    expect(element.querySelectorAll('[data-msk-action="generate"]')).toHaveLength(1);
    expect(element.querySelectorAll('.msk-draw-body .msk-draw-state')).toHaveLength(1);
    expect(element.textContent).not.toContain('<');
  });
});

describe('tasks', () => {
  it('stops emitting after cancelAll and settles with the HTML it had', async () => {
    const onUpdate = vi.fn();
    const renderer = new MessageRenderer({ api });
    const task = renderer.render(input({ text: DRAW_REPLY, onUpdate }));
    await flush();
    const before = task.html;
    renderer.cancelAll();
    expect(requests.every((r) => r.signal.aborted)).toBe(true);
    requests[0].resolve({ status: 'succeeded', url: 'https://i/x.png' });
    expect(await task.settled).toBe(before);
    await flush();
    expect(onUpdate).toHaveBeenCalledTimes(1);
    expect(renderer.tasks.size).toBe(0);
  });

  it('is aborted by its input signal, even one aborted before it starts', async () => {
    const renderer = new MessageRenderer({ api });
    const element = document.createElement('div');
    const early = renderer.render(input({ text: '你好', signal: AbortSignal.abort() }));
    early.bind(element);
    expect(await early.settled).toBe('');
    expect(element.innerHTML).toBe('');
    const controller = new AbortController();
    const task = renderer.render(input({ text: DRAW_REPLY, signal: controller.signal }));
    await flush();
    controller.abort();
    expect(task.aborted).toBe(true);
    expect(task.signal.aborted).toBe(true);
  });

  it('hands links and images to the context instead of navigating', async () => {
    const openUrl = vi.fn();
    const onImageClick = vi.fn();
    const renderer = new MessageRenderer({ openUrl, onImageClick, emojis: [{ name: 'w', url: 'https://e/w.png' }] });
    const task = renderer.render(input({ text: '[站](https://x.com/?a=1&b=2) :w:', segmented: false }));
    const element = document.createElement('div');
    document.body.append(element);
    await task.settled;
    task.bind(element);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    element.querySelector('a').dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(openUrl).toHaveBeenCalledWith('https://x.com/?a=1&b=2');
    element.querySelector('img.msk-zoom').click();
    expect(onImageClick).toHaveBeenCalledWith('https://e/w.png');
  });

  it('adds the style element once and lets the last task own a shared element', async () => {
    const openUrl = vi.fn();
    const renderer = new MessageRenderer({ openUrl });
    const element = document.createElement('div');
    const first = renderer.render(input({ text: '[a](https://a.com)' }));
    const second = renderer.render(input({ text: '[b](https://b.com)' }));
    await Promise.all([first.settled, second.settled]);
    first.bind(element);
    second.bind(element);
    first.bind(document.createElement('div'));
    expect(document.querySelectorAll('#msk-render-styles')).toHaveLength(1);
    element.querySelector('a').click();
    expect(openUrl.mock.calls).toEqual([['https://b.com']]);
  });

  it('reports a heart-rate range and reads the image preference at every render', async () => {
    const onHeartRate = vi.fn();
    const context = { api, onHeartRate, showGeneratedImages: true };
    const renderer = new MessageRenderer(context);
    await renderer.render(input({ text: '[[heart_rate: 90, 80]] 好' })).settled;
    expect(onHeartRate).toHaveBeenCalledWith({ min: 80, max: 90 });
    context.showGeneratedImages = false;
    const html = await renderer.render(input({ text: '[[agent_draw tag=猫]]\n好' })).settled;
    expect(html).not.toContain('msk-draw-card');
  });

  it('asks nothing about pictures in user messages', async () => {
    const renderer = new MessageRenderer({ api });
    const html = await renderer.render(input({ role: 'user', text: '[[agent_draw tag=猫]]' })).settled;
    expect(html).toBe('<div class="msk-segment"><p>[[agent_draw tag=猫]]</p></div>');
    expect(requests).toHaveLength(0);
  });
});

it('settles even when a lookup of the caller throws', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const renderer = new MessageRenderer({
    resolveSticker: () => {
      throw new Error('broken lookup');
    },
  });
  expect(await renderer.render(input({ text: '[[agent_sticker key=a]]' })).settled).toBe('');
  expect(error).toHaveBeenCalledWith('[chat] render failed', expect.any(Error));
  expect(renderer.tasks.size).toBe(0);
  error.mockRestore();
});

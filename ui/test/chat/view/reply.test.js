// Sending, the paged reply with its cues, the error panel, stopping, and image attachments, against the local agent server.
import { describe, expect, it, vi } from 'vitest';
import { TEST_TOKEN, redirectingFetch, sharedAgentServer } from '../../agent-server/harness.js';
import { enteredChat, settle, text, typeAndSend } from './viewHarness.js';

vi.setConfig({ testTimeout: 120000 });

const agent = sharedAgentServer();

const open = () => enteredChat(agent.server, { token: TEST_TOKEN, fetchImpl: redirectingFetch(agent.server).fetchImpl });
const logged = (path) => agent.server.log.filter((entry) => entry.path === path);
const hint = (chat) => text(chat.doc.querySelector('.page-hint'));
const statusLine = (chat) => text(chat.doc.querySelector('.chat-status'));
const click = (chat, node) => node.dispatchEvent(new chat.win.MouseEvent('click', { bubbles: true, cancelable: true }));

describe('a reply', () => {
  it('is played page by page: its cue goes to the pet once, the text page types, a click finishes and a last click closes', async () => {
    const chat = await open();
    const { doc, view } = chat;
    typeAndSend(chat, '你好');
    expect(doc.querySelector('.typing-dots')).not.toBeNull();
    expect(doc.querySelector('.gal-panel').hidden).toBe(false);
    expect(doc.body.dataset.chatLayout).toBe('reply');
    expect(doc.querySelector('textarea').value).toBe('');
    await settle(() => chat.native.named('set_chat_state').some((state) => state.busy), 'busy state published');

    await settle(() => view.playing, 'reply rendered');
    // The reply opens with a cue page: nothing to read, the pet gets its cue at once.
    expect(chat.cues).toEqual([{ expression: 'happy', action: 'wave' }]);
    // The cue page, the text, and the emoji on a page of its own.
    expect(view.segments.map((page) => page.classList.contains('msk-cue'))).toEqual([true, false, false]);
    expect(doc.querySelector('.msk-cue').dataset.dispatched).toBe('1');
    expect(hint(chat)).toBe('点击继续 0/2');

    chat.clock.advance(400);
    expect(view.pageIndex).toBe(1);
    expect(view.typewriter.typing).toBe(true);
    expect(hint(chat)).toBe('1/2');
    click(chat, doc.querySelector('.gal-content'));
    expect(view.typewriter.typing).toBe(false);
    expect(text(view.segments[1])).toBe('你好呀！我是 Nuvel，今天也请多指教。');
    expect(hint(chat)).toBe('点击继续 1/2');
    expect(doc.querySelector('.page-hint').classList.contains('blink')).toBe(true);

    click(chat, doc.querySelector('.gal-content'));
    expect([view.pageIndex, view.segments[1].hidden, view.typewriter.typing]).toEqual([2, true, true]);
    expect(hint(chat)).toBe('2/2');
    chat.clock.advance(200);
    expect(view.segments[2].querySelector('img').classList.contains('tw-reveal')).toBe(true);
    expect(hint(chat)).toBe('点击收起 2/2');

    const cancelsBefore = chat.cancels.length;
    click(chat, doc.querySelector('.gal-content'));
    expect(chat.cancels.length).toBe(cancelsBefore + 1);
    expect(doc.querySelector('.gal-panel').classList.contains('leaving')).toBe(true);
    chat.clock.advance(150);
    expect(doc.querySelector('.gal-panel').hidden).toBe(true);
    expect(doc.body.dataset.chatLayout).toBe('composer');
    await settle(() => logged('/agents/sessions/read').length === 1, 'session marked read');
    expect(chat.cues).toHaveLength(1);
  });

  it('shows the error panel with a retry that sends the same request again', async () => {
    const chat = await open();
    const { doc, view } = chat;
    agent.server.addFault({ path: '/agents/messages/send', status: 400, json: { error: { code: 'AGENT_REPLY_PENDING', message: 'pending' } } });
    typeAndSend(chat, '在吗');
    await settle(() => doc.querySelector('.reply-error'), 'error panel');
    expect(text(doc.querySelector('.reply-error p'))).toBe('上一条回复还在生成，稍等片刻再发。');
    expect(statusLine(chat)).toBe('回复未完成');
    expect(doc.querySelector('.chat-composer').classList.contains('errored')).toBe(true);

    const retry = doc.querySelector('.reply-error button');
    expect(text(retry)).toBe('重新发送');
    retry.click();
    expect(doc.querySelector('.typing-dots')).not.toBeNull();
    await settle(() => view.playing, 'reply after retry');
    expect(statusLine(chat)).toBe('');
    const [first, second] = logged('/agents/messages/send').map((entry) => entry.body.clientRequestId);
    expect(second).toBe(first);
  });

  it('stops waiting: the panel sinks away, the status line explains and the busy state is cleared', async () => {
    const chat = await open();
    const { doc, view } = chat;
    agent.server.addFault({ path: '/agents/messages/send', action: 'stall' });
    typeAndSend(chat, '讲个故事');
    await settle(() => logged('/agents/messages/send').length === 1, 'request sent');
    const stop = doc.querySelector('.stop');
    expect(stop.disabled).toBe(false);
    expect(doc.querySelector('textarea').readOnly).toBe(true);
    expect(doc.querySelector('textarea').placeholder).toBe('Nuvel 正在想……');
    stop.click();
    expect(view.controller.latest.status).toBe('stopped');
    expect(statusLine(chat)).toBe('已停止等待；服务器可能仍在生成，可在记录中刷新。');
    expect(stop.disabled).toBe(true);
    chat.clock.advance(150);
    expect(doc.querySelector('.gal-panel').hidden).toBe(true);
    await settle(() => chat.native.named('set_chat_state').at(-1).busy === false, 'idle state published');
  });

  it('closing the view during playback stops the pet and hides the chat window', async () => {
    const chat = await open();
    typeAndSend(chat, '你好');
    await settle(() => chat.view.playing, 'reply rendered');
    const cancels = chat.cancels.length;
    chat.doc.querySelector('.close-window').click();
    expect(chat.doc.querySelector('.chat-shell').classList.contains('shell-exit')).toBe(true);
    chat.clock.advance(150);
    expect(chat.view.isOpen).toBe(false);
    expect(chat.cancels.length).toBeGreaterThan(cancels);
    expect(chat.doc.body.dataset.chatLayout).toBe('closed');
    expect(chat.doc.querySelector('.chat-launcher').hidden).toBe(false);
    await settle(() => chat.native.named('hide_chat').length === 1, 'hide_chat');
  });
});

describe('an image', () => {
  const image = (bytes, type = 'image/png', name = '') => new File([new Uint8Array(bytes)], name, { type });

  function paste(chat, file) {
    const event = new chat.win.Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'clipboardData', {
      value: {
        items: [
          { kind: 'string', type: 'text/plain', getAsFile: () => null },
          { kind: 'file', type: file.type, getAsFile: () => file },
        ],
      },
    });
    chat.doc.querySelector('textarea').dispatchEvent(event);
    return event;
  }

  it('pasted alone is uploaded as image.png and sent with an empty text; a failed upload is retried by the next send', async () => {
    const chat = await open();
    const { doc, view } = chat;
    const event = paste(chat, image(64));
    expect(event.defaultPrevented).toBe(true);
    const box = doc.querySelector('.composer-attachment');
    expect(box.hidden).toBe(false);
    expect(doc.querySelector('.composer-attachment img').getAttribute('src')).toMatch(/^blob:/);
    expect(doc.querySelector('.chat-composer').classList.contains('empty')).toBe(false);

    agent.server.addFault({ path: '/drive/files/create', status: 400, json: { error: { code: 'FILE_TOO_BIG', message: 'big' } } });
    typeAndSend(chat, '');
    expect(text(doc.querySelector('.attachment-state'))).toBe('上传中');
    expect(doc.querySelector('.attach').disabled).toBe(true);
    await settle(() => box.classList.contains('failed'), 'failed upload');
    expect(text(doc.querySelector('.attachment-state'))).toBe('上传失败');
    expect(statusLine(chat)).toBe('图片超过服务器允许的大小。');
    expect(box.classList.contains('uploading')).toBe(false);

    typeAndSend(chat, '');
    await settle(() => view.playing, 'reply to the image');
    const uploads = logged('/drive/files/create');
    expect(uploads).toHaveLength(2);
    expect(uploads[1].body).toMatchObject({ name: 'image.png', file: { fileName: 'image.png', type: 'image/png', size: 64 } });
    const sent = logged('/agents/messages/send');
    expect(sent).toHaveLength(1);
    expect(sent[0].body.text).toBe('');
    expect(typeof sent[0].body.fileId).toBe('string');
    expect(box.hidden).toBe(true);
    expect(view.controller.messages.at(-2)).toMatchObject({ role: 'user', file: { id: sent[0].body.fileId } });
  });

  it('is refused when too large or not an image; a good one next clears the refusal', async () => {
    const chat = await open();
    const { view, doc } = chat;
    view.setAttachment(image(21 * 1024 * 1024));
    expect(statusLine(chat)).toBe('图片太大了（上限 20MB）。');
    expect(view.attachment).toBeNull();
    view.setAttachment(new File(['x'], 'a.txt', { type: 'text/plain' }));
    expect(statusLine(chat)).toBe('只能发送图片。');
    view.setAttachment(image(8, 'image/jpeg'));
    expect(statusLine(chat)).toBe('');
    expect(view.attachment.name).toBe('image.jpg');
    doc.querySelector('.remove-attachment').click();
    expect(view.attachment).toBeNull();
    expect(doc.querySelector('.composer-attachment').hidden).toBe(true);
  });

  it('is not attached from a paste while a reply is awaited', async () => {
    const chat = await open();
    agent.server.addFault({ path: '/agents/messages/send', action: 'stall' });
    typeAndSend(chat, '等等');
    const event = paste(chat, image(16));
    expect(event.defaultPrevented).toBe(false);
    expect(chat.view.attachment).toBeNull();
    chat.doc.querySelector('.stop').click();
  });
});

import { DEFAULT_CHARACTER_ID, DEFAULT_DIALOGUE_STYLE_ID } from './character.js';
import { MAX_UPLOAD_BYTES, RETRYABLE_PATHS } from './constants.js';
import { driveFileName } from './driveFileName.js';
import {
  TEXT_NETWORK,
  TEXT_SERVER_FAILED,
  TEXT_TIMEOUT,
  TEXT_TOKEN_LACKS_PERMISSIONS,
  TEXT_TOO_LARGE,
  failure as fail,
  isAccountFailure,
  refusalText,
  retryAfterMs,
} from './failures.js';
import { MISSKEY_ORIGIN } from './origin.js';
import { combineSignals, isTimeout, sleep, throwIfAborted } from './signals.js';
import { randomUuid } from './uuid.js';

const REPLY_WAIT_MS = 90000;
const USER_MESSAGE_SLACK_MS = 15000;
const TEXT_NOT_DELIVERED = '发送可能未送达，请在「记录」里刷新确认后重试。';

// Harmless requests that a token without the chat's permissions is refused: listing (read:chat),
// marking a session that does not exist as read (write:chat) and changing a drive file that does
// not exist (write:drive). A server checks the permission before it looks at the parameters.
const PERMISSION_PROBES = [
  ['/agents/sessions/list-mine', {}],
  ['/agents/sessions/read', { sessionId: '' }],
  ['/drive/files/update', { fileId: '' }],
];

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function errorOf(data) {
  return isObject(data) && data.error != null ? data.error : null;
}

const isOk = (status) => status >= 200 && status <= 299;

function isBlank(value) {
  return typeof value !== 'string' || value.trim() === '';
}

// U+0000 marks the renderer's own placeholders; no text from the server keeps it.
const dropNul = (_, value) => (typeof value === 'string' ? value.replaceAll('\u0000', '') : value);

function parseJson(text) {
  try {
    return JSON.parse(text, dropNul);
  } catch {
    return null;
  }
}

/**
 * Reads the answer's body while the caller's signal is still attached, so a
 * server that stalls after its headers can be abandoned.
 */
async function readBody(response, callerSignal, failureText) {
  try {
    return parseJson(await response.text());
  } catch {
    if (callerSignal?.aborted) throw callerSignal.reason;
    throw fail(failureText);
  }
}

async function fetchWithin(fetchImpl, url, init, callerSignal, timeoutMs, texts) {
  const combined = combineSignals([callerSignal], timeoutMs);
  try {
    let response;
    try {
      response = await fetchImpl(url, { ...init, signal: combined.signal });
    } catch (error) {
      if (callerSignal?.aborted) throw error;
      if (isTimeout(combined.signal.reason) || isTimeout(error)) throw fail(texts.timeout);
      throw fail(texts.network);
    }
    // The time limit covers the request up to the headers; the body may take its time.
    combined.clearTimer();
    const waitMs = retryAfterMs(response.headers?.get?.('retry-after'), Date.now());
    const data = await readBody(response, callerSignal, texts.network);
    return { status: response.status, data, retryAfterMs: waitMs };
  } finally {
    combined.dispose();
  }
}

/** The user's message and the reply after it in a timeline, as far as they are there. */
function findSent(messages, { text, fileId, startedAt }) {
  const sent = (message) =>
    message.role === 'user' &&
    (fileId != null ? message.file?.id === fileId : message.content === text) &&
    Date.parse(message.createdAt) >= startedAt - USER_MESSAGE_SLACK_MS;
  let userIndex = -1;
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    if (sent(messages[i])) {
      userIndex = i;
      break;
    }
  }
  if (userIndex < 0) return { userSeen: false, reply: null };
  const reply = messages.slice(userIndex + 1).find((m) => m.role === 'assistant' && !isBlank(m.content));
  return { userSeen: true, reply: reply ? { text: reply.content, messageId: reply.id } : null };
}

/** What post says of a refusal the shared texts leave open; a server's English stays out of a 500's text. */
function otherRefusal(status, error) {
  if (typeof error?.message === 'string' && error.message) return status >= 500 ? TEXT_SERVER_FAILED : `服务器拒绝了请求：${error.message}`;
  return `请求失败（${status}）。`;
}

function sendRefusal(status, error) {
  if (error) return '服务器暂时无法完成请求，请稍后重试。';
  return status >= 500 ? '服务器暂时不可用，请稍后重试。' : `请求失败（${status}）。`;
}

function sortedBy(list, compare) {
  return [...list].sort(compare);
}

function byId(a, b) {
  return String(a?.id ?? '').localeCompare(String(b?.id ?? ''));
}

function toSessionSummary(entry) {
  return {
    id: entry.id,
    name: entry.name,
    characterId: entry.characterId,
    characterName: entry.characterName,
    characterAvatar: entry.characterAvatar ?? null,
    lastMessageAt: entry.lastMessageAt,
    lastMessagePreview: entry.lastMessagePreview,
    hasUnread: entry.hasUnread,
  };
}

/** A small client of Misskey's HTTP API and of the server's agent endpoints. */
export class MisskeyClient {
  constructor(token, fetchImpl = globalThis.fetch.bind(globalThis)) {
    this.token = token;
    this.fetchImpl = fetchImpl;
  }

  postRaw(path, body, signal, timeoutMs) {
    return fetchWithin(
      this.fetchImpl,
      `${MISSKEY_ORIGIN}/api${path}`,
      {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ i: this.token, ...body }),
      },
      signal,
      timeoutMs,
      { timeout: TEXT_TIMEOUT, network: TEXT_NETWORK },
    );
  }

  async post(path, body, signal, timeoutMs = 30000) {
    let answer;
    try {
      answer = await this.postRaw(path, body, signal, timeoutMs);
    } catch (error) {
      if (signal?.aborted || !RETRYABLE_PATHS.includes(path) || String(error?.message).includes('超时')) throw error;
      await sleep(600, signal);
      answer = await this.postRaw(path, body, signal, timeoutMs);
    }
    const { status, data, retryAfterMs: waitMs } = answer;
    const error = errorOf(data);
    if (!isOk(status) || error) throw fail(refusalText(status, error, waitMs) ?? otherRefusal(status, error), waitMs);
    return data;
  }

  async validate(signal) {
    const data = await this.post('/i', {}, signal, 15000);
    if (!isObject(data) || typeof data.id !== 'string') throw fail('授权无效，请重新连接。');
    const username = typeof data.username === 'string' ? data.username : String(data.username ?? '');
    return { id: data.id, username, name: data.name ?? null };
  }

  /** Fails with a text that says so when the token may not use what the chat needs. */
  async checkPermissions(signal) {
    const probe = ([path, body]) =>
      this.postRaw(path, body, signal, 15000).catch((error) => {
        if (signal?.aborted) throw error;
        return null;
      });
    const answers = await Promise.all(PERMISSION_PROBES.map(probe));
    if (answers.some((answer) => errorOf(answer?.data)?.code === 'PERMISSION_DENIED')) throw fail(TEXT_TOKEN_LACKS_PERMISSIONS);
  }

  async listNuvelSessions(signal) {
    const data = await this.post('/agents/sessions/list-mine', {}, signal);
    // On every server, only this pet's character: its cues would be played over another's replies.
    return (Array.isArray(data) ? data : []).filter((entry) => isObject(entry) && entry.characterId === DEFAULT_CHARACTER_ID).map(toSessionSummary);
  }

  async markSessionRead(sessionId, signal) {
    await this.post('/agents/sessions/read', { sessionId }, signal);
  }

  async createSession(signal) {
    const hasStyle = (list) => Array.isArray(list) && list.some((style) => style?.id === DEFAULT_DIALOGUE_STYLE_ID);
    if (!hasStyle(await this.post('/agents/styles/list-usable', {}, signal))) {
      await this.post('/agents/styles/subscribe', { styleId: DEFAULT_DIALOGUE_STYLE_ID }, signal);
      if (!hasStyle(await this.post('/agents/styles/list-usable', {}, signal))) {
        throw fail('当前账号无法使用 Nuvel 的文风，创建会话失败。');
      }
    }
    const created = await this.post(
      '/agents/sessions/create',
      { characterId: DEFAULT_CHARACTER_ID, dialogueStyleId: DEFAULT_DIALOGUE_STYLE_ID, sessionKind: 'community' },
      signal,
    );
    if (typeof created?.id !== 'string') throw fail('创建会话失败。');
    return { id: created.id, characterId: DEFAULT_CHARACTER_ID, name: created.name };
  }

  async uploadFile(file, name, signal, timeoutMs = 90000) {
    if (file.size > MAX_UPLOAD_BYTES) throw fail('图片太大了（上限 20MB）。');
    const fileName = driveFileName(name);
    const form = new FormData();
    form.append('i', this.token);
    form.append('name', fileName);
    form.append('force', 'true');
    form.append('file', file, fileName);
    const {
      status,
      data,
      retryAfterMs: waitMs,
    } = await fetchWithin(this.fetchImpl, `${MISSKEY_ORIGIN}/api/drive/files/create`, { method: 'POST', body: form }, signal, timeoutMs, {
      timeout: '图片上传超时，请检查网络。',
      network: '图片上传失败，请稍后重试。',
    });
    const error = errorOf(data);
    if (!isOk(status) || error) {
      // A proxy in front of the server refuses a large body with its own page, without a code.
      const text = refusalText(status, error, waitMs) ?? (status === 413 ? TEXT_TOO_LARGE : `图片上传失败（${status}）。`);
      throw fail(text, waitMs);
    }
    if (typeof data?.id !== 'string') throw fail('图片上传失败。');
    return { id: data.id, url: data.url ?? null, thumbnailUrl: data.thumbnailUrl ?? null, type: data.type ?? null };
  }

  async send(sessionId, text, signal, clientRequestId = randomUuid(), pollMs = 2500, performance, fileId = null) {
    const startedAt = Date.now();
    const body = { sessionId, text, clientRequestId, performance };
    if (fileId != null) body.fileId = fileId;
    let answer;
    for (let attempt = 0; attempt < 3; attempt += 1) {
      try {
        answer = await this.postRaw('/agents/messages/send', body, signal, 120000);
      } catch (error) {
        if (signal?.aborted) throw error;
        if (error.message === TEXT_NETWORK) return this.afterLostSend(sessionId, text, startedAt, signal, pollMs, fileId);
        // Timed out: the message may have arrived and its reply still be on the way.
        return this.awaitAssistantReply(sessionId, text, startedAt, signal, pollMs, fileId);
      }
      if (errorOf(answer.data)?.code !== 'AGENTS_LLM_FAILED' || attempt === 2) break;
      await sleep(800 * (attempt + 1), signal);
    }
    const { status, data, retryAfterMs: waitMs } = answer;
    const error = errorOf(data);
    if (!isOk(status) || error) throw fail(refusalText(status, error, waitMs) ?? sendRefusal(status, error), waitMs);
    if ((data?.auditCategory != null && data.auditCategory !== '') || (data?.auditReason != null && data.auditReason !== '')) {
      throw fail('这条消息被审核拦截，没有产生回复。');
    }
    if (!isBlank(data?.assistantText) && typeof data.assistantMessageId === 'string' && data.assistantMessageId) {
      return { text: data.assistantText, messageId: data.assistantMessageId };
    }
    return this.awaitAssistantReply(sessionId, text, startedAt, signal, pollMs, fileId);
  }

  /**
   * The send's connection was refused or reset: either the server is not there or it did not
   * take the message, unless the timeline shows it. One look decides instead of a long wait.
   */
  async afterLostSend(sessionId, text, startedAt, signal, pollMs, fileId) {
    const found = findSent(await this.timeline(sessionId, 20, signal), { text, fileId, startedAt });
    if (found.reply) return found.reply;
    if (!found.userSeen) throw fail(TEXT_NOT_DELIVERED);
    return this.awaitAssistantReply(sessionId, text, startedAt, signal, pollMs, fileId);
  }

  async awaitAssistantReply(sessionId, text, startedAt, signal, pollMs, fileId = null) {
    const deadline = Date.now() + REPLY_WAIT_MS;
    let userSeen = false;
    let waitMs = pollMs;
    for (;;) {
      throwIfAborted(signal);
      if (Date.now() >= deadline) break;
      await sleep(waitMs, signal);
      waitMs = pollMs;
      let messages;
      try {
        messages = await this.timeline(sessionId, 20, signal);
      } catch (error) {
        if (signal?.aborted || isAccountFailure(error)) throw error;
        // A server that asks for a pause gets it before the next look.
        if (error.retryAfterMs > pollMs) waitMs = error.retryAfterMs;
        continue;
      }
      const found = findSent(messages, { text, fileId, startedAt });
      if (!found.userSeen) continue;
      userSeen = true;
      if (found.reply) return found.reply;
    }
    throw fail(userSeen ? '回复没有按时到达，请稍后在「记录」里刷新确认。' : TEXT_NOT_DELIVERED);
  }

  async timeline(sessionId, limit = 30, signal) {
    const data = await this.post('/agents/messages/timeline', { sessionId, limit }, signal);
    const messages = (Array.isArray(data) ? data : []).filter(
      (m) => isObject(m) && (m.role === 'user' || m.role === 'assistant') && typeof m.content === 'string',
    );
    return sortedBy(messages, (a, b) => {
      const x = String(a.createdAt ?? '');
      const y = String(b.createdAt ?? '');
      // Messages of the same instant keep their (time-ordered) id order.
      return x < y ? -1 : x > y ? 1 : byId(a, b);
    });
  }

  async messagesAround(sessionId, targetId, signal) {
    const list = (data) => (Array.isArray(data) ? data : []);
    const newer = sortedBy(list(await this.post('/agents/messages/timeline', { sessionId, sinceId: targetId, limit: 20 }, signal)), byId);
    const olderBody = { sessionId, limit: 21 };
    if (newer.length) olderBody.untilId = newer[0].id;
    const older = list(await this.post('/agents/messages/timeline', olderBody, signal));
    return sortedBy([...older, ...newer], byId);
  }
}

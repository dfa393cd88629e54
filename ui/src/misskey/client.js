import { DEFAULT_CHARACTER_ID, DEFAULT_DIALOGUE_STYLE_ID } from './character.js';
import { ERROR_TEXTS, MAX_UPLOAD_BYTES, RETRYABLE_PATHS } from './constants.js';
import { MISSKEY_ORIGIN } from './origin.js';
import { combineSignals, isTimeout, sleep, throwIfAborted } from './signals.js';
import { randomUuid } from './uuid.js';

const TEXT_EXPIRED = '连接已失效，请重新授权。';
const TEXT_TIMEOUT = '请求超时，请检查网络。';
const TEXT_NETWORK = '网络异常，请稍后重试。';
const REPLY_WAIT_MS = 90000;
const USER_MESSAGE_SLACK_MS = 15000;

function fail(text) {
  return new Error(text);
}

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function errorOf(data) {
  return isObject(data) && data.error != null ? data.error : null;
}

function isExpired(status, error) {
  return status === 401 || status === 403 || error?.code === 'CREDENTIAL_REQUIRED';
}

function knownText(error) {
  return typeof error?.code === 'string' && Object.hasOwn(ERROR_TEXTS, error.code) ? ERROR_TEXTS[error.code] : null;
}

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
    const data = await readBody(response, callerSignal, texts.network);
    return { status: response.status, data };
  } finally {
    combined.dispose();
  }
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
    const { status, data } = answer;
    const error = errorOf(data);
    if (status < 200 || status > 299 || error) {
      if (isExpired(status, error)) throw fail(TEXT_EXPIRED);
      const known = knownText(error);
      if (known) throw fail(known);
      if (typeof error?.message === 'string' && error.message) throw fail(`服务器拒绝了请求：${error.message}`);
      throw fail(`请求失败（${status}）。`);
    }
    return data;
  }

  async validate(signal) {
    const data = await this.post('/i', {}, signal, 15000);
    if (!isObject(data) || typeof data.id !== 'string') throw fail('授权无效，请重新连接。');
    const username = typeof data.username === 'string' ? data.username : String(data.username ?? '');
    return { id: data.id, username, name: data.name ?? null };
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
    const form = new FormData();
    form.append('i', this.token);
    form.append('name', name);
    form.append('force', 'true');
    form.append('file', file, name);
    const { status, data } = await fetchWithin(this.fetchImpl, `${MISSKEY_ORIGIN}/api/drive/files/create`, { method: 'POST', body: form }, signal, timeoutMs, {
      timeout: '图片上传超时，请检查网络。',
      network: '图片上传失败，请稍后重试。',
    });
    const error = errorOf(data);
    if (isExpired(status, error)) throw fail(TEXT_EXPIRED);
    if (error || status < 200 || status > 299) throw fail(knownText(error) ?? `图片上传失败（${status}）。`);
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
        // The message may have arrived even though its answer did not.
        return this.awaitAssistantReply(sessionId, text, startedAt, signal, pollMs, fileId);
      }
      if (errorOf(answer.data)?.code !== 'AGENTS_LLM_FAILED' || attempt === 2) break;
      await sleep(800 * (attempt + 1), signal);
    }
    const { status, data } = answer;
    const error = errorOf(data);
    if (isExpired(status, error)) throw fail(TEXT_EXPIRED);
    if (error) throw fail(knownText(error) ?? '服务器暂时无法完成请求，请稍后重试。');
    if (status < 200 || status > 299) {
      throw fail(status >= 500 ? '服务器暂时不可用，请稍后重试。' : `请求失败（${status}）。`);
    }
    if ((data?.auditCategory != null && data.auditCategory !== '') || (data?.auditReason != null && data.auditReason !== '')) {
      throw fail('这条消息被审核拦截，没有产生回复。');
    }
    if (!isBlank(data?.assistantText) && typeof data.assistantMessageId === 'string' && data.assistantMessageId) {
      return { text: data.assistantText, messageId: data.assistantMessageId };
    }
    return this.awaitAssistantReply(sessionId, text, startedAt, signal, pollMs, fileId);
  }

  async awaitAssistantReply(sessionId, text, startedAt, signal, pollMs, fileId = null) {
    const deadline = Date.now() + REPLY_WAIT_MS;
    let userSeen = false;
    for (;;) {
      throwIfAborted(signal);
      if (Date.now() >= deadline) break;
      await sleep(pollMs, signal);
      let messages;
      try {
        messages = await this.timeline(sessionId, 20, signal);
      } catch (error) {
        if (signal?.aborted || String(error?.message).includes('连接已失效')) throw error;
        continue;
      }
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
      if (userIndex < 0) continue;
      userSeen = true;
      const reply = messages.slice(userIndex + 1).find((m) => m.role === 'assistant' && !isBlank(m.content));
      if (reply) return { text: reply.content, messageId: reply.id };
    }
    throw fail(userSeen ? '回复没有按时到达，请稍后在「记录」里刷新确认。' : '发送可能未送达，请在「记录」里刷新确认后重试。');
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

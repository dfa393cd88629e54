// A local stand-in for a Misskey server with the agent service: the endpoints
// the pet calls, scripted replies, fault switches for tests and a request log.
// No framework; binds to 127.0.0.1 only; keeps everything in memory.
import { randomBytes } from 'node:crypto';
import http from 'node:http';
import { MAX_UPLOAD_BYTES } from '../../ui/src/misskey/constants.js';
import { embedPage, isPanel } from './embedPage.js';
import { apiError } from './errors.js';
import { createIdSource } from './ids.js';
import { parseMultipart } from './multipart.js';
import { RateLimits } from './rateLimits.js';
import { CHARACTERS, EMOJI_NAMES, STICKER_KEYS } from './script.js';

const JSON_LIMIT = 1024 * 1024;
const UPLOAD_LIMIT = MAX_UPLOAD_BYTES + 64 * 1024;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const IMAGE_NAME = /^[a-z0-9_-]{1,64}$/;
const SAFE_FILE_TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp']);
const APP_ORIGIN = 'nuvel://app';
// What a MiAuth sign-in of the pet asks for; the server's own token has all of it.
export const CHAT_PERMISSIONS = Object.freeze(['read:account', 'read:chat', 'write:chat', 'read:drive', 'write:drive']);
const DRIVE_NAME_LIMIT = 200;

function isLoopbackOrigin(origin) {
  try {
    const url = new URL(origin);
    return url.protocol === 'http:' && ['127.0.0.1', 'localhost', '[::1]'].includes(url.hostname);
  } catch {
    return false;
  }
}

function isLoopbackCallback(text) {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' && (url.hostname === '127.0.0.1' || url.hostname === 'localhost');
  } catch {
    return false;
  }
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

const characterOf = (id) => CHARACTERS.find((character) => character.id === id) ?? null;
const isStyle = (id) => CHARACTERS.some((character) => character.styleId === id);

// What the "Misskey" button opens in development: the server's own small web page.
const CHAT_PAGE =
  '<!doctype html><meta charset="utf-8"><title>本地 Agent 服务器</title>' +
  '<body style="font-family:sans-serif;max-width:36em;margin:10vh auto;line-height:1.6">' +
  '<h1>本地 Agent 服务器</h1><p>这是开发用的 Misskey 替身，只在本机运行。聊天请回到桌宠的聊天窗口。</p>' +
  `<ul>${CHARACTERS.map((character) => `<li>${character.name}（${character.id}）</li>`).join('')}</ul></body>`;

// Misskey's check of a drive file name.
const isValidFileName = (name) => name.length <= DRIVE_NAME_LIMIT && !name.includes('/') && !name.includes('\\') && !name.includes('..');

function colourOf(name) {
  let hash = 0;
  for (const ch of name) hash = (hash * 31 + ch.codePointAt(0)) >>> 0;
  return `hsl(${hash % 360} 70% 70%)`;
}

function placeholderSvg(name) {
  const label = escapeHtml(name.replace(/[_-]/g, ' '));
  return (
    '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="160" viewBox="0 0 240 160">' +
    `<rect width="240" height="160" rx="16" fill="${colourOf(name)}"/>` +
    `<text x="120" y="86" font-size="18" text-anchor="middle" font-family="sans-serif">${label}</text></svg>`
  );
}

/**
 * Options: token (the account's access token, with every permission the pet asks for; random
 * when absent), port (0 = a free port), allowedOrigins (extra CORS origins), autoApprove (the
 * MiAuth page approves at once), stylesUsable (every character's dialogue style starts usable).
 */
export function createAgentServer(options = {}) {
  const token = options.token || randomBytes(24).toString('hex');
  const allowedOrigins = new Set([APP_ORIGIN, ...(options.allowedOrigins ?? [])]);
  const nextId = createIdSource();
  const rateLimits = new RateLimits();
  const log = [];
  let faults = [];
  let flags = {};
  let tokens;
  let state;

  function reset() {
    faults = [];
    flags = { invalidToken: false, moderation: false, blankReplyPolls: 0, driveFileLimit: null, uploadLimit: UPLOAD_LIMIT };
    rateLimits.set({});
    tokens = new Map([[token, CHAT_PERMISSIONS]]);
    log.length = 0;
    state = {
      user: { id: 'a1nuveltestuser1', username: 'nuvel_tester', name: '测试用户' },
      usableStyles: new Set(options.stylesUsable ? CHARACTERS.map((character) => character.styleId) : []),
      sessions: new Map(),
      files: new Map(),
      placeholders: new Map(),
      miauth: new Map(),
      requestIds: new Map(),
    };
  }
  reset();

  const server = http.createServer((req, res) => {
    handle(req, res).catch(() => {
      if (!res.headersSent) sendError(res, 'INTERNAL_ERROR');
      else res.destroy();
    });
  });
  const url = () => `http://127.0.0.1:${server.address().port}`;
  const fileUrl = (name) => `${url()}/img/${name}.svg`;

  function corsHeaders(req) {
    const origin = req.headers.origin;
    if (!origin || !(allowedOrigins.has(origin) || isLoopbackOrigin(origin))) return {};
    return {
      'access-control-allow-origin': origin,
      'access-control-allow-methods': 'GET, POST, OPTIONS',
      'access-control-allow-headers': 'content-type',
      'access-control-max-age': '600',
      vary: 'Origin',
    };
  }

  function send(res, status, value, headers = {}) {
    const body = value === undefined ? '' : JSON.stringify(value);
    res.writeHead(status, { ...res.cors, 'content-type': 'application/json; charset=utf-8', ...headers });
    res.end(body);
  }

  function sendError(res, code, headers = {}) {
    const [status, value] = apiError(code);
    send(res, status, value, headers);
  }

  /** The body, or null when it grew beyond `limit`; a body too large is read to its end and dropped, as Misskey does. */
  function readBody(req, limit) {
    return new Promise((resolve, reject) => {
      const chunks = [];
      let size = 0;
      req.on('data', (chunk) => {
        size += chunk.length;
        if (size <= limit) chunks.push(chunk);
      });
      req.on('end', () => resolve(size > limit ? null : Buffer.concat(chunks)));
      req.on('error', reject);
    });
  }

  function takeFault(path) {
    const index = faults.findIndex((rule) => rule.path === path);
    if (index < 0) return null;
    const rule = faults[index];
    rule.times -= 1;
    if (rule.times <= 0) faults.splice(index, 1);
    return rule;
  }

  /** Answers true when a fault rule took over the request; "dropAnswer" lets it run first. */
  function applyFault(rule, res) {
    if (!rule || rule.action === 'dropAnswer') return false;
    switch (rule.action) {
      case 'drop':
        res.socket?.destroy();
        return true;
      case 'stall':
        return true;
      case 'stallBody':
        res.writeHead(rule.status ?? 200, { ...res.cors, 'content-type': 'application/json' });
        res.write('{"partial":');
        return true;
      default:
        if (rule.json !== undefined) send(res, rule.status ?? 200, rule.json, rule.headers);
        else {
          res.writeHead(rule.status ?? 500, { ...res.cors, 'content-type': 'text/plain', ...rule.headers });
          res.end(rule.text ?? 'fault');
        }
        return true;
    }
  }

  async function handle(req, res) {
    const requestUrl = new URL(req.url, 'http://127.0.0.1');
    const path = requestUrl.pathname;
    res.cors = corsHeaders(req);
    if (req.method === 'OPTIONS') {
      res.writeHead(204, res.cors);
      res.end();
      return;
    }
    if (path.startsWith('/__agent/')) return control(req, res, path);
    if (req.method === 'GET') return serveGet(req, res, requestUrl);
    if (req.method !== 'POST' || !path.startsWith('/api/')) return sendError(res, 'UNKNOWN_API_ENDPOINT');

    const apiPath = path.slice(4);
    const isUpload = apiPath === '/drive/files/create';
    const raw = await readBody(req, isUpload ? flags.uploadLimit : JSON_LIMIT);
    if (!raw) {
      // Misskey refuses a file beyond its upload limit with a bare 413.
      res.writeHead(413, res.cors);
      res.end();
      return;
    }
    let body;
    if (isUpload) {
      const form = parseMultipart(raw, req.headers['content-type']);
      body = form ? { ...form.fields, file: form.files.file } : null;
      log.push({ method: 'POST', path: apiPath, origin: req.headers.origin ?? null, body: form ? uploadLogEntry(form) : null });
    } else {
      try {
        body = raw.length ? JSON.parse(raw.toString('utf8')) : {};
      } catch {
        body = null;
      }
      log.push({ method: 'POST', path: apiPath, origin: req.headers.origin ?? null, body });
    }
    const fault = takeFault(apiPath);
    if (applyFault(fault, res)) return;
    if (!body || typeof body !== 'object' || Array.isArray(body)) return sendError(res, 'INVALID_PARAM');

    const miauth = /^\/miauth\/([^/]+)\/check$/.exec(apiPath);
    if (miauth) return send(res, 200, checkMiauth(decodeURIComponent(miauth[1])));
    const endpoint = ENDPOINTS[apiPath];
    if (!endpoint) return sendError(res, 'UNKNOWN_API_ENDPOINT');
    const refusal = refuse(endpoint, body.i, apiPath);
    const [status, value, headers] = refusal ?? endpoint.run(body);
    if (fault?.action === 'dropAnswer') res.socket?.destroy();
    else send(res, status, value, headers);
  }

  /**
   * Misskey's checks before an endpoint runs, in its order: the token (a wrong one fails even
   * where none is needed), the rate limit, the credential, the token's permission.
   */
  function refuse(endpoint, given, apiPath) {
    const permissions = given == null ? null : tokens.get(given);
    if (given != null && (!permissions || flags.invalidToken)) return apiError('AUTHENTICATION_FAILED');
    const waitMs = rateLimits.take(apiPath);
    if (waitMs !== null) return [...apiError('RATE_LIMIT_EXCEEDED'), { 'retry-after': String(Math.max(0, Math.ceil(waitMs / 1000))) }];
    if (endpoint.credential && !permissions) return apiError('CREDENTIAL_REQUIRED');
    if (endpoint.kind && !permissions.includes(endpoint.kind)) return apiError('PERMISSION_DENIED');
    return null;
  }

  function uploadLogEntry(form) {
    const file = form.files.file;
    return { ...form.fields, file: file ? { fileName: file.fileName, type: file.type, size: file.data.length } : null };
  }

  function control(req, res, path) {
    // Tests drive these from Node; a browser page (which sends Origin) may not.
    if (req.headers.origin) return send(res, 403, { error: { code: 'FORBIDDEN', message: 'Control endpoints take no browser requests.' } });
    if (req.method === 'GET' && path === '/__agent/log') return send(res, 200, log);
    if (req.method !== 'POST') return sendError(res, 'UNKNOWN_API_ENDPOINT');
    return readBody(req, JSON_LIMIT).then((raw) => {
      let value;
      try {
        value = raw?.length ? JSON.parse(raw.toString('utf8')) : {};
      } catch {
        return sendError(res, 'INVALID_PARAM');
      }
      if (path === '/__agent/faults') addFault(value);
      else if (path === '/__agent/flags') setFlags(value);
      else if (path === '/__agent/tokens') addToken(value.token, value.permission);
      else if (path === '/__agent/reset') reset();
      else return sendError(res, 'UNKNOWN_API_ENDPOINT');
      return send(res, 200, { ok: true });
    });
  }

  function serveGet(req, res, requestUrl) {
    const path = requestUrl.pathname;
    if (applyFault(takeFault(path), res)) return;
    const image = /^\/img\/([^/]+)\.svg$/.exec(path);
    if (image && IMAGE_NAME.test(image[1])) {
      res.writeHead(200, { ...res.cors, 'content-type': 'image/svg+xml', 'x-content-type-options': 'nosniff' });
      res.end(placeholderSvg(image[1]));
      return;
    }
    const file = /^\/files\/([a-z0-9]{16})$/.exec(path);
    if (file && state.files.has(file[1])) {
      const stored = state.files.get(file[1]);
      const type = SAFE_FILE_TYPES.has(stored.type) ? stored.type : 'application/octet-stream';
      res.writeHead(200, { ...res.cors, 'content-type': type, 'x-content-type-options': 'nosniff' });
      res.end(stored.data);
      return;
    }
    if (path === '/chat') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(CHAT_PAGE);
      return;
    }
    const embed = /^\/agents\/embed\/([^/]+)\/([a-z]+)$/.exec(path);
    if (embed && isPanel(embed[2])) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(embedPage({ sessionId: decodeURIComponent(embed[1]), panel: embed[2], appOrigins: [...allowedOrigins] }));
      return;
    }
    const page = /^\/miauth\/([^/]+)$/.exec(path);
    if (page) return miauthPage(res, decodeURIComponent(page[1]), requestUrl.searchParams);
    const approve = /^\/miauth\/([^/]+)\/approve$/.exec(path);
    if (approve) return miauthApprove(res, decodeURIComponent(approve[1]));
    res.writeHead(404, { 'content-type': 'text/plain' });
    res.end('not found');
  }

  function miauthPage(res, session, params) {
    const callback = params.get('callback') ?? '';
    if (!UUID.test(session) || !isLoopbackCallback(callback)) {
      res.writeHead(400, { 'content-type': 'text/plain; charset=utf-8' });
      res.end('invalid MiAuth request');
      return;
    }
    state.miauth.set(session.toLowerCase(), { callback, approved: false, permission: params.get('permission') ?? '' });
    if (options.autoApprove) return miauthApprove(res, session);
    const name = escapeHtml(params.get('name') ?? '');
    const permission = escapeHtml(params.get('permission') ?? '');
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(
      `<!doctype html><meta charset="utf-8"><title>MiAuth</title><body style="font-family:sans-serif;text-align:center;margin-top:15vh">` +
        `<h1>${name} 请求访问你的账号</h1><p>权限：${permission}</p>` +
        `<p><a href="/miauth/${encodeURIComponent(session)}/approve" style="font-size:20px">允许</a></p></body>`,
    );
  }

  function miauthApprove(res, session) {
    const pending = state.miauth.get(session.toLowerCase());
    if (!pending) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('unknown session');
      return;
    }
    pending.approved = true;
    const target = new URL(pending.callback);
    target.searchParams.append('session', session);
    res.writeHead(303, { location: target.href });
    res.end();
  }

  function checkMiauth(session) {
    const pending = state.miauth.get(session.toLowerCase());
    if (!pending?.approved) return { ok: false };
    state.miauth.delete(session.toLowerCase());
    return { ok: true, token, user: { ...state.user, avatarUrl: fileUrl('avatar') } };
  }

  function ownSession(body) {
    return state.sessions.get(body.sessionId) ?? null;
  }

  function sessionSummary(session) {
    const last = session.messages.at(-1);
    const character = characterOf(session.characterId);
    return {
      id: session.id,
      name: session.name,
      characterId: character.id,
      characterName: character.name,
      characterAvatar: fileUrl(character.avatar),
      lastMessageAt: last?.createdAt ?? null,
      lastMessagePreview: last ? last.content.slice(0, 40) : null,
      hasUnread: session.unread,
    };
  }

  function publicMessage(message) {
    const { hiddenUntilPoll, ...rest } = message;
    return rest;
  }

  function addMessage(session, role, content, file = null) {
    const message = { id: nextId(), role, content, createdAt: new Date().toISOString(), file };
    session.messages.push(message);
    return message;
  }

  const noSession = () => apiError('NO_SUCH_SESSION');
  const READ_CHAT = 'read:chat';
  const WRITE_CHAT = 'write:chat';
  // An endpoint: the permission a token needs (Misskey's `kind`), whether it needs a token at all.
  const endpoint = (kind, run, credential = true) => ({ kind, run, credential });

  const ENDPOINTS = {
    '/i': endpoint('read:account', () => [200, { ...state.user, avatarUrl: fileUrl('avatar') }]),
    '/emojis': endpoint(
      null,
      () => [200, { emojis: EMOJI_NAMES.map((name) => ({ name, url: fileUrl(`emoji-${name}`), category: null, aliases: [] })) }],
      false,
    ),
    '/agents/sessions/list-mine': endpoint(READ_CHAT, () => [200, [...state.sessions.values()].map(sessionSummary)]),
    '/agents/sessions/show': endpoint(READ_CHAT, (body) => {
      const session = ownSession(body);
      if (!session) return noSession();
      const characterStickers = STICKER_KEYS.map((key) => ({
        key,
        file: { id: `sticker-${key}`, url: fileUrl(`sticker-${key}`), thumbnailUrl: fileUrl(`sticker-${key}`), type: 'image/svg+xml' },
      }));
      return [200, { ...sessionSummary(session), characterStickers }];
    }),
    '/agents/sessions/read': endpoint(WRITE_CHAT, (body) => {
      const session = ownSession(body);
      if (!session) return noSession();
      session.unread = false;
      return [204, undefined];
    }),
    '/agents/sessions/create': endpoint(WRITE_CHAT, (body) => {
      const character = characterOf(body.characterId);
      if (!character) return apiError('NO_SUCH_CHARACTER');
      if (!state.usableStyles.has(body.dialogueStyleId)) return apiError('NO_SUCH_STYLE', 'Style not usable.');
      const session = {
        id: nextId(),
        name: character.name,
        characterId: character.id,
        messages: [],
        unread: false,
        replyIndex: 0,
        polls: 0,
      };
      state.sessions.set(session.id, session);
      return [200, { id: session.id, name: session.name }];
    }),
    // What the hosted control page changes.
    '/agents/sessions/update': endpoint(WRITE_CHAT, (body) => {
      const session = ownSession(body);
      if (!session) return noSession();
      if (typeof body.name !== 'string' || !body.name.trim() || body.name.length > 64) return apiError('INVALID_PARAM');
      session.name = body.name.trim();
      return [200, sessionSummary(session)];
    }),
    '/agents/sessions/delete': endpoint(WRITE_CHAT, (body) => {
      if (!ownSession(body)) return noSession();
      state.sessions.delete(body.sessionId);
      return [204, undefined];
    }),
    '/agents/characters/show': endpoint(READ_CHAT, (body) => {
      const character = characterOf(body.characterId);
      if (!character) return apiError('NO_SUCH_CHARACTER');
      return [200, { id: character.id, name: character.name, regexRules: character.regexRules }];
    }),
    '/agents/styles/list-usable': endpoint(READ_CHAT, () => [200, [...state.usableStyles].map((id) => ({ id, name: '日常' }))]),
    '/agents/styles/subscribe': endpoint(WRITE_CHAT, (body) => {
      if (!isStyle(body.styleId)) return apiError('NO_SUCH_STYLE');
      state.usableStyles.add(body.styleId);
      return [204, undefined];
    }),
    '/agents/messages/send': endpoint(WRITE_CHAT, sendMessage),
    '/agents/messages/timeline': endpoint(READ_CHAT, (body) => {
      const session = ownSession(body);
      if (!session) return noSession();
      session.polls += 1;
      const limit = Math.min(100, Math.max(1, Number(body.limit) || 10));
      const visible = session.messages.filter((m) => !(m.hiddenUntilPoll > session.polls)).map(publicMessage);
      if (typeof body.sinceId === 'string') return [200, visible.filter((m) => m.id > body.sinceId).slice(0, limit)];
      const older = typeof body.untilId === 'string' ? visible.filter((m) => m.id < body.untilId) : visible;
      return [200, older.slice(-limit).reverse()];
    }),
    '/drive/files/create': endpoint('write:drive', createFile),
    '/drive/files/update': endpoint('write:drive', (body) => {
      const file = typeof body.fileId === 'string' ? state.files.get(body.fileId) : null;
      if (!file) return body.fileId ? apiError('NO_SUCH_FILE') : apiError('INVALID_PARAM');
      if (typeof body.name === 'string') file.name = body.name;
      return [200, { id: body.fileId, name: file.name, type: file.type }];
    }),
    '/agents/images/placeholder-status': endpoint(READ_CHAT, (body) => [200, state.placeholders.get(`${body.messageId}:${body.placeholderIndex}`) ?? null]),
    '/agents/images/generate-placeholder': endpoint(WRITE_CHAT, (body) => {
      const key = `${body.messageId}:${body.placeholderIndex}`;
      const id = nextId();
      const result = { id, status: 'succeeded', url: fileUrl(`draw-${id}`), thumbnailUrl: fileUrl(`draw-${id}`), errorCode: null, isBlocked: false };
      state.placeholders.set(key, result);
      return [200, result];
    }),
  };

  function createFile(body) {
    const file = body.file;
    if (!file || !file.data.length) return apiError('INVALID_PARAM');
    // Misskey's name: the field, else the file's own; empty or "blob" means none.
    const given = String(body.name ?? file.fileName ?? '').trim();
    const name = given === 'blob' ? '' : given;
    if (name && !isValidFileName(name)) return apiError('INVALID_FILE_NAME');
    if (flags.driveFileLimit != null && file.data.length > flags.driveFileLimit) return apiError('MAX_FILE_SIZE_EXCEEDED');
    // The upload's name is data only: it never becomes part of a path.
    const id = nextId();
    state.files.set(id, { type: file.type, data: file.data, name });
    const address = `${url()}/files/${id}`;
    return [200, { id, name, type: file.type, size: file.data.length, url: address, thumbnailUrl: address }];
  }

  function sendMessage(body) {
    const session = ownSession(body);
    if (!session) return noSession();
    const text = typeof body.text === 'string' ? body.text : '';
    const file = typeof body.fileId === 'string' ? state.files.get(body.fileId) : null;
    if (body.fileId != null && !file) return apiError('NO_SUCH_FILE');
    if (!text.trim() && !file) return apiError('AGENT_MESSAGE_EMPTY');
    const requestId = typeof body.clientRequestId === 'string' ? body.clientRequestId : '';
    const earlier = state.requestIds.get(requestId);
    if (earlier) {
      if (earlier.text !== text) return apiError('AGENT_CLIENT_REQUEST_ID_REUSED');
      return [200, earlier.answer];
    }
    const fileRecord = file ? { id: body.fileId, url: `${url()}/files/${body.fileId}`, thumbnailUrl: `${url()}/files/${body.fileId}`, type: file.type } : null;
    const userMessage = addMessage(session, 'user', text, fileRecord);
    if (flags.moderation) {
      return [200, { userMessageId: userMessage.id, assistantMessageId: null, assistantText: null, auditCategory: 'test', auditReason: '测试审核' }];
    }
    const replies = characterOf(session.characterId).replies;
    const reply = replies[session.replyIndex % replies.length];
    session.replyIndex += 1;
    const assistant = addMessage(session, 'assistant', reply);
    session.unread = true;
    let answer = { userMessageId: userMessage.id, assistantMessageId: assistant.id, assistantText: reply };
    if (flags.blankReplyPolls > 0) {
      assistant.hiddenUntilPoll = session.polls + flags.blankReplyPolls;
      answer = { ...answer, assistantText: '' };
    }
    if (requestId) state.requestIds.set(requestId, { text, answer });
    return [200, answer];
  }

  /**
   * rule: {path, times = 1, action, status, json, text, headers}. Actions: "answer" (status with
   * json or text, and headers), "drop" (the connection is cut before any answer), "dropAnswer"
   * (the request is carried out, then the connection is cut), "stall", "stallBody".
   */
  function addFault(rule) {
    faults.push({ action: 'answer', ...rule, times: Math.max(1, Number(rule.times) || 1) });
  }

  /**
   * Flags: invalidToken, moderation, blankReplyPolls, driveFileLimit (the account's largest file,
   * bytes), uploadLimit (the largest upload body, bytes), rateLimits ({path: {max, durationMs}}).
   */
  function setFlags(values) {
    const { rateLimits: limits, ...rest } = values ?? {};
    if (limits !== undefined) rateLimits.set(limits);
    flags = { ...flags, ...rest };
  }

  /** Another token of the account, with only the given permissions (Misskey's names, e.g. "read:account"). */
  function addToken(value, permission = []) {
    if (typeof value === 'string' && value) tokens.set(value, Array.isArray(permission) ? permission.map(String) : []);
  }

  return {
    token,
    log,
    addFault,
    setFlags,
    addToken,
    reset,
    get url() {
      return url();
    },
    get port() {
      return server.address().port;
    },
    listen(port = options.port ?? 39117) {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => {
          server.off('error', reject);
          resolve(url());
        });
      });
    },
    close() {
      return new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}

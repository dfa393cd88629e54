// The hosted agent-control page at /agents/embed/<session>/<panel>: just enough of the real
// service's console for the settings window's drawer to walk every panel offline. It speaks the
// drawer's window messages: it says ready, takes configure (the token and the theme), says
// authenticated, follows set-panel and update-token, and reports api-success, open-url,
// navigate-message and close-requested from its few controls.

const PANELS = {
  model: '模型',
  draw: '生图',
  proactive: '主动消息',
  memory: '记忆',
  worldbook: '世界书',
  rules: '规则',
  style: '对话风格',
  operations: '会话',
};

const STYLE = `
:root { color-scheme: var(--scheme, dark); }
body { margin: 0; background: var(--background, #141312); color: var(--foreground, #f2eeea);
  font: var(--font-size, 13px)/1.6 var(--font-family, sans-serif); }
main { max-width: var(--content-max-width, 860px); margin: 0 auto; padding: var(--spacing, 12px) calc(var(--spacing, 12px) * 2); }
h1 { font-size: 15px; margin: 8px 0 2px; }
.session, .note { color: var(--muted, #bab3ac); margin: 0 0 var(--spacing, 12px); }
section { background: var(--panel, #211f1e); border: 1px solid var(--divider, #333); border-radius: var(--radius, 12px);
  padding: var(--spacing, 12px); margin-bottom: var(--spacing, 12px); }
button, input { font: inherit; color: inherit; background: var(--background, #141312); border: 1px solid var(--divider, #333);
  border-radius: 999px; padding: 3px 12px; }
button { cursor: pointer; }
.danger { color: #f08a8a; }
ul { list-style: none; margin: 0; padding: 0; }
li { display: flex; gap: 8px; align-items: center; justify-content: space-between; padding: 4px 0; }
li span { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
li button { flex: none; }
a { color: var(--accent, #e29ba3); }
`;

// Runs in the frame. Nothing it posts is secret; the token comes only from its parent window.
const SCRIPT = `
const config = JSON.parse(document.getElementById('config').textContent);
const PREFIX = 'misskey:agent-control:';
const byId = (id) => document.getElementById(id);
let token = '';
let panel = config.panel;
let session = null;

const post = (name, members = {}) => window.parent.postMessage({ type: PREFIX + name, ...members }, '*');
const isLoopback = (origin) => /^http:\\/\\/(127\\.0\\.0\\.1|localhost|\\[::1\\])(:\\d+)?$/.test(origin);
const trusted = (event) => event.source === window.parent && (config.appOrigins.includes(event.origin) || isLoopback(event.origin));

async function api(path, body = {}) {
  const response = await fetch('/api' + path, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ i: token, ...body }),
  });
  const text = await response.text();
  const data = text ? JSON.parse(text) : null;
  if (!response.ok || data?.error) throw Object.assign(new Error(data?.error?.message ?? String(response.status)), { code: data?.error?.code ?? 'LOAD_FAILED' });
  return data;
}

function element(tag, text, attrs = {}) {
  const node = document.createElement(tag);
  if (text) node.textContent = text;
  for (const [name, value] of Object.entries(attrs)) node.setAttribute(name, value);
  return node;
}

function say(text) {
  byId('status').textContent = text;
}

function applyAppearance(appearance) {
  if (!appearance || typeof appearance !== 'object') return;
  const names = { colorScheme: 'scheme', contentMaxWidth: 'content-max-width', fontFamily: 'font-family', fontSize: 'font-size' };
  for (const [key, value] of Object.entries(appearance)) {
    if (typeof value === 'string') document.documentElement.style.setProperty('--' + (names[key] ?? key), value);
  }
}

async function operations(section) {
  const form = element('form');
  const field = element('input', '', { 'aria-label': '会话名称' });
  field.value = session?.name ?? '';
  form.append(field, element('button', '保存名称', { type: 'submit' }));
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    try {
      session = { ...session, ...(await api('/agents/sessions/update', { sessionId: config.sessionId, name: field.value })) };
      post('api-success', { endpoint: '/agents/sessions/update' });
      byId('session').textContent = session.name;
      say('已保存。');
    } catch (error) {
      say('保存失败：' + error.message);
    }
  });
  const remove = element('button', '删除会话', { type: 'button', class: 'danger' });
  remove.addEventListener('click', async () => {
    try {
      await api('/agents/sessions/delete', { sessionId: config.sessionId });
      post('api-success', { endpoint: '/agents/sessions/delete' });
      post('close-requested', { reason: 'session-deleted' });
    } catch (error) {
      say('删除失败：' + error.message);
    }
  });
  section.append(form, element('p', '删除后这个会话和它的记录都会消失。', { class: 'note' }), remove);
}

async function memory(section) {
  const messages = await api('/agents/messages/timeline', { sessionId: config.sessionId, limit: 10 });
  const list = element('ul');
  for (const message of messages) {
    const item = element('li');
    const open = element('button', '在记录中查看', { type: 'button' });
    open.addEventListener('click', () => post('navigate-message', { messageId: message.id }));
    item.append(element('span', (message.role === 'user' ? '你：' : 'Nuvel：') + message.content), open);
    list.append(item);
  }
  section.append(messages.length ? list : element('p', '还没有对话。', { class: 'note' }));
}

async function render() {
  byId('title').textContent = config.panels[panel] ?? panel;
  byId('session').textContent = session?.name ?? '';
  const section = element('section', '', { 'data-panel': panel });
  if (panel === 'operations') await operations(section);
  else if (panel === 'memory') await memory(section);
  else section.append(element('p', '本地服务器没有这一项的设置。', { class: 'note' }));
  byId('panel').replaceChildren(section);
  say('');
}

async function signIn() {
  try {
    await api('/i');
    session = await api('/agents/sessions/show', { sessionId: config.sessionId });
  } catch (error) {
    const expired = error.code === 'AUTHENTICATION_FAILED' || error.code === 'CREDENTIAL_REQUIRED';
    post('error', { code: expired ? 'AUTHENTICATION_FAILED' : error.code });
    return;
  }
  post('authenticated');
  await render();
}

window.addEventListener('message', (event) => {
  const data = event.data;
  if (!trusted(event) || !data || typeof data.type !== 'string' || !data.type.startsWith(PREFIX)) return;
  const name = data.type.slice(PREFIX.length);
  if (name === 'configure') {
    applyAppearance(data.appearance);
    token = String(data.token ?? '');
    signIn();
  } else if (name === 'update-token') {
    token = String(data.token ?? '');
  } else if (name === 'set-panel' && Object.hasOwn(config.panels, data.panel)) {
    panel = data.panel;
    render().catch((error) => say('读取失败：' + error.message));
  }
});

byId('open-misskey').addEventListener('click', (event) => {
  event.preventDefault();
  post('open-url', { url: '/chat' });
});
post('ready');
`;

// A value inside a script element: "<" escaped so no text can end the element.
const scriptJson = (value) => JSON.stringify(value).replace(/</g, '\\u003c');

export const isPanel = (panel) => Object.hasOwn(PANELS, panel);

/** The page for one session and panel; appOrigins: the program's origins that may configure it. */
export function embedPage({ sessionId, panel, appOrigins }) {
  const config = { sessionId, panel, panels: PANELS, appOrigins };
  return (
    '<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>会话配置（本地）</title>' +
    `<style>${STYLE}</style></head><body><main>` +
    '<h1 id="title"></h1><p class="session" id="session"></p>' +
    '<p class="note">本地 Agent 服务器的会话配置页，只有几项演示用的设置。<a id="open-misskey" href="/chat">在 Misskey 中打开</a></p>' +
    '<div id="panel"></div><p class="note" id="status" role="status"></p></main>' +
    `<script type="application/json" id="config">${scriptJson(config)}</script>` +
    `<script>${SCRIPT}</script></body></html>`
  );
}

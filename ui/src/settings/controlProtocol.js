// The window messages between the settings window and the hosted agent-control page.

export const MESSAGE_PREFIX = 'misskey:agent-control:';
export const LOAD_TIMEOUT_MS = 20000;
// The hosted page says ready from its own script, which has run by the time its document has
// loaded; one that has loaded and stays silent this long after is an error page (an HTTP error,
// the browser's page for a network failure) or not the hosted console at all.
export const READY_AFTER_LOAD_MS = 1500;

export const messageType = (name) => `${MESSAGE_PREFIX}${name}`;

/** Panels in navigation order: the id used in the address and in set-panel, and its label. */
export const CONTROL_PANELS = Object.freeze([
  ['model', '模型'],
  ['draw', '生图'],
  ['proactive', '主动消息'],
  ['memory', '记忆'],
  ['worldbook', '世界书'],
  ['rules', '规则'],
  ['style', '对话风格'],
  ['operations', '会话'],
]);

export const panelLabel = (panel) => CONTROL_PANELS.find(([id]) => id === panel)?.[1] ?? panel;

/** Sent with configure so that the hosted page matches the program's theme. */
export const CONTROL_APPEARANCE = Object.freeze({
  colorScheme: 'dark',
  accent: '#e29ba3',
  background: '#141312',
  panel: '#211f1e',
  foreground: '#f2eeea',
  muted: '#bab3ac',
  divider: 'rgba(255,246,236,0.07)',
  radius: '12px',
  fontFamily: '"Segoe UI", "Microsoft YaHei UI", "Microsoft YaHei", system-ui, sans-serif',
  fontSize: '13px',
  contentMaxWidth: '860px',
  spacing: '12px',
});

/** Endpoints whose success changes what the stored session record shows. */
const SESSION_CHANGING = /\/(?:update|add|import|import-context|rollback|set-status)$/;

export const changesSession = (endpoint) => typeof endpoint === 'string' && SESSION_CHANGING.test(endpoint);

// The signed-in account, the chosen session and the cross-window control request, as the
// settings window reads and writes them in local storage. The token itself comes from the
// secret store through loadToken.
import { USER_KEY, sessionRecordKey } from '../misskey/origin.js';
import { writeControlRequest as storeControlRequest } from '../misskey/records.js';

const asText = (value) => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');

function parseStored(storage, key) {
  const text = storage?.getItem(key) ?? null;
  return text == null ? null : JSON.parse(text);
}

async function readToken(loadToken) {
  try {
    return asText(await loadToken());
  } catch {
    return '';
  }
}

/** {token, user, record, intact}: a part that cannot be read is null, and intact is false then. */
export async function readAccount({ storage, loadToken }) {
  const token = await readToken(loadToken);
  let user = null;
  let record = null;
  try {
    user = parseStored(storage, USER_KEY);
    record = parseStored(storage, sessionRecordKey(asText(user?.id)));
    return { token, user, record, intact: true };
  } catch {
    return { token, user, record, intact: false };
  }
}

const EMPTY_CONTEXT = Object.freeze({ token: '', userId: '', id: '', name: 'Nuvel', characterId: '', characterName: 'Nuvel' });

/** What the agent-control drawer needs; any unreadable part gives the empty context. */
export async function readControlContext(deps) {
  const { token, user, record, intact } = await readAccount(deps);
  if (!intact) return EMPTY_CONTEXT;
  return {
    token,
    userId: asText(user?.id),
    id: asText(record?.id),
    name: asText(record?.name) || 'Nuvel',
    characterId: asText(record?.characterId),
    characterName: asText(record?.characterName) || 'Nuvel',
  };
}

const nonEmpty = (value) => (typeof value === 'string' && value !== '' ? value : null);

/** The texts of the chat card's "Misskey 连接" and "当前会话" rows. */
export function connectionTexts({ token, user, record }) {
  const shownName = nonEmpty(user?.name) ?? nonEmpty(user?.username);
  return {
    connection: token && shownName ? `已连接：${shownName}` : '未连接（在聊天窗口中授权）',
    session: nonEmpty(record?.name) ?? (token ? '未选择' : '—'),
  };
}

function quietly(step) {
  try {
    step();
    return true;
  } catch {
    return false;
  }
}

export function writeSessionRecord(storage, userId, record) {
  return quietly(() => storage.setItem(sessionRecordKey(userId), JSON.stringify(record)));
}

export function removeSessionRecord(storage, userId) {
  return quietly(() => storage.removeItem(sessionRecordKey(userId)));
}

/** Replaces any older request; extra carries messageId and divider for "navigate". */
export function writeControlRequest(storage, action, sessionId, at, extra = {}) {
  return quietly(() => storeControlRequest(storage, { action, sessionId, at, ...extra }));
}

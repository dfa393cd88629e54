// What a refused answer of the server means to the user: the texts every request shares.
import { ERROR_TEXTS } from './constants.js';

export const TEXT_EXPIRED = '连接已失效，请重新授权。';
export const TEXT_NETWORK = '网络异常，请稍后重试。';
export const TEXT_TIMEOUT = '请求超时，请检查网络。';
export const TEXT_SERVER_FAILED = ERROR_TEXTS.INTERNAL_ERROR;
export const TEXT_TOO_LARGE = ERROR_TEXTS.FILE_TOO_BIG;
export const TEXT_TOKEN_LACKS_PERMISSIONS = '这个 token 没有聊天或网盘的权限。请在 Misskey 的设置里生成带这些权限的 token，或改用浏览器授权。';

const EXPIRED_CODES = new Set(['CREDENTIAL_REQUIRED', 'AUTHENTICATION_FAILED']);

// Failures that only a new sign-in mends; the chat offers the connect screen for them.
const SIGN_IN_TEXTS = new Set([TEXT_EXPIRED, ERROR_TEXTS.PERMISSION_DENIED, ERROR_TEXTS.YOUR_ACCOUNT_MOVED, TEXT_TOKEN_LACKS_PERMISSIONS]);
// Failures of the account itself: waiting longer for a reply cannot mend them either.
const ACCOUNT_TEXTS = new Set([...SIGN_IN_TEXTS, ERROR_TEXTS.ROLE_PERMISSION_DENIED, ERROR_TEXTS.YOUR_ACCOUNT_SUSPENDED]);

const messageOf = (failure) => (typeof failure === 'string' ? failure : failure?.message);

export const asksForSignIn = (failure) => SIGN_IN_TEXTS.has(messageOf(failure));
export const isAccountFailure = (failure) => ACCOUNT_TEXTS.has(messageOf(failure));

/** A Retry-After header (seconds or an HTTP date) as milliseconds from `now`; null when absent or unreadable. */
export function retryAfterMs(header, now) {
  const text = typeof header === 'string' ? header.trim() : '';
  if (/^\d+$/.test(text)) return Number(text) * 1000;
  // An HTTP date names its day and month; anything else is not one.
  const at = /[a-z]/i.test(text) ? Date.parse(text) : Number.NaN;
  return Number.isFinite(at) ? Math.max(0, at - now) : null;
}

function rateLimitText(waitMs) {
  const seconds = Math.ceil((waitMs ?? 0) / 1000);
  return seconds > 0 ? `请求太频繁，请 ${seconds} 秒后再试。` : '请求太频繁，请稍后再试。';
}

/**
 * The text for a refused answer that every request gives alike, or null when the request's own
 * fallback decides. A code the server names wins over its status: a 403 is not always an
 * expired sign-in, and a 500 carrying NO_SUCH_SESSION still means that.
 */
export function refusalText(status, error, waitMs) {
  const code = typeof error?.code === 'string' ? error.code : '';
  if (code && Object.hasOwn(ERROR_TEXTS, code)) return ERROR_TEXTS[code];
  if (EXPIRED_CODES.has(code) || status === 401 || status === 403) return TEXT_EXPIRED;
  if (code === 'RATE_LIMIT_EXCEEDED' || status === 429) return rateLimitText(waitMs);
  return null;
}

/** An Error with the text to show; a rate limit's wait rides along for callers that retry later. */
export function failure(text, waitMs = null) {
  const error = new Error(text);
  if (waitMs != null) error.retryAfterMs = waitMs;
  return error;
}

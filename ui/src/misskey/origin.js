/** The local agent server (tools/agent-server) that development builds talk to. */
export const DEFAULT_MISSKEY_ORIGIN = 'http://127.0.0.1:39117';

const ORIGIN_ERROR = 'The configured Misskey origin must be an HTTP(S) origin without a path or credentials ' + '(plain http only for loopback hosts)';

function isLoopbackHost(hostname) {
  return hostname === 'localhost' || hostname === '[::1]' || /^127(\.\d{1,3}){3}$/.test(hostname);
}

/**
 * Parses the configured origin text. Plain http is refused for anything but the
 * loopback interface, so a token never travels in clear over a network.
 */
export function parseMisskeyOrigin(configured) {
  const text = String(configured ?? '').trim() || DEFAULT_MISSKEY_ORIGIN;
  let url;
  try {
    url = new URL(text);
  } catch {
    throw new Error(ORIGIN_ERROR);
  }
  const schemeOk = url.protocol === 'https:' || (url.protocol === 'http:' && isLoopbackHost(url.hostname));
  const bare = url.pathname === '/' && !url.search && !url.hash && !text.includes('?') && !text.includes('#');
  if (!schemeOk || url.username || url.password || !bare) throw new Error(ORIGIN_ERROR);
  return url.origin;
}

export const MISSKEY_ORIGIN = parseMisskeyOrigin(import.meta.env?.VITE_MISSKEY_ORIGIN);

/** Keys of a build for another server get the origin appended, so its data stays apart. */
export function scopedKey(base, origin = MISSKEY_ORIGIN) {
  return origin === DEFAULT_MISSKEY_ORIGIN ? base : `${base}@${origin}`;
}

export const TOKEN_KEY = scopedKey('nuvel_msk_token');
export const USER_KEY = scopedKey('nuvel_msk_user');
export const PENDING_KEY = scopedKey('nuvel_miauth_pending');
export const CONTROL_REQUEST_KEY = scopedKey('nuvel_control_request');

export function sessionRecordKey(userId) {
  return scopedKey(`nuvel_session:${userId || 'current'}`);
}

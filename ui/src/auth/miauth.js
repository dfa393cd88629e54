import { MISSKEY_ORIGIN } from '../misskey/origin.js';

const APP_NAME = 'Nuvel Pet';
const PERMISSIONS = 'read:account,read:chat,write:chat,read:drive,write:drive';

const UUID = /^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$/;

/** Whether text is a hyphenated UUID, the only thing that may go into the check path. */
export function isSessionId(text) {
  return typeof text === 'string' && UUID.test(text);
}

const asciiLower = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

/** Session ids are UUIDs, whose letter case carries no meaning. */
export function sameSession(a, b) {
  return typeof a === 'string' && typeof b === 'string' && a.length === b.length && asciiLower(a) === asciiLower(b);
}

export function sessionInQuery(query) {
  return new URLSearchParams(String(query ?? '').replace(/^\?/, '')).get('session');
}

export function authUrl(session, callback) {
  const query = new URLSearchParams({ name: APP_NAME, callback, permission: PERMISSIONS });
  return `${MISSKEY_ORIGIN}/miauth/${session}?${query}`;
}

export { DEFAULT_CHARACTER_ID, DEFAULT_DIALOGUE_STYLE_ID, parseServerId } from './character.js';
export { ERROR_TEXTS, MAX_UPLOAD_BYTES, RETRYABLE_PATHS } from './constants.js';
export {
  CONTROL_REQUEST_KEY,
  DEFAULT_MISSKEY_ORIGIN,
  MISSKEY_ORIGIN,
  PENDING_KEY,
  TOKEN_KEY,
  USER_KEY,
  parseMisskeyOrigin,
  scopedKey,
  sessionRecordKey,
} from './origin.js';
export { combineSignals, sleep } from './signals.js';
export { TEXT_EXPIRED, asksForSignIn } from './failures.js';
export { readControlRequest, removeControlRequest, writeControlRequest } from './records.js';
export { MisskeyClient } from './client.js';
export { randomUuid } from './uuid.js';

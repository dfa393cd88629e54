import { CONTROL_REQUEST_KEY } from './origin.js';

// "sign-in": a window found the token refused and asks the chat window for its connect screen.
const CONTROL_ACTIONS = new Set(['navigate', 'refresh', 'deleted', 'replay', 'sign-in']);
const CONTROL_REQUEST_TTL_MS = 300000;

/** The cross-window control request, or null when absent, malformed or stale. */
export function readControlRequest(storage, now = Date.now()) {
  let request;
  try {
    request = JSON.parse(storage?.getItem(CONTROL_REQUEST_KEY) ?? 'null');
  } catch {
    return null;
  }
  if (!request || typeof request !== 'object' || Array.isArray(request)) return null;
  if (typeof request.sessionId !== 'string' || !CONTROL_ACTIONS.has(request.action)) return null;
  if (typeof request.at !== 'number' || now - request.at > CONTROL_REQUEST_TTL_MS) return null;
  const needsMessage = request.action === 'navigate' || request.action === 'replay';
  if (needsMessage && (typeof request.messageId !== 'string' || !request.messageId)) return null;
  return request;
}

/** Stores a request for another window; it replaces any older one. */
export function writeControlRequest(storage, request) {
  storage.setItem(CONTROL_REQUEST_KEY, JSON.stringify(request));
}

/** Removes the stored request when it is still the one written at `at`, not one another window has put since. */
export function removeControlRequest(storage, at) {
  try {
    if (JSON.parse(storage?.getItem(CONTROL_REQUEST_KEY) ?? 'null')?.at === at) storage.removeItem(CONTROL_REQUEST_KEY);
  } catch {
    // an unreadable entry is left for its writer
  }
}

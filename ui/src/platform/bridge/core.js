import { BRIDGE_UNAVAILABLE, pageTransport } from './transport.js';

// Resolves with the command's JSON result; rejects with the native error
// value unchanged (a text for every native failure).
export function invoke(cmd, args = {}) {
  const transport = pageTransport();
  if (!transport) return Promise.reject(BRIDGE_UNAVAILABLE);
  return transport.invoke(cmd, args);
}

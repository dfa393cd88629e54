import { invoke } from './core.js';
import { BRIDGE_UNAVAILABLE, pageTransport } from './transport.js';

// Handlers receive {event, payload, target}; target is null for events sent
// to all windows, else the label of this window. Resolves with the function
// that stops listening.
export function listen(event, handler) {
  const transport = pageTransport();
  if (!transport) return Promise.reject(BRIDGE_UNAVAILABLE);
  return Promise.resolve(transport.addListener(event, handler));
}

// Like listen, but only for events addressed to all windows or to this one.
export function listenOwn(event, handler) {
  const transport = pageTransport();
  if (!transport) return Promise.reject(BRIDGE_UNAVAILABLE);
  const label = transport.label;
  return Promise.resolve(
    transport.addListener(event, (message) => {
      if (message.target === null || message.target === label) handler(message);
    }),
  );
}

export function emit(event, payload = null) {
  return invoke('fw:event:emit', { event, payload });
}

export function emitTo(target, event, payload = null) {
  return invoke('fw:event:emit_to', { target, event, payload });
}

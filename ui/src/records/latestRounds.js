export const TIMELINE_SIZE = 100;
export const ROUNDS_SHOWN = 50;

/**
 * The messages from the last ROUNDS_SHOWN-th user message on; truncated when
 * earlier ones were dropped or the timeline came back full (older ones may exist).
 */
export function latestRounds(messages) {
  let start = 0;
  let users = 0;
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    if (messages[i]?.role === 'user' && ++users === ROUNDS_SHOWN) {
      start = i;
      break;
    }
  }
  return { messages: messages.slice(start), truncated: start > 0 || messages.length >= TIMELINE_SIZE };
}

import { DEFAULT_CHARACTER_ID } from '../misskey/character.js';
import { CONTROL_REQUEST_KEY, TOKEN_KEY, USER_KEY, sessionRecordKey } from '../misskey/origin.js';

const NOT_CONNECTED = Object.freeze({ signedIn: false, userId: '', session: null });
const textOr = (value, fallback) => (typeof value === 'string' ? value : fallback);

function parsed(storage, key) {
  const value = JSON.parse(storage.getItem(key) ?? 'null');
  return value !== null && typeof value === 'object' ? value : null;
}

/**
 * Who is signed in and which session the chat view chose. The token itself is
 * in the secret store; local storage holds only its change marker, which tells
 * whether there is one to ask for. Any storage failure reads as not connected.
 */
export function readRecordsContext(storage) {
  try {
    const signedIn = Boolean(storage.getItem(TOKEN_KEY));
    const userId = textOr(parsed(storage, USER_KEY)?.id, '');
    const record = parsed(storage, sessionRecordKey(userId));
    const session =
      typeof record?.id === 'string'
        ? {
            id: record.id,
            name: textOr(record.name, 'Nuvel'),
            characterId: textOr(record.characterId, DEFAULT_CHARACTER_ID),
            characterName: textOr(record.characterName, 'Nuvel'),
          }
        : null;
    return { signedIn, userId, session };
  } catch {
    return NOT_CONNECTED;
  }
}

/** Keys whose change in another window can change what the page shows. */
export function affectsRecords(key) {
  return key === TOKEN_KEY || key === USER_KEY || key === CONTROL_REQUEST_KEY || (typeof key === 'string' && key.startsWith('nuvel_session:'));
}

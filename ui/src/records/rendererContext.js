import { DEFAULT_CHARACTER_ID } from '../misskey/character.js';
import { MISSKEY_ORIGIN } from '../misskey/origin.js';
import { fetchEmojis, parseStickers, stickerResolver } from '../renderer/media.js';
import { parseRegexRules } from '../renderer/hideRules.js';
import { loadPetPrefs } from '../platform/petPrefs.js';

const NO_RULES = Object.freeze({ regexRules: [] });

/**
 * The session (for its stickers) and its character (for its hide rules). A
 * character that cannot be read only costs the rules; a session that cannot
 * be read fails the load.
 */
export async function fetchRendererSources(client, session, signal) {
  const character = (characterId) => client.post('/agents/characters/show', { characterId }, signal).catch(() => NO_RULES);
  const sessionAnswer = client.post('/agents/sessions/show', { sessionId: session.id }, signal);
  if (session.characterId) {
    const [shown, characterAnswer] = await Promise.all([sessionAnswer, character(session.characterId)]);
    return { session: shown, character: characterAnswer };
  }
  const shown = await sessionAnswer;
  return { session: shown, character: await character(shown?.characterId || DEFAULT_CHARACTER_ID) };
}

/** What a records renderer needs: the api through the client, links, rules, stickers, emojis. */
export function rendererContext({ client, sources, openUrl, storage }) {
  const api = (path, body, signal) => client.post(`/${path}`, body, signal);
  return {
    api,
    openUrl,
    onImageClick: openUrl,
    regexRules: parseRegexRules(sources.character?.regexRules),
    resolveSticker: stickerResolver(parseStickers(sources.session?.characterStickers)),
    loadEmojis: (signal) => fetchEmojis(api, signal, MISSKEY_ORIGIN),
    autoDraw: false,
    // Read at every use, so a change made in the settings window applies to the next render.
    get showGeneratedImages() {
      return loadPetPrefs(storage).showGeneratedImages;
    },
  };
}

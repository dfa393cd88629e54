// The session list and entering a session.
import { loadPetPrefs } from '../../platform/petPrefs.js';
import { DEFAULT_CHARACTER_ID } from '../../misskey/character.js';
import { MISSKEY_ORIGIN, sessionRecordKey } from '../../misskey/origin.js';
import { parseRegexRules } from '../../renderer/hideRules.js';
import { fetchEmojis, parseStickers, stickerResolver } from '../../renderer/media.js';
import { plainText } from '../../renderer/plainText.js';
import { element, errorText } from './viewDom.js';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function sessionTitle(session) {
  return session.name || session.characterName || 'Nuvel';
}

function newestFirst(sessions) {
  const time = (session) => (typeof session.lastMessageAt === 'string' ? session.lastMessageAt : '');
  return [...sessions].sort((a, b) => time(b).localeCompare(time(a)));
}

/** Owns the entered session and its message renderer. env, parts: as PanelLayout's. */
export class SessionScreens {
  constructor(env, parts) {
    this._env = env;
    this._parts = parts;
    this._activeSession = null;
    this._character = null;
    this._renderer = null;
  }

  get activeSession() {
    return this._activeSession;
  }

  get renderer() {
    return this._renderer;
  }

  /** Leaves the entered session (signed out, or deleted elsewhere): no session, no history. */
  leave() {
    this._activeSession = null;
    this._character = null;
    this._env.controller.replaceHistory([]);
  }

  async loadSessions(autoEnter = false, listing = null) {
    const { screens, composer } = this._parts;
    const signal = screens.reset();
    screens.show('sessions');
    composer.syncComposerState();
    this._showLoading('正在读取会话', 'stagger');
    try {
      const sessions = await (listing ?? this._env.client().listNuvelSessions(signal));
      if (signal.aborted) return;
      const storedId = this._storedSessionId();
      const stored = autoEnter && storedId ? sessions.find((session) => session.id === storedId) : null;
      if (stored) {
        this.enterSession(stored);
        return;
      }
      this._showSessionList(sessions, signal);
    } catch (error) {
      if (!signal.aborted) this._parts.connection.showConnect(errorText(error));
    }
  }

  async enterSession(session) {
    const { controller, components } = this._env;
    const signal = this._parts.screens.reset();
    this._showLoading('正在打开会话', 'fade');
    const client = this._env.client();
    const api = (path, body, apiSignal) => client.post(`/${path}`, body, apiSignal);
    let shown;
    let character;
    let messages;
    try {
      [shown, character, messages] = await Promise.all([
        api('agents/sessions/show', { sessionId: session.id }, signal),
        api('agents/characters/show', { characterId: session.characterId || DEFAULT_CHARACTER_ID }, signal).catch(() => ({ regexRules: [] })),
        client.timeline(session.id, components.TIMELINE_LIMIT, signal),
      ]);
    } catch (error) {
      if (!signal.aborted) this._parts.connection.showConnect(errorText(error));
      return;
    }
    if (signal.aborted) return;

    // The summary picked from the list, brought up to date by the server's own view of it.
    const active = { ...session, ...(isObject(shown) ? shown : {}), id: session.id };
    const history = messages.map((message) => ({
      id: message.id,
      messageId: message.id,
      role: message.role,
      text: message.content,
      file: message.file ?? null,
      status: 'complete',
    }));
    this._showEntered(active, character, history, api, client);
    this._parts.playback.skipAnswer(controller.latest?.id ?? null);
    this._writeSessionRecord(active);
    this._settleEntered();
  }

  /**
   * The page came back for the session it had entered (PageResume): the ready screen as the page
   * before it left it, at once. Its clients take the token the store holds when they are used:
   * the token is read again behind this.
   */
  resume(record) {
    this._parts.screens.reset();
    const client = this._env.client;
    const api = (path, body, apiSignal) => client().post(`/${path}`, body, apiSignal);
    this._showEntered(record.session, record.character, record.messages, api, { send: (...args) => client().send(...args) });
    this._parts.playback.skipAnswer(record.lastAnswer ?? null);
    this._parts.control.restoreNavigation(record.lastNavigation ?? null);
    this._settleEntered();
  }

  /** The character of the entered session as the server gave it, for the resume record. */
  get character() {
    return this._character;
  }

  _showEntered(active, character, history, api, client) {
    const { controller, components } = this._env;
    const { screens, composer, layout } = this._parts;
    this._activeSession = active;
    this._character = isObject(character) ? { regexRules: character.regexRules ?? [] } : { regexRules: [] };
    this._renderer = this._createRenderer(api, this._character, active);
    controller.useProvider(new components.AgentProvider(client, active.id));
    controller.replaceHistory(history);
    screens.show('ready');
    composer.setStatus('');
    composer.syncComposerState();
    layout.hidePanelAnimated();
    layout.updateLayoutMode();
  }

  _settleEntered() {
    this._parts.composer.notify();
    this._parts.control.applyControlRequest();
  }

  _createRenderer(api, character, session) {
    const { storage, components } = this._env;
    const openUrl = (url) => this._env.openUrl(url);
    return new components.MessageRenderer({
      api,
      openUrl,
      onImageClick: openUrl,
      regexRules: parseRegexRules(character?.regexRules),
      resolveSticker: stickerResolver(parseStickers(session.characterStickers)),
      loadEmojis: (emojiSignal) => fetchEmojis(api, emojiSignal, MISSKEY_ORIGIN),
      autoDraw: false,
      get showGeneratedImages() {
        return loadPetPrefs(storage).showGeneratedImages !== false;
      },
    });
  }

  _sessionKey() {
    const id = this._env.auth.savedUser()?.id;
    return sessionRecordKey(typeof id === 'string' ? id : '');
  }

  _storedSessionId() {
    try {
      const record = JSON.parse(this._env.storage?.getItem(this._sessionKey()) ?? 'null');
      return typeof record?.id === 'string' ? record.id : null;
    } catch {
      return null;
    }
  }

  _showLoading(text, animation) {
    const { layout } = this._parts;
    this._env.dom.content.replaceChildren(element(this._env.doc, 'p', { class: 'muted-note loading-note', text }));
    if (animation === 'stagger') layout.showPanel({ loading: true });
    layout.animateContent(animation);
  }

  _showSessionList(sessions, signal) {
    const { doc, dom } = this._env;
    const rows = sessions.length
      ? newestFirst(sessions).map((session) => this._sessionRow(session))
      : [element(doc, 'p', { class: 'muted-note', text: '还没有与 Nuvel 的会话。可以创建会话，或打开 Misskey 管理现有会话。' })];

    const create = element(doc, 'button', { type: 'button', class: 'btn-primary', text: '新建会话' });
    const misskey = element(doc, 'button', { type: 'button', class: 'ghost', text: 'Misskey' });
    const refresh = element(doc, 'button', { type: 'button', class: 'ghost', text: '刷新' });
    const logout = element(doc, 'button', { type: 'button', class: 'ghost', text: '退出账号' });
    const actions = element(doc, 'div', { class: 'session-actions' }, [create, misskey, refresh, logout]);
    create.addEventListener('click', async () => {
      create.disabled = true;
      try {
        const created = await this._env.client().createSession(signal);
        if (!signal.aborted) this.enterSession(created);
      } catch (error) {
        if (signal.aborted) return;
        create.disabled = false;
        actions.querySelector('.auth-status')?.remove();
        actions.append(element(doc, 'p', { class: 'auth-status', text: errorText(error) }));
      }
    });
    misskey.addEventListener('click', () => this._env.openUrl(`${MISSKEY_ORIGIN}/chat`));
    refresh.addEventListener('click', () => this.loadSessions(false));
    logout.addEventListener('click', () => this._parts.connection.disconnect());

    dom.content.replaceChildren(...rows, actions);
    this._parts.layout.showPanel();
    this._parts.layout.animateContent('stagger');
  }

  _sessionRow(session) {
    const { doc, components } = this._env;
    const preview = typeof session.lastMessagePreview === 'string' ? plainText(session.lastMessagePreview) : '';
    const when = components.relativeTime(session.lastMessageAt);
    const line = [preview, when].filter(Boolean).join(' · ');
    const row = element(doc, 'button', { type: 'button', class: 'session-row' }, [
      element(doc, 'span', { text: sessionTitle(session) }),
      ...(session.hasUnread ? [element(doc, 'i', { class: 'unread-dot', title: '有新消息' })] : []),
      ...(line ? [element(doc, 'small', { text: line })] : []),
    ]);
    row.addEventListener('click', () => this.enterSession(session));
    return row;
  }

  _writeSessionRecord(session) {
    const record = {
      id: session.id,
      name: sessionTitle(session),
      characterId: session.characterId,
      characterName: session.characterName || 'Nuvel',
    };
    try {
      this._env.storage?.setItem(this._sessionKey(), JSON.stringify(record));
    } catch {
      // the session simply is not re-entered at the next start
    }
  }
}

// The session list and entering a session.
import { loadPetPrefs } from '../../platform/pet-prefs.js';
import { DEFAULT_CHARACTER_ID, MISSKEY_ORIGIN, sessionRecordKey } from '../../misskey/index.js';
import { fetchEmojis, parseRegexRules, parseStickers, plainText, stickerResolver } from '../../renderer/index.js';
import { element, errorText } from './viewDom.js';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function sessionTitle(session) {
  return session.name || session.characterName || 'Nuvel';
}

function newestFirst(sessions) {
  const time = (session) => (typeof session.lastMessageAt === 'string' ? session.lastMessageAt : '');
  return [...sessions].sort((a, b) => time(b).localeCompare(time(a)));
}

export const sessionMethods = {
  sessionKey() {
    const id = this.auth.savedUser()?.id;
    return sessionRecordKey(typeof id === 'string' ? id : '');
  },

  storedSessionId() {
    try {
      const record = JSON.parse(this.storage?.getItem(this.sessionKey()) ?? 'null');
      return typeof record?.id === 'string' ? record.id : null;
    } catch {
      return null;
    }
  },

  showLoading(text, animation) {
    this.dom.content.replaceChildren(element(this.doc, 'p', { class: 'muted-note loading-note', text }));
    if (animation === 'stagger') this.showPanel();
    this.animateContent(animation);
  },

  async loadSessions(autoEnter = false, listing = null) {
    const signal = this._parts.screens.reset();
    this._parts.screens.show('sessions');
    this.syncComposerState();
    this.showLoading('正在读取会话', 'stagger');
    try {
      const sessions = await (listing ?? this.client().listNuvelSessions(signal));
      if (signal.aborted) return;
      const storedId = this.storedSessionId();
      const stored = autoEnter && storedId ? sessions.find((session) => session.id === storedId) : null;
      if (stored) {
        this.enterSession(stored);
        return;
      }
      this.showSessionList(sessions, signal);
    } catch (error) {
      if (!signal.aborted) this.showConnect(errorText(error));
    }
  },

  showSessionList(sessions, signal) {
    const doc = this.doc;
    const rows = sessions.length
      ? newestFirst(sessions).map((session) => this.sessionRow(session))
      : [element(doc, 'p', { class: 'muted-note', text: '还没有与 Nuvel 的会话。可以创建会话，或打开 Misskey 管理现有会话。' })];

    const create = element(doc, 'button', { type: 'button', class: 'btn-primary', text: '新建会话' });
    const misskey = element(doc, 'button', { type: 'button', class: 'ghost', text: 'Misskey' });
    const refresh = element(doc, 'button', { type: 'button', class: 'ghost', text: '刷新' });
    const logout = element(doc, 'button', { type: 'button', class: 'ghost', text: '退出账号' });
    const actions = element(doc, 'div', { class: 'session-actions' }, [create, misskey, refresh, logout]);
    create.addEventListener('click', async () => {
      create.disabled = true;
      try {
        const created = await this.client().createSession(signal);
        if (!signal.aborted) this.enterSession(created);
      } catch (error) {
        if (signal.aborted) return;
        create.disabled = false;
        actions.querySelector('.auth-status')?.remove();
        actions.append(element(doc, 'p', { class: 'auth-status', text: errorText(error) }));
      }
    });
    misskey.addEventListener('click', () => this.openUrl(`${MISSKEY_ORIGIN}/chat`));
    refresh.addEventListener('click', () => this.loadSessions(false));
    logout.addEventListener('click', () => this.disconnect());

    this.dom.content.replaceChildren(...rows, actions);
    this.animateContent('stagger');
  },

  sessionRow(session) {
    const doc = this.doc;
    const preview = typeof session.lastMessagePreview === 'string' ? plainText(session.lastMessagePreview) : '';
    const when = this.components.relativeTime(session.lastMessageAt);
    const line = [preview, when].filter(Boolean).join(' · ');
    const row = element(doc, 'button', { type: 'button', class: 'session-row' }, [
      element(doc, 'span', { text: sessionTitle(session) }),
      ...(session.hasUnread ? [element(doc, 'i', { class: 'unread-dot', title: '有新消息' })] : []),
      ...(line ? [element(doc, 'small', { text: line })] : []),
    ]);
    row.addEventListener('click', () => this.enterSession(session));
    return row;
  },

  async enterSession(session) {
    const signal = this._parts.screens.reset();
    this.showLoading('正在打开会话', 'fade');
    const client = this.client();
    const api = (path, body, apiSignal) => client.post(`/${path}`, body, apiSignal);
    let shown;
    let character;
    let messages;
    try {
      [shown, character, messages] = await Promise.all([
        api('agents/sessions/show', { sessionId: session.id }, signal),
        api('agents/characters/show', { characterId: session.characterId || DEFAULT_CHARACTER_ID }, signal).catch(() => ({ regexRules: [] })),
        client.timeline(session.id, this.components.TIMELINE_LIMIT, signal),
      ]);
    } catch (error) {
      if (!signal.aborted) this.showConnect(errorText(error));
      return;
    }
    if (signal.aborted) return;

    // The summary picked from the list, brought up to date by the server's own view of it.
    const active = { ...session, ...(isObject(shown) ? shown : {}), id: session.id };
    this.activeSession = active;
    const storage = this.storage;
    this.renderer = new this.components.MessageRenderer({
      api,
      openUrl: (url) => this.openUrl(url),
      onImageClick: (url) => this.openUrl(url),
      regexRules: parseRegexRules(character?.regexRules),
      resolveSticker: stickerResolver(parseStickers(active.characterStickers)),
      loadEmojis: (emojiSignal) => fetchEmojis(api, emojiSignal),
      autoDraw: false,
      get showGeneratedImages() {
        return loadPetPrefs(storage).showGeneratedImages !== false;
      },
    });
    this.controller.useProvider(new this.components.AgentProvider(client, session.id));
    this.controller.replaceHistory(
      messages.map((message) => ({
        id: message.id,
        messageId: message.id,
        role: message.role,
        text: message.content,
        file: message.file ?? null,
        status: 'complete',
      })),
    );

    this._parts.playback.skipAnswer(this.controller.latest?.id ?? null);
    this._parts.screens.show('ready');
    this._parts.composer.setStatus('');
    this.syncComposerState();
    this.hidePanelAnimated();
    this.updateLayoutMode();
    this.writeSessionRecord(active);
    this.notify();
    this.applyControlRequest();
  },

  writeSessionRecord(session) {
    const record = {
      id: session.id,
      name: sessionTitle(session),
      characterId: session.characterId,
      characterName: session.characterName || 'Nuvel',
    };
    try {
      this.storage?.setItem(this.sessionKey(), JSON.stringify(record));
    } catch {
      // the session simply is not re-entered at the next start
    }
  },
};

// The page's state kept across the page going away while its window is hidden: the native side may
// end a hidden page's web process and load the page again when the window is next shown, with its
// session storage as it was. While the view has nothing running and nothing on screen that the
// ready screen does not show anew (no draft, no reply, no status), it writes what it holds into
// session storage and says the page may go; the page that comes back starts from that record on
// the ready screen, without the network, as the page that was there would have been found.
import { sessionRecordKey } from '../../misskey/origin.js';

export const RESUME_KEY = 'nuvel_chat_resume';
const VERSION = 1;

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

/** Owns the resume record; tells the page (onSettle) whether it may go. env, parts: as PanelLayout's. */
export class PageResume {
  constructor(env, parts, onSettle) {
    this._env = env;
    this._parts = parts;
    this._onSettle = onSettle;
    this._written = null;
  }

  /** The view's state changed: the record follows it, and the page hears whether it may go. */
  settle() {
    const releasable = this.releasable();
    if (releasable) this._write();
    else this._forget();
    this._onSettle(releasable);
  }

  /** Hidden, on the ready screen of a session, nothing running and nothing of its own on screen. */
  releasable() {
    const { controller, dom } = this._env;
    const { screens, shell, sessions, playback, composer, control, layout } = this._parts;
    const latest = controller.latest;
    return (
      screens.screen === 'ready' &&
      !screens.resetting &&
      sessions.activeSession != null &&
      !shell.isOpen &&
      shell.exitTimer == null &&
      controller.busy !== true &&
      !controller.error &&
      (latest == null || latest.status === 'complete') &&
      dom.panel.hidden &&
      layout.leaveTimer == null &&
      !playback.replyActive &&
      !composer.uploading &&
      composer.attachment == null &&
      !composer.composing &&
      dom.input.value === '' &&
      dom.status.textContent === '' &&
      !control.active
    );
  }

  /** The record left by the page before this one, taken out of session storage; null if none. */
  take() {
    const storage = this._env.sessionStorage;
    let record;
    try {
      record = JSON.parse(storage?.getItem(RESUME_KEY) ?? 'null');
      storage?.removeItem(RESUME_KEY);
    } catch {
      return null;
    }
    if (!isObject(record) || record.version !== VERSION || !isObject(record.session) || typeof record.session.id !== 'string') return null;
    if (!Array.isArray(record.messages) || typeof record.userId !== 'string') return null;
    return record;
  }

  /**
   * Whether `record` still describes what the page would have shown: the same user and the same
   * session as the local storage holds (a session deleted or renamed elsewhere meanwhile changes
   * that record, and the page that was there would have followed the request that came with it).
   */
  current(record) {
    return record.userId === this._userId() && record.sessionRecord === this._sessionRecord(record.userId);
  }

  _write() {
    const { controller, sessionStorage } = this._env;
    const { sessions, playback, control } = this._parts;
    const userId = this._userId();
    const record = {
      version: VERSION,
      userId,
      sessionRecord: this._sessionRecord(userId),
      session: sessions.activeSession,
      character: sessions.character,
      messages: controller.messages,
      lastAnswer: playback.lastAnswer,
      lastNavigation: control.lastNavigation,
    };
    let text;
    try {
      text = JSON.stringify(record);
    } catch {
      return;
    }
    if (text === this._written) return;
    try {
      sessionStorage?.setItem(RESUME_KEY, text);
      this._written = text;
    } catch {
      // A full or withheld storage: the page that comes back restores the connection instead.
    }
  }

  // A page kept from here on leaves no record behind: one that loads again (after a crash) restores.
  _forget() {
    if (this._written === null) return;
    this._written = null;
    try {
      this._env.sessionStorage?.removeItem(RESUME_KEY);
    } catch {
      // a record left behind describes a page that was there a moment ago
    }
  }

  _userId() {
    const id = this._env.auth.savedUser?.()?.id;
    return typeof id === 'string' ? id : '';
  }

  _sessionRecord(userId) {
    try {
      return this._env.storage?.getItem(sessionRecordKey(userId)) ?? null;
    } catch {
      return null;
    }
  }
}

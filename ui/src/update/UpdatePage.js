// The update window's page: one update dialog for the payload the native side
// last handed over, replaced by each new one.

import { COMMANDS, EVENTS } from '../platform/bridgeNames.js';
import { currentWindow, invoke as pageInvoke, listenOwn, updater } from '../platform/pageBridge.js';
import { UpdateDialog } from './dialog/UpdateDialog.js';
import { installUpdate } from './dialog/installUpdate.js';
import { parseUpdateResult } from './dialog/updateResult.js';

export function isUpdatePayload(payload) {
  return payload !== null && typeof payload === 'object' && typeof payload.latest === 'string' && typeof payload.current === 'string';
}

export class UpdatePage {
  // root: the page's #app. dialogOptions go to each UpdateDialog; install(dialog) is its primary action.
  constructor({
    root,
    document: doc = root.ownerDocument,
    console: log = globalThis.console,
    listen = listenOwn,
    invoke = pageInvoke,
    hideWindow = async () => (await currentWindow()).hide(),
    install = (dialog) => installUpdate(dialog),
    installable = async () => (await updater()).installable(),
    dialogOptions = {},
  }) {
    this.root = root;
    this.dialog = null;
    this._doc = doc;
    this._console = log;
    this._listen = listen;
    this._invoke = invoke;
    this._hideWindow = hideWindow;
    this._install = install;
    this._installable = installable;
    this._dialogOptions = dialogOptions;
  }

  // The payload is whatever show_update was given; only its known members of the right type are read.
  showUpdatePayload(payload) {
    if (!isUpdatePayload(payload)) return;
    this.root.replaceChildren();
    this.dialog = new UpdateDialog(
      parseUpdateResult(payload),
      { primary: (dialog) => this._install(dialog), onClose: () => this.hide() },
      { document: this._doc, ...this._dialogOptions },
    );
    this.root.append(this.dialog.root);
    this._offerManualDownloadIfNeeded(this.dialog);
  }

  // Asked for every dialog: the answer is the build's, but a page may start before the facility.
  async _offerManualDownloadIfNeeded(dialog) {
    let installable = true;
    try {
      installable = (await this._installable()) !== false;
    } catch {
      // Unknown: the install attempt itself will say what is wrong.
    }
    if (!installable && this.dialog === dialog) dialog.showManualOnly();
  }

  async hide() {
    try {
      await this._hideWindow();
    } catch {
      // The window stays up; the user can still close it by its frame.
    }
  }

  async start() {
    try {
      await this._listen(EVENTS.UPDATE_OPEN, ({ payload }) => this.showUpdatePayload(payload));
      const stored = await this._invoke(COMMANDS.CURRENT_UPDATE_PAYLOAD, {});
      if (stored !== null) this.showUpdatePayload(stored);
    } catch (error) {
      this._console.error('[update] window init failed', error);
    }
  }
}

// The update dialog in window form: versions, release notes, the mandatory
// notice, progress of the installation and the user's choices.

import '../update.css';
import { openUrl as platformOpenUrl } from '../../platform/platform.js';
import { markUpdateDismissed, writeSkippedVersion } from './updateChoices.js';
import { appendUpdateNotes, parseUpdateNotes } from './updateNotes.js';
import { UPDATE_TEXTS, describeUpdateFailure } from './updateTexts.js';

function element(doc, tag, className, text) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(doc, className, text, onClick) {
  const node = element(doc, 'button', className, text);
  node.type = 'button';
  node.addEventListener('click', onClick);
  return node;
}

function notesBlocks(notes) {
  const blocks = typeof notes === 'string' ? parseUpdateNotes(notes) : [];
  return blocks.length > 0 ? blocks : parseUpdateNotes(UPDATE_TEXTS.defaultNotes);
}

export class UpdateDialog {
  // actions: {primary(dialog), primaryLabel, onClose(reason)}, each optional.
  constructor(
    result,
    actions = {},
    { document: doc = globalThis.document, openUrl = platformOpenUrl, storage, choices = { markUpdateDismissed, writeSkippedVersion } } = {},
  ) {
    this.result = result;
    this.actions = actions ?? {};
    this.closed = false;
    this.manualOnly = false;
    this._openUrl = openUrl;
    this._storage = storage;
    this._choices = choices;
    this._doc = doc;
    this._build(doc);
  }

  _build(doc) {
    const { result, actions } = this;
    this.root = element(doc, 'div', 'update-dialog');

    const head = element(doc, 'header', 'update-head');
    head.append(
      element(doc, 'h1', '', `${UPDATE_TEXTS.titlePrefix}${result.latest}`),
      element(doc, 'p', 'update-current', `${UPDATE_TEXTS.currentPrefix}${result.current}`),
    );
    if (result.mandatory === true) head.append(element(doc, 'p', 'update-mandatory', UPDATE_TEXTS.mandatory));

    this.notesBox = element(doc, 'div', 'update-notes');
    appendUpdateNotes(this.notesBox, notesBlocks(result.notes), doc);

    this.progress = element(doc, 'div', 'update-progress');
    this.progress.hidden = true;
    const bar = element(doc, 'div', 'update-progress-bar');
    this.progressFill = element(doc, 'i');
    this.progressFill.style.width = '0%';
    bar.append(this.progressFill);
    this.progressLabel = element(doc, 'span');
    this.progress.append(bar, this.progressLabel);

    this.errorBox = element(doc, 'div', 'update-error');
    this.errorBox.hidden = true;

    const buttons = element(doc, 'div', 'update-buttons');
    this.buttons = buttons;
    this.primaryBtn = button(doc, 'update-primary', actions.primaryLabel ?? UPDATE_TEXTS.primary, () => this.runPrimary());
    this.primaryBtn.hidden = typeof actions.primary !== 'function';
    buttons.append(this.primaryBtn);
    if (result.mandatory !== true) {
      buttons.append(
        button(doc, 'update-secondary', UPDATE_TEXTS.later, () => this.close('later')),
        button(doc, 'update-secondary', UPDATE_TEXTS.skip, () => this.skip()),
      );
    }

    this.root.append(head, this.notesBox, this.progress, this.errorBox, buttons);
  }

  runPrimary() {
    this.errorBox.hidden = true;
    this.errorBox.replaceChildren();
    return this.actions.primary?.(this);
  }

  setProgress(done, total) {
    this.progress.hidden = false;
    this.primaryBtn.disabled = true;
    const percent = total > 0 ? Math.min(100, Math.floor((done / total) * 100)) : 0;
    this.progressFill.style.width = `${percent}%`;
    this.progress.classList.toggle('indeterminate', !(total > 0));
    this.progressLabel.textContent = total > 0 ? `${percent}%` : UPDATE_TEXTS.downloading;
  }

  setInstalling() {
    this.progress.hidden = false;
    this.primaryBtn.disabled = true;
    this.progress.classList.remove('indeterminate');
    this.progressFill.style.width = '100%';
    this.progressLabel.textContent = UPDATE_TEXTS.installing;
  }

  // A refusal that trying again cannot change offers no retry.
  showError(message) {
    const doc = this._doc;
    const { text, permanent } = describeUpdateFailure(message);
    this.progress.hidden = true;
    this.primaryBtn.disabled = false;
    this.primaryBtn.textContent = UPDATE_TEXTS.retry;
    this.primaryBtn.hidden = permanent || typeof this.actions.primary !== 'function';
    this.errorBox.replaceChildren(element(doc, 'p', '', `${UPDATE_TEXTS.errorPrefix}${text}`));
    const { releasePage } = this.result;
    if (typeof releasePage === 'string' && releasePage !== '') {
      this.errorBox.append(button(doc, 'update-secondary', UPDATE_TEXTS.manualDownload, () => this._openUrl(releasePage)));
    }
    this.errorBox.hidden = false;
  }

  // This build cannot install updates: only the manual download is offered, and a mandatory
  // update can still be put off, since nothing here could ever satisfy it.
  showManualOnly() {
    if (this.closed || this.manualOnly) return;
    const doc = this._doc;
    this.manualOnly = true;
    this.primaryBtn.hidden = true;
    const mandatory = this.result.mandatory === true;
    const note = element(doc, 'p', 'update-manual-only', mandatory ? UPDATE_TEXTS.manualOnlyMandatory : UPDATE_TEXTS.manualOnly);
    this.notesBox.before(note);
    const page = [this.result.releasePage, this.result.downloadUrl].find((url) => typeof url === 'string' && url !== '');
    if (page) this.primaryBtn.before(button(doc, 'update-primary', UPDATE_TEXTS.manualDownload, () => this._openUrl(page)));
    if (mandatory) this.buttons.append(button(doc, 'update-secondary', UPDATE_TEXTS.later, () => this.close('later')));
  }

  skip() {
    this._choices.writeSkippedVersion(this.result.latest, this._storage);
    this.close('skip');
  }

  close(reason) {
    if (this.closed) return;
    if (reason === 'later') this._choices.markUpdateDismissed();
    this.closed = true;
    this.root.remove();
    this.actions.onClose?.(reason);
  }
}

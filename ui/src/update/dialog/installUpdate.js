// The dialog's primary action: check with the application update facility,
// then download and install with progress shown in the dialog.

import { updater } from '../../platform/pageBridge.js';
import { UPDATE_TEXTS } from './updateTexts.js';

const byteCount = (value) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0);

function errorMessage(error) {
  return error instanceof Error ? error.message : String(error);
}

/** Never rejects: every failure ends in the dialog's error box, from which the primary action retries. */
export async function installUpdate(dialog, { loadUpdater = updater } = {}) {
  dialog.setProgress(0, 0);
  try {
    const { check } = await loadUpdater();
    const update = await check();
    if (update === null) throw new Error(UPDATE_TEXTS.noPackage);
    let total = 0;
    let received = 0;
    await update.downloadAndInstall((progress) => {
      if (progress?.event === 'Started') {
        total = byteCount(progress.data?.contentLength);
        dialog.setProgress(0, total);
      } else if (progress?.event === 'Progress') {
        received += byteCount(progress.data?.chunkLength);
        dialog.setProgress(received, total);
      } else if (progress?.event === 'Finished') {
        dialog.setInstalling();
      }
    });
    dialog.setInstalling();
  } catch (error) {
    dialog.showError(errorMessage(error));
  }
}

import { invoke } from './core.js';
import { listenOwn } from './event.js';

const PROGRESS_EVENT = 'plugin:updater:progress';

let nextChannel = 1;

// An update offered by the release manifest; rid names it on the native side.
export class Update {
  constructor({ rid, version, currentVersion = null, date = null, body = null }) {
    this.rid = rid;
    this.version = version;
    this.currentVersion = currentVersion;
    this.date = date;
    this.body = body;
  }

  // onProgress gets {event: "Started", data: {contentLength}}, {event:
  // "Progress", data: {chunkLength}} and {event: "Finished"}. Resolves once
  // the installer has been started; rejects with the facility's error text.
  async downloadAndInstall(onProgress = () => {}) {
    const channel = nextChannel++;
    const unlisten = await listenOwn(PROGRESS_EVENT, ({ payload }) => {
      if (payload?.channel !== channel) return;
      const { event, data } = payload;
      onProgress(data === undefined ? { event } : { event, data });
    });
    try {
      await invoke('plugin:updater:download_and_install', { rid: this.rid, channel });
    } finally {
      unlisten();
    }
  }
}

// Whether this build can install updates at all (it carries a usable public key).
export async function installable() {
  return (await invoke('plugin:updater:installable')) === true;
}

// null when the manifest offers nothing for this platform.
export async function check() {
  const answer = await invoke('plugin:updater:check');
  if (answer === null) return null;
  if (typeof answer !== 'object' || !Number.isInteger(answer.rid) || typeof answer.version !== 'string') {
    throw 'malformed update handle';
  }
  return new Update(answer);
}

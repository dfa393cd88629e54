// Waiting for the pet window to come to rest after a drag, a snap or a tray action.
import { waitFor } from './tools.mjs';

export async function settledGeometry(run, { limitMs = 15_000, quietMs = 800 } = {}) {
  let last = null;
  let since = Date.now();
  return waitFor(
    'the pet window to come to rest',
    async () => {
      const g = await run.desktop.geometry(run.petWindow);
      const key = `${g.x},${g.y},${g.width},${g.height},${g.viewable}`;
      if (key !== last) {
        last = key;
        since = Date.now();
        return false;
      }
      return Date.now() - since >= quietMs && g;
    },
    { limitMs, everyMs: 100 },
  );
}


// Waiting for the pet window (or another of the run's) to come to rest after a drag, a snap, a
// tray action or its placement.
import { waitFor } from './tools.mjs';

export async function settledGeometry(run, { limitMs = 15_000, quietMs = 800, window = run.petWindow } = {}) {
  let last = null;
  let since = Date.now();
  return waitFor(
    'the window to come to rest',
    async () => {
      const g = await run.desktop.geometry(window);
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


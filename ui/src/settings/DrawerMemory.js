// What the agent-control drawer keeps in the settings page's session storage: the current panel,
// and whether a frame was on screen.
import { CONTROL_PANELS } from './controlProtocol.js';
import { readSessionRecord, writeSessionRecord } from './sessionMemory.js';

const DRAWER_MEMORY_KEY = 'nuvel_control_drawer';

const isPanel = (panel) => CONTROL_PANELS.some(([id]) => id === panel);

export class DrawerMemory {
  /** storage: the page's sessionStorage (null when it cannot be had). */
  constructor(storage) {
    this.storage = storage;
    const record = readSessionRecord(storage, DRAWER_MEMORY_KEY);
    this.panel = isPanel(record?.panel) ? record.panel : CONTROL_PANELS[0][0];
    // A frame on screen when the document ended without unloading: its process crashed (WebKit
    // ends a process whose frame is sent to a local file), and the page came back without it.
    this.lostSession = typeof record?.shownSession === 'string' && record.shownSession ? record.shownSession : null;
  }

  /** The session whose frame the last document lost, once. */
  takeLostSession() {
    const session = this.lostSession;
    this.lostSession = null;
    return session;
  }

  /** panel: the current panel; shownSession: the session whose frame is on screen, or null. */
  remember(panel, shownSession) {
    writeSessionRecord(this.storage, DRAWER_MEMORY_KEY, { panel, shownSession });
  }
}

import { AuthStore } from '../auth/authStore.js';
import { DESKTOP, currentPlatform, openUrl } from '../platform/platform.js';
import { RecordsPage } from './RecordsPage.js';
import './records.css';

const bridge = {
  invoke: (cmd, args) => import('../platform/bridge/core.js').then(({ invoke }) => invoke(cmd, args)),
  listenOwn: (event, handler) => import('../platform/bridge/event.js').then(({ listenOwn }) => listenOwn(event, handler)),
};

function pageStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

const storage = pageStorage();
const auth = new AuthStore({ storage, invoke: bridge.invoke });
const page = new RecordsPage({
  app: document.getElementById('app'),
  storage,
  loadToken: () => auth.load(),
  invoke: bridge.invoke,
  openUrl,
});

if (currentPlatform === DESKTOP) {
  page.connect(bridge.listenOwn).catch((error) => console.error('[records] listening for records-open failed', error));
} else {
  page.connect();
  page.load('open');
}

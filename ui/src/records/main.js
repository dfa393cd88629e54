import { AuthStore } from '../auth/AuthStore.js';
import { invoke, listenOwn } from '../platform/pageBridge.js';
import { pageStorage } from '../platform/pageStorage.js';
import { DESKTOP, currentPlatform, openUrl } from '../platform/platform.js';
import { RecordsPage } from './RecordsPage.js';
import './records.css';

const storage = pageStorage();
const auth = new AuthStore({ storage, invoke });
const page = new RecordsPage({
  app: document.getElementById('app'),
  storage,
  loadToken: () => auth.load(),
  invoke,
  openUrl,
});

if (currentPlatform === DESKTOP) {
  page.connect(listenOwn).catch((error) => console.error('[records] listening for records-open failed', error));
} else {
  page.connect();
  page.load('open');
}

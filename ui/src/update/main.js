import { DESKTOP, currentPlatform } from '../platform/platform.js';
import { UpdatePage } from './UpdatePage.js';

const page = new UpdatePage({ root: document.getElementById('app') });
if (currentPlatform === DESKTOP) page.start();

import { DESKTOP, currentPlatform } from '../platform/platform.js';
// The chat view's sheet gives the pet window's chat launcher its look.
import '../chat/view/view.css';
import './pet.css';
import { HiddenPagesLoader } from './hiddenPages.js';
import { startPetPage } from './startup.js';

if (currentPlatform === DESKTOP) {
  const invoke = (cmd, args) => import('../platform/bridge/core.js').then((m) => m.invoke(cmd, args));
  new HiddenPagesLoader({ invoke }).start();
}
startPetPage();

import '../platform/platform.js';
// The chat view's sheet gives the pet window's chat launcher its look.
import '../chat/view/view.css';
import './pet.css';
import { startPetPage } from './startup.js';

startPetPage();

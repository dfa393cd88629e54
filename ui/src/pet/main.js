import '../platform/platform.js';
import './pet.css';
import { startPetPage } from './startup.js';

startPetPage();

import '../platform/platform.js';
import './settings.css';
import { startSettingsPage } from './settingsPage.js';

startSettingsPage().catch((error) => console.error('[settings] startup failed', error));

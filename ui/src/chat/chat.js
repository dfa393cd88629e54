import '../platform/platform.js';
import '../theme/theme.css';
import { ChatPage } from './page/ChatPage.js';

new ChatPage().start().catch((error) => console.error('[chat] startup failed', error));

import '../platform/platform.js';
import './view/view.css';
import { ChatPage } from './page/ChatPage.js';
import { ChatView } from './view/ChatView.js';

const page = new ChatPage({ createView: (model, auth, onOpen, storage, options) => new ChatView(model, auth, onOpen, storage, options) });
page.start().catch((error) => console.error('[chat] startup failed', error));

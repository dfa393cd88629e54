import { element } from './dom.js';
import { icon } from './icons.js';

/** Builds the page's fixed structure into app and answers its live parts. */
export function buildRecordsShell(document, app) {
  const el = (tag, className, attributes, children) => element(document, tag, className, attributes, children);
  const title = el('div', 'records-title');
  const meta = el('div', 'records-meta');
  const refresh = el('button', 'records-refresh', { type: 'button', title: '刷新', 'aria-label': '刷新' }, [icon(document, 'refresh', 15)]);
  const header = el('header', 'records-header', {}, [
    el('div', 'records-brand', {}, [
      el('span', 'records-logo', {}, [icon(document, 'bubble', 18)]),
      el('div', 'records-heading', {}, [el('span', 'records-kicker', {}, ['NUVEL ARCHIVE']), el('h1', '', {}, ['聊天记录'])]),
    ]),
    el('div', 'records-side', {}, [el('div', 'records-session', {}, [title, meta]), refresh]),
  ]);
  const status = el('div', 'records-status', { role: 'status', 'aria-live': 'polite' });
  const list = el('section', 'records-list', { 'aria-label': '聊天记录' });
  const toBottom = el('button', 'records-tobottom', { type: 'button', title: '回到底部', 'aria-label': '回到底部' }, [icon(document, 'chevronDown', 16)]);
  const shell = el('main', 'records-shell', {}, [header, list, status, toBottom]);
  app.replaceChildren(shell);
  return { shell, title, meta, refresh, status, list, toBottom };
}

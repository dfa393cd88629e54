import { element } from './dom.js';
import { icon } from './icons.js';
import { ROUNDS_SHOWN } from './latestRounds.js';

// Side, width and line count of the placeholder bubbles of a first load.
const SKELETON = [
  ['left', '46%', 2],
  ['right', '30%', 1],
  ['left', '58%', 3],
  ['right', '36%', 1],
  ['left', '42%', 2],
];

const SPEAKERS = { user: '你', system: '上下文分界' };

/** The three kinds of entry: server roles other than these show as the character's. */
export function kindOf(role) {
  return role === 'user' || role === 'system' ? role : 'assistant';
}

export function dayEntry(document, label) {
  return element(document, 'div', 'record-day', {}, [label]);
}

export function truncatedEntry(document) {
  return element(document, 'div', 'records-truncated', {}, [`更早的对话已省略 · 仅显示最近 ${ROUNDS_SHOWN} 轮`]);
}

/**
 * A message bubble without its text: answers the article and the element the
 * text goes into. onReplay is given for replayable messages only.
 */
export function messageEntry(document, { role, createdAt, timeLabel, onReplay }) {
  const kind = kindOf(role);
  const time = element(document, 'time', '', {}, [timeLabel]);
  if (createdAt) time.dateTime = String(createdAt);
  const header = element(document, 'header', '', {}, [element(document, 'strong', '', {}, [SPEAKERS[kind] ?? 'Nuvel']), time]);
  if (onReplay) {
    const replay = element(document, 'button', 'record-replay', { type: 'button', title: '在桌宠对话框中重新播放这条回复' }, ['重新播放']);
    replay.addEventListener('click', () => onReplay(replay));
    header.append(replay);
  }
  const text = element(document, 'div', 'message-text');
  const article = element(document, 'article', `record-message record-${kind}`, {}, [header, text]);
  return { article, text };
}

export function skeletonEntries(document) {
  return SKELETON.map(([side, width, lines]) => {
    const bubble = element(document, 'div', `record-skeleton record-skeleton-${side}`);
    bubble.style.setProperty('--w', width);
    for (let i = 0; i < lines; i += 1) bubble.append(element(document, 'i'));
    return bubble;
  });
}

export function emptyEntry(document, heading, text, onOpenChat) {
  const open = element(document, 'button', 'records-open-chat', { type: 'button' }, ['打开聊天窗口']);
  open.addEventListener('click', onOpenChat);
  return element(document, 'div', 'records-empty', {}, [
    icon(document, 'chat', 44),
    element(document, 'h2', '', {}, [heading]),
    element(document, 'p', '', {}, [text]),
    open,
  ]);
}

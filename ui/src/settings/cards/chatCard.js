// "聊天": generated images, the Misskey connection and the chosen session (the drawer's opener joins later).
import { connectionTexts, readAccount } from '../accountStore.js';
import { addCard, addSwitchRow, labelRow } from '../dom.js';

/** Answers the card and refreshConnectionRows(), which re-reads the account (the newest read wins). */
export function buildChatCard(root, { state, storage, loadToken }) {
  const doc = root.ownerDocument;
  const card = addCard(root, '聊天');
  const images = addSwitchRow(
    card,
    '显示生成配图',
    '显示回复和记录中的配图及生成按钮；更改后对新回复、重新播放或重新打开的记录生效，不影响表情包和用户附图',
    () => state.prefs.showGeneratedImages,
    (on) => state.updatePrefs({ showGeneratedImages: on }),
  );
  images.setAttribute('aria-label', '显示生成配图');
  state.register((prefs) => {
    images.checked = prefs.showGeneratedImages === true;
  });

  const connection = labelRow(doc, 'Misskey 连接', '');
  const session = labelRow(doc, '当前会话', '');
  card.append(connection.row, session.row);

  let reads = 0;
  const refreshConnectionRows = async () => {
    const read = ++reads;
    const texts = connectionTexts(await readAccount({ storage, loadToken }));
    if (read !== reads) return;
    connection.sub.textContent = texts.connection;
    session.sub.textContent = texts.session;
  };
  refreshConnectionRows();
  return { card, refreshConnectionRows };
}

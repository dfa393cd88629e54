// "窗口": always-on-top, edge snapping, the position reset and auto-start at logon.
import { AUTO_START_NOTE } from '../../platform/platform.js';
import { actButton, addCard, addSwitchRow } from '../dom.js';

export function buildWindowCard(root, { state, actions, platform }) {
  const doc = root.ownerDocument;
  const card = addCard(root, '窗口');
  const onTop = addSwitchRow(
    card,
    '置顶显示',
    '让宠物始终显示在其他窗口之上',
    () => state.prefs.alwaysOnTop,
    (on) => state.updatePrefs({ alwaysOnTop: on }),
  );
  const snap = addSwitchRow(
    card,
    '屏幕贴边',
    '拖动自由跟手，松开后平滑靠边；拖出屏幕也会归位，关闭后可停在屏幕外',
    () => state.prefs.snapEdges,
    (on) => state.updatePrefs({ snapEdges: on }),
  );
  state.register((prefs) => {
    onTop.checked = prefs.alwaysOnTop === true;
    snap.checked = prefs.snapEdges === true;
  });
  const reset = actButton(doc, '位置重置（移回主屏幕中央）', true);
  reset.addEventListener('click', () => actions.sendTrayAction('reset-position'));
  card.append(reset);

  // Not a preference: the switch shows the Run value once known and keeps the user's choice
  // even when writing it failed.
  const autoStart = addSwitchRow(
    card,
    '开机自启',
    AUTO_START_NOTE,
    () => false,
    (on) => {
      platform.setAutoStart(on).catch(() => {});
    },
  );
  platform
    .getAutoStart()
    .then((enabled) => {
      autoStart.checked = enabled === true;
    })
    .catch(() => {});
}

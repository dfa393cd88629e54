// "关于": version, what the program ships, the update check and the project's repository page.
import { APP_VERSION, UPDATE_PLATFORM, checkForUpdate } from '../../update/dialog/updateCheck.js';
import { SYSTEM_NAME } from '../../platform/platform.js';
import { actButton, addCard, element, labelRow } from '../dom.js';
import { COMMANDS } from '../../platform/bridgeNames.js';

/** The project's repository page, a build setting. */
export const REPOSITORY_URL = import.meta.env?.VITE_REPOSITORY_URL || 'https://github.com/orrindale/nuvel-pet';

export function buildAboutCard(root, { invoke, platform, fetchImpl, console: log }) {
  const doc = root.ownerDocument;
  const card = addCard(root, '关于');
  const name = element(doc, 'b', { text: 'Nuvel Pet' });
  card.append(
    element(doc, 'div', { className: 'about' }, [
      element(doc, 'div', {}, [name, ` v${APP_VERSION}（`, SYSTEM_NAME, '）']),
      element(doc, 'div', { text: '角色形象：Nuvel（Nuvel Pet 原创角色）' }),
      element(doc, 'div', { text: '角色运行时与模型：Nuvel Pet 自制' }),
      element(doc, 'div', { text: '字体：Noto Serif SC，SIL Open Font License 1.1' }),
    ]),
  );

  const { row, sub: status } = labelRow(doc, '软件更新', '');
  status.setAttribute('role', 'status');
  const check = actButton(doc, '检查更新');
  row.append(check);
  card.append(row);
  check.addEventListener('click', async () => {
    if (check.disabled) return;
    check.disabled = true;
    status.textContent = '正在检查…';
    try {
      // Any available update is offered here, even one the user skipped at start-up.
      const result = await checkForUpdate(UPDATE_PLATFORM, APP_VERSION, fetchImpl ? { fetchImpl } : {});
      if (result.updateAvailable) {
        status.textContent = `可更新到 v${result.latest}`;
        await invoke(COMMANDS.SHOW_UPDATE, { payload: result });
      } else {
        status.textContent = `已是最新版本 v${result.latest}`;
      }
    } catch (error) {
      log.warn('[settings] update check failed', error);
      status.textContent = '检查失败，请稍后重试';
    } finally {
      check.disabled = false;
    }
  });

  const repository = actButton(doc, '打开项目仓库', true);
  repository.addEventListener('click', () => platform.openUrl(REPOSITORY_URL));
  card.append(repository);
}

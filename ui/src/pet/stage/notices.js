// Small notices across the top of the pet window, each with one button.
export const STARTUP_ERROR_ID = 'pet-startup-error';
export const SHELL_SYNC_ERROR_ID = 'pet-shell-sync-error';
export const NO_TRAY_ID = 'pet-no-tray';

// Where the desktop shows no tray, the menu is out of reach: she says how to get there instead.
export const NO_TRAY_MESSAGE =
  '诶，桌面上好像没有托盘……要打开设置或让我休息，就在应用列表里右键 Nuvel Pet，或者在终端运行 nuvel-pet --settings 和 nuvel-pet --quit 吧。';

export const reasonText = (error) => (typeof error === 'string' ? error : (error?.message ?? String(error)));

function noticeText(message, reason) {
  return `${message} 原因：${reasonText(reason)}`;
}

// Replaces any notice of the same id; answers the parts for the caller to fill in.
function placeNotice(doc, id, text, buttonText, parent = doc.body) {
  doc.getElementById(id)?.remove();
  const notice = doc.createElement('aside');
  notice.id = id;
  notice.className = 'pet-startup-notice';
  notice.setAttribute('role', 'alert');
  const paragraph = doc.createElement('p');
  paragraph.textContent = text;
  const button = doc.createElement('button');
  button.type = 'button';
  button.textContent = buttonText;
  notice.append(paragraph, button);
  parent.append(notice);
  return { notice, paragraph, button };
}

export function showStartupNotice(id, message, reason, retry, { document: doc = globalThis.document, console: log = globalThis.console } = {}) {
  const { notice, paragraph, button } = placeNotice(doc, id, noticeText(message, reason), '重试');
  button.addEventListener('click', async () => {
    button.disabled = true;
    try {
      await retry();
      notice.remove();
    } catch (error) {
      log.error('[pet] startup retry failed', error);
      paragraph.textContent = noticeText(message, error);
    } finally {
      button.disabled = false;
    }
  });
  return notice;
}

// A notice that stays until the user has read it, in `parent` (the page's body by default).
export function showNotice(id, message, { document: doc = globalThis.document, parent = doc.body } = {}) {
  const { notice, button } = placeNotice(doc, id, message, '知道了', parent);
  button.addEventListener('click', () => notice.remove());
  return notice;
}

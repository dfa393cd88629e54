// Small notices across the top of the pet window, each with a retry button.
export const STARTUP_ERROR_ID = 'pet-startup-error';
export const SHELL_SYNC_ERROR_ID = 'pet-shell-sync-error';

export const reasonText = (error) => (typeof error === 'string' ? error : (error?.message ?? String(error)));

function noticeText(message, reason) {
  return `${message} 原因：${reasonText(reason)}`;
}

export function showStartupNotice(id, message, reason, retry, { document: doc = globalThis.document, console: log = globalThis.console } = {}) {
  doc.getElementById(id)?.remove();
  const notice = doc.createElement('aside');
  notice.id = id;
  notice.className = 'pet-startup-notice';
  notice.setAttribute('role', 'alert');
  const text = doc.createElement('p');
  text.textContent = noticeText(message, reason);
  const button = doc.createElement('button');
  button.type = 'button';
  button.textContent = '重试';
  button.addEventListener('click', async () => {
    button.disabled = true;
    try {
      await retry();
      notice.remove();
    } catch (error) {
      log.error('[pet] startup retry failed', error);
      text.textContent = noticeText(message, error);
    } finally {
      button.disabled = false;
    }
  });
  notice.append(text, button);
  doc.body.append(notice);
  return notice;
}

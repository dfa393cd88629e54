// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { showNotice, showStartupNotice } from '../../../src/pet/stage/notices.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.restoreAllMocks();
});

describe('notices', () => {
  it('shows the message and the reason with a retry button that removes the notice when it succeeds', async () => {
    const doc = document.implementation.createHTMLDocument('pet');
    const log = { error: vi.fn() };
    showStartupNotice('pet-shell-sync-error', '旧的', 'x', async () => {}, { document: doc, console: log });
    let fail = true;
    const notice = showStartupNotice(
      'pet-shell-sync-error',
      '设置/托盘同步暂不可用，桌宠本地互动仍可使用。',
      new Error('tray-action: down'),
      async () => {
        if (fail) throw 'still down';
      },
      { document: doc, console: log },
    );
    expect(doc.querySelectorAll('#pet-shell-sync-error')).toHaveLength(1);
    expect(notice.outerHTML).toBe(
      '<aside id="pet-shell-sync-error" class="pet-startup-notice" role="alert"><p>设置/托盘同步暂不可用，桌宠本地互动仍可使用。 原因：tray-action: down</p><button type="button">重试</button></aside>',
    );
    const button = notice.querySelector('button');
    button.click();
    expect(button.disabled).toBe(true);
    await settle();
    expect(button.disabled).toBe(false);
    expect(notice.querySelector('p').textContent).toBe('设置/托盘同步暂不可用，桌宠本地互动仍可使用。 原因：still down');
    expect(log.error).toHaveBeenCalledWith('[pet] startup retry failed', 'still down');
    fail = false;
    button.click();
    await settle();
    expect(notice.isConnected).toBe(false);
  });
});

describe('a notice to read', () => {
  it('stays until its button puts it away, and replaces one of the same id', () => {
    const doc = document.implementation.createHTMLDocument('pet');
    showNotice('pet-no-tray', '旧的', { document: doc });
    const notice = showNotice('pet-no-tray', '没有托盘', { document: doc });
    expect(doc.querySelectorAll('#pet-no-tray')).toHaveLength(1);
    expect(notice.outerHTML).toBe(
      '<aside id="pet-no-tray" class="pet-startup-notice" role="alert"><p>没有托盘</p><button type="button">知道了</button></aside>',
    );
    notice.querySelector('button').click();
    expect(notice.isConnected).toBe(false);
    const stage = doc.createElement('div');
    doc.body.append(stage);
    expect(showNotice('pet-no-tray', '没有托盘', { document: doc, parent: stage }).parentElement).toBe(stage);
  });
});

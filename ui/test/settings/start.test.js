// @vitest-environment jsdom
// The page as it starts in the settings window: through the bridge to a fake native side.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { TOKEN_SECRET_KEY } from '../../src/auth/secretKey.js';
import { USER_KEY } from '../../src/misskey/origin.js';
import { PET_PREFS_KEY } from '../../src/platform/petPrefs.js';
import { FakeBridge } from '../platform/fakeBridge.js';
import { settle } from '../support/settle.js';

let bridge;

beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem(USER_KEY, JSON.stringify({ id: 'u1', username: 'alice', name: null }));
  document.body.innerHTML = '<div id="app"></div>';
  bridge = new FakeBridge({
    label: 'settings',
    handlers: {
      'plugin:secrets:get': ({ key }) => (key === TOKEN_SECRET_KEY ? 'tok-1' : null),
      get_auto_start: () => true,
      'fw:window:current_monitor': () => null,
      'fw:event:emit_to': () => null,
    },
  });
  globalThis.__NUVEL_BRIDGE__ = bridge;
});

afterEach(() => {
  delete globalThis.__NUVEL_BRIDGE__;
});

const row = (title) => [...document.querySelectorAll('.row')].find((r) => r.querySelector('.label').firstChild.textContent === title);

describe('starting the settings page', () => {
  test('reads the token from the secret store, the auto-start state, and talks to the pet through the bridge', async () => {
    const { startSettingsPage } = await import('../../src/settings/settingsPage.js');
    await startSettingsPage();
    await settle();
    expect(row('Misskey 连接').querySelector('.sub').textContent).toBe('已连接：alice');
    expect(row('开机自启').querySelector('input').checked).toBe(true);
    expect(row('开机自启').querySelector('.sub').textContent).toBe('登录后自动启动');

    const mirror = row('镜像显示').querySelector('input');
    mirror.checked = true;
    mirror.dispatchEvent(new Event('change'));
    await settle();
    const [sent] = bridge.calls('fw:event:emit_to');
    expect([sent.target, sent.event, sent.payload.mirror]).toEqual(['pet', 'settings-changed', true]);
    expect(JSON.parse(localStorage.getItem(PET_PREFS_KEY)).mirror).toBe(true);

    bridge.emit('pet-mood', { mood: 'smug' }, 'chat');
    bridge.emit('pet-mood', { mood: 'shy' }, 'settings');
    await settle();
    expect(document.querySelector('button.act.active').textContent).toBe('害羞');
  });
});

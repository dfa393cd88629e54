// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import { REPOSITORY_URL } from '../../../src/settings/cards/aboutCard.js';
import { APP_VERSION, UPDATE_PLATFORM, markUpdateDismissed } from '../../../src/update/dialog/updateCheck.js';
import { settle } from '../../support/settle.js';
import { buildPage, buttonOf, cardOf } from '../fakes.js';

const answer =
  (body, status = 200) =>
  async () =>
    new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });
const ANSWER = { updateAvailable: true, mandatory: false, current: '0.2.0', latest: '0.3.0', notes: '修复' };

const about = () => cardOf('关于');
const status = () => about().querySelector('[role="status"]');

describe('the About card', () => {
  test('shows the version and platform, and opens the repository page', () => {
    const { platform } = buildPage();
    const lines = [...about().querySelector('.about').children];
    // What the program ships, and nothing it does not.
    expect(lines.map((line) => line.textContent)).toEqual([
      `Nuvel Pet v${APP_VERSION}（Linux）`,
      '角色形象：Nuvel（Nuvel Pet 原创角色）',
      '角色运行时与模型：Nuvel Pet 自制',
      '字体：Noto Serif SC，SIL Open Font License 1.1',
    ]);
    expect(lines[0].querySelector('b').textContent).toBe('Nuvel Pet');
    buttonOf(about(), '打开项目仓库').click();
    expect(platform.openUrl).toHaveBeenCalledWith(REPOSITORY_URL);
  });

  test.each([
    ['an update opens the update window', answer(ANSWER), '可更新到 v0.3.0', true],
    ['no update', answer({ ...ANSWER, updateAvailable: false, latest: '0.2.0' }), '已是最新版本 v0.2.0', false],
    ['a server error', answer({ error: 'x' }, 500), '检查失败，请稍后重试', false],
    ['a network failure', async () => Promise.reject(new TypeError('fetch failed')), '检查失败，请稍后重试', false],
    ['an unreadable answer', answer({ updateAvailable: true }), '检查失败，请稍后重试', false],
  ])('%s', async (_, fetchImpl, text, shown) => {
    const { invoke } = buildPage({ fetchImpl: vi.fn(fetchImpl) });
    const check = buttonOf(about(), '检查更新');
    check.click();
    expect([check.disabled, status().textContent]).toEqual([true, '正在检查…']);
    await settle();
    expect([check.disabled, status().textContent]).toEqual([false, text]);
    const payloads = invoke.mock.calls.filter(([cmd]) => cmd === 'show_update').map(([, args]) => args);
    expect(payloads).toEqual(shown ? [{ payload: { updateAvailable: true, mandatory: false, current: '0.2.0', latest: '0.3.0', notes: '修复' } }] : []);
  });

  test('asks for this platform and version; clicks while checking are ignored', async () => {
    let release;
    const fetchImpl = vi.fn(() => new Promise((resolve) => (release = resolve)));
    buildPage({ fetchImpl });
    const check = buttonOf(about(), '检查更新');
    check.click();
    check.click();
    await settle();
    expect(fetchImpl).toHaveBeenCalledTimes(1);
    expect(fetchImpl.mock.calls[0][0]).toMatch(new RegExp(`/api/check\\?platform=${UPDATE_PLATFORM}&version=${APP_VERSION}$`));
    expect(UPDATE_PLATFORM).toBe('linux-x86_64');
    release(await answer(ANSWER)());
    await settle();
    expect(check.disabled).toBe(false);
  });

  test('a failing show_update reports the failure and gives the button back', async () => {
    const invoke = vi.fn(async () => Promise.reject('update 窗口未预创建'));
    buildPage({ fetchImpl: vi.fn(answer(ANSWER)), invoke });
    buttonOf(about(), '检查更新').click();
    await settle();
    expect([status().textContent, buttonOf(about(), '检查更新').disabled]).toEqual(['检查失败，请稍后重试', false]);
  });

  test('an update dismissed at start-up is still offered here', async () => {
    markUpdateDismissed();
    const { invoke } = buildPage({ fetchImpl: vi.fn(answer(ANSWER)) });
    buttonOf(about(), '检查更新').click();
    await settle();
    expect(invoke).toHaveBeenCalledWith('show_update', expect.objectContaining({ payload: expect.objectContaining({ latest: '0.3.0' }) }));
  });
});

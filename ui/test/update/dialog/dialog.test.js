// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { UpdateDialog } from '../../../src/update/dialog/UpdateDialog.js';
import { installUpdate } from '../../../src/update/dialog/installUpdate.js';
import { settle } from '../../support/settle.js';
import { memoryStorage } from '../../support/storage.js';

const RESULT = { updateAvailable: true, mandatory: false, current: '0.2.0', latest: '0.3.0' };

function makeDialog(result = RESULT, actions = { primary: vi.fn() }) {
  const openUrl = vi.fn();
  const choices = { markUpdateDismissed: vi.fn(), writeSkippedVersion: vi.fn() };
  const storage = memoryStorage();
  const dialog = new UpdateDialog(result, actions, { openUrl, choices, storage });
  document.getElementById('app').append(dialog.root);
  return { dialog, openUrl, choices, storage };
}

const q = (dialog, selector) => dialog.root.querySelector(selector);
const buttonTexts = (dialog) => [...dialog.root.querySelectorAll('.update-buttons button')].filter((b) => !b.hidden).map((b) => b.textContent);
const buttonByText = (dialog, text) => [...dialog.root.querySelectorAll('button')].find((b) => b.textContent === text);

// What the progress block shows.
const progressSeen = (dialog) => ({
  shown: !dialog.progress.hidden,
  width: dialog.progressFill.style.width,
  label: dialog.progressLabel.textContent,
  indeterminate: dialog.progress.classList.contains('indeterminate'),
  primaryDisabled: dialog.primaryBtn.disabled,
});

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
});

describe('building', () => {
  it('shows the versions, the notes box, hidden progress and error, and the three buttons', () => {
    const { dialog } = makeDialog();
    expect(dialog.root.className).toBe('update-dialog');
    expect(q(dialog, 'header.update-head h1').textContent).toBe('发现新版本 v0.3.0');
    expect(q(dialog, 'header.update-head p.update-current').textContent).toBe('当前版本 v0.2.0');
    expect(q(dialog, '.update-mandatory')).toBeNull();
    expect(dialog.notesBox.className).toBe('update-notes');
    expect([dialog.progress.hidden, dialog.errorBox.hidden]).toEqual([true, true]);
    expect(dialog.progressFill.tagName).toBe('I');
    expect(dialog.progressFill.style.width).toBe('0%');
    expect(dialog.progressFill.parentElement.className).toBe('update-progress-bar');
    expect(dialog.progressLabel.tagName).toBe('SPAN');
    expect(buttonTexts(dialog)).toEqual(['立即更新', '稍后', '跳过此版本']);
    expect([...dialog.root.querySelectorAll('.update-secondary')].map((b) => b.textContent)).toEqual(['稍后', '跳过此版本']);
  });

  it.each([
    ['mandatory: the notice and only the install button', { ...RESULT, mandatory: true }, { primary: () => {} }, true, ['立即更新']],
    ['no primary action: the install button is hidden', RESULT, {}, false, ['稍后', '跳过此版本']],
    ['a label of its own for the primary button', RESULT, { primary: () => {}, primaryLabel: '下载' }, false, ['下载', '稍后', '跳过此版本']],
  ])('%s', (_name, result, actions, notice, buttons) => {
    const { dialog } = makeDialog(result, actions);
    expect(q(dialog, 'header .update-mandatory')?.textContent ?? null).toBe(notice ? '当前版本已停止支持，需要更新后继续使用' : null);
    expect(buttonTexts(dialog)).toEqual(buttons);
  });

  it.each([
    ['absent', undefined],
    ['empty', ''],
    ['blank lines only', '\n  \n'],
    ['not a text', 42],
  ])('notes %s show the default paragraph', (_name, notes) => {
    const { dialog } = makeDialog({ ...RESULT, notes });
    expect(dialog.notesBox.innerHTML).toBe('<p>优化与问题修复。</p>');
  });

  it('renders the notes markup into elements and shows HTML in the notes as text', () => {
    const notes = '## 新功能\n- 第一项\n- 第二项\n\n<img src=x onerror="alert(1)"> **强** `码`';
    const { dialog } = makeDialog({ ...RESULT, notes });
    const box = dialog.notesBox;
    expect(box.querySelector('h4').textContent).toBe('新功能');
    expect([...box.querySelectorAll('ul > li')].map((li) => li.textContent)).toEqual(['第一项', '第二项']);
    expect(box.querySelector('img')).toBeNull();
    expect(box.querySelector('p').textContent).toBe('<img src=x onerror="alert(1)"> 强 码');
    expect([box.querySelector('p strong').textContent, box.querySelector('p code').textContent]).toEqual(['强', '码']);
  });
});

describe('progress', () => {
  it.each([
    [0, 0, '0%', '正在下载…', true],
    [10, -1, '0%', '正在下载…', true],
    [50, 200, '25%', '25%', false],
    [199, 200, '99%', '99%', false],
    [300, 200, '100%', '100%', false],
  ])('done %s of %s: fill %s, label %s', (done, total, width, label, indeterminate) => {
    const { dialog } = makeDialog();
    dialog.setProgress(done, total);
    expect(progressSeen(dialog)).toEqual({ shown: true, width, label, indeterminate, primaryDisabled: true });
  });

  it('installing fills the bar and drops the indeterminate look', () => {
    const { dialog } = makeDialog();
    dialog.setProgress(0, 0);
    dialog.setInstalling();
    expect(progressSeen(dialog)).toEqual({ shown: true, width: '100%', label: '正在启动安装程序…', indeterminate: false, primaryDisabled: true });
  });
});

// A facility whose download plays the given progress events; what the dialog showed after each is kept.
function fakeFacility(dialog, events, { fail } = {}) {
  const seen = [];
  const check = vi.fn(async () => ({
    downloadAndInstall: async (onProgress) => {
      for (const event of events) {
        onProgress(event);
        seen.push(progressSeen(dialog));
      }
      if (fail !== undefined) throw fail;
    },
  }));
  return { seen, check, loadUpdater: async () => ({ check }) };
}

describe('installing', () => {
  it('follows Started, Progress and Finished, then shows the installer starting', async () => {
    const { dialog } = makeDialog(RESULT, { primary: (d) => installUpdate(d, { loadUpdater: facility.loadUpdater }) });
    const facility = fakeFacility(dialog, [
      { event: 'Started', data: { contentLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 250 } },
      { event: 'Progress', data: { chunkLength: 900 } },
      { event: 'Finished' },
    ]);
    q(dialog, '.update-primary').click();
    expect(progressSeen(dialog)).toMatchObject({ shown: true, label: '正在下载…', indeterminate: true, primaryDisabled: true });
    await settle();
    expect(facility.seen.map(({ label, indeterminate }) => [label, indeterminate])).toEqual([
      ['0%', false],
      ['25%', false],
      ['100%', false],
      ['正在启动安装程序…', false],
    ]);
    expect(progressSeen(dialog)).toEqual({ shown: true, width: '100%', label: '正在启动安装程序…', indeterminate: false, primaryDisabled: true });
    expect(dialog.errorBox.hidden).toBe(true);
  });

  it('without a content length stays indeterminate until Finished', async () => {
    const { dialog } = makeDialog();
    const facility = fakeFacility(dialog, [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 4096 } }, { event: 'Finished' }]);
    await installUpdate(dialog, facility);
    expect(facility.seen.map(({ label, indeterminate }) => [label, indeterminate])).toEqual([
      ['正在下载…', true],
      ['正在下载…', true],
      ['正在启动安装程序…', false],
    ]);
  });

  it.each([
    ['the facility offers nothing', null, '更新失败：服务端未提供当前平台的更新包'],
    ['a signature failure', 'Signature verification failed', '更新失败：安装包校验未通过，可能下载不完整'],
    ['a network error', 'error sending request for url', '更新失败：网络连接失败，请检查网络后重试'],
    ['a refused connection', new Error('Connection refused (os error 111)'), '更新失败：网络连接失败，请检查网络后重试'],
    ['a DNS failure', 'dns error: failed to lookup', '更新失败：网络连接失败，请检查网络后重试'],
    ...['timeout', 'Time out', 'timedout', 'operation timed out'].map((raw) => [`a time-out (${raw})`, raw, '更新失败：网络连接失败，请检查网络后重试']),
    ['anything else', new Error('磁盘空间不足'), '更新失败：磁盘空间不足'],
  ])('%s shows its error, the retry button and no progress', async (_name, failure, line) => {
    const { dialog } = makeDialog();
    const facility = fakeFacility(dialog, [{ event: 'Started', data: { contentLength: 10 } }], { fail: failure });
    if (failure === null) facility.check.mockResolvedValue(null);
    await installUpdate(dialog, facility);
    expect(dialog.errorBox.hidden).toBe(false);
    expect(dialog.errorBox.querySelector('p').textContent).toBe(line);
    expect([dialog.progress.hidden, dialog.primaryBtn.disabled, dialog.primaryBtn.textContent]).toEqual([true, false, '重试']);
  });

  // The facility's own messages, as the native side words them.
  it.each([
    ['a build without a key', 'no update public key is configured, so updates cannot be installed', '这个版本不能自动安装更新，请改为手动下载'],
    [
      'an unusable key',
      'the update public key is unusable (the public key holds no Ed25519 minisign key), so updates cannot be installed',
      '这个版本不能自动安装更新，请改为手动下载',
    ],
    [
      'a downgrade',
      'update check failed: offered version 0.1.0 is older than the running version 0.2.0',
      '服务端提供的 v0.1.0 比当前版本 v0.2.0 旧，已拒绝安装',
    ],
    ['another signed version', 'signed release is version 0.1.0, not the offered 9.9.9', '安装包签名写明的版本是 v0.1.0，不是提供的 v9.9.9，已拒绝安装'],
    [
      'another signed target',
      'signed release is for windows-x86_64, not for linux-x86_64',
      '安装包是为 windows-x86_64 签发的，不能装在 linux-x86_64 上，已拒绝安装',
    ],
    ['an unnamed release', 'signed release names no version', '安装包的签名没有写明版本和平台，已拒绝安装'],
    ['another key', 'installer signature was made with key 0A, not with the update key 0B', '安装包不是用本程序的发布密钥签名的，已拒绝安装'],
    ['an edited claim', 'installer signature of the trusted comment does not match', '安装包的签名信息被改动过，已拒绝安装'],
    ['an unreadable signature', 'installer signature is not a minisign signature file', '安装包的签名无法读取，已拒绝安装'],
    ['an oversized installer', 'download failed: response is longer than 268435456 bytes', '安装包超过大小上限，已拒绝下载'],
  ])('%s is refused in Chinese with no retry, the manual download still offered', async (_name, failure, text) => {
    const { dialog } = makeDialog({ ...RESULT, releasePage: 'https://example.org/r' });
    const facility = fakeFacility(dialog, [], { fail: failure });
    await installUpdate(dialog, facility);
    expect(dialog.errorBox.querySelector('p').textContent).toBe(`更新失败：${text}`);
    expect(buttonTexts(dialog)).toEqual(['稍后', '跳过此版本']);
    expect(buttonByText(dialog, '改为手动下载')).toBeDefined();
  });

  it.each([
    ['a missing installer', 'download failed: HTTP 404', '服务器返回了错误（HTTP 404），请稍后重试'],
    ['a broken manifest', 'update check failed: update manifest is not JSON', '服务端的更新信息有误，请稍后重试'],
    ['an installer that did not start', 'cannot start the installer: Permission denied (os error 13)', '安装程序没能启动，请稍后重试'],
    ['an unknown English failure', 'malformed update handle', '出现意外错误（malformed update handle）'],
  ])('%s is said in Chinese and can be retried', async (_name, failure, text) => {
    const { dialog } = makeDialog();
    const facility = fakeFacility(dialog, [], { fail: failure });
    await installUpdate(dialog, facility);
    expect(dialog.errorBox.querySelector('p').textContent).toBe(`更新失败：${text}`);
    expect(buttonTexts(dialog)).toEqual(['重试', '稍后', '跳过此版本']);
  });

  it('offers the manual download only when the result names a release page', async () => {
    const page = 'https://example.org/releases/0.3.0';
    for (const [result, expected] of [
      [{ ...RESULT, releasePage: page }, [page]],
      [RESULT, null],
    ]) {
      const { dialog, openUrl } = makeDialog(result);
      dialog.showError('boom');
      const manual = buttonByText(dialog, '改为手动下载');
      expect(manual ? [manual.className, manual.parentElement] : null).toEqual(expected && ['update-secondary', dialog.errorBox]);
      manual?.click();
      expect(openUrl.mock.calls.map(([url]) => url)).toEqual(expected ?? []);
    }
  });

  it('retry hides the error and starts again from the check', async () => {
    const failures = ['network down', null];
    const { dialog } = makeDialog(RESULT, { primary: (d) => installUpdate(d, facility) });
    const facility = fakeFacility(dialog, [{ event: 'Finished' }]);
    facility.check.mockImplementation(async () => {
      const failure = failures.shift();
      return {
        downloadAndInstall: async () => {
          if (failure) throw failure;
        },
      };
    });
    dialog.showError('first');
    dialog.showError('second');
    expect(dialog.errorBox.querySelectorAll('p')).toHaveLength(1);
    dialog.primaryBtn.click();
    expect([dialog.errorBox.hidden, dialog.errorBox.childElementCount]).toEqual([true, 0]);
    await settle();
    expect(dialog.errorBox.querySelector('p').textContent).toBe('更新失败：网络连接失败，请检查网络后重试');
    dialog.primaryBtn.click();
    await settle();
    expect(facility.check).toHaveBeenCalledTimes(2);
    expect([dialog.errorBox.hidden, dialog.progressLabel.textContent]).toEqual([true, '正在启动安装程序…']);
  });
});

describe('a build that cannot install', () => {
  it.each([
    ['with a release page', { releasePage: 'https://example.org/r', downloadUrl: 'https://example.org/f.run' }, 'https://example.org/r'],
    ['with only a download link', { downloadUrl: 'https://example.org/f.run' }, 'https://example.org/f.run'],
  ])('offers only the manual download %s', (_name, links, opened) => {
    const { dialog, openUrl } = makeDialog({ ...RESULT, ...links });
    dialog.showManualOnly();
    dialog.showManualOnly();
    expect(q(dialog, '.update-manual-only').textContent).toBe('这个版本不能自动安装更新，请下载新版本后手动安装。');
    expect(buttonTexts(dialog)).toEqual(['改为手动下载', '稍后', '跳过此版本']);
    buttonByText(dialog, '改为手动下载').click();
    expect(openUrl.mock.calls).toEqual([[opened]]);
  });

  it('says so for a mandatory update and lets the user put it off', () => {
    const onClose = vi.fn();
    const { dialog } = makeDialog({ ...RESULT, mandatory: true, releasePage: 'https://example.org/r' }, { primary: vi.fn(), onClose });
    dialog.showManualOnly();
    expect(q(dialog, '.update-mandatory').textContent).toBe('当前版本已停止支持，需要更新后继续使用');
    expect(q(dialog, '.update-manual-only').textContent).toBe('这个版本不能自动安装更新：请下载新版本后手动安装，在此之前仍可继续使用当前版本。');
    expect(buttonTexts(dialog)).toEqual(['改为手动下载', '稍后']);
    buttonByText(dialog, '稍后').click();
    expect(onClose.mock.calls).toEqual([['later']]);
  });
});

describe('closing', () => {
  it.each([
    ['稍后', 'later', 1, []],
    ['跳过此版本', 'skip', 0, [['0.3.0']]],
  ])('%s closes with %s', (text, reason, dismissed, skipped) => {
    const onClose = vi.fn();
    const { dialog, choices, storage } = makeDialog(RESULT, { primary: () => {}, onClose });
    buttonByText(dialog, text).click();
    expect([dialog.closed, dialog.root.isConnected, document.getElementById('app').childElementCount]).toEqual([true, false, 0]);
    expect(onClose.mock.calls).toEqual([[reason]]);
    expect(choices.markUpdateDismissed).toHaveBeenCalledTimes(dismissed);
    expect(choices.writeSkippedVersion.mock.calls).toEqual(skipped.map(([v]) => [v, storage]));
  });

  it('a second close is ignored', () => {
    const onClose = vi.fn();
    const { dialog, choices } = makeDialog(RESULT, { onClose });
    dialog.close('skip');
    dialog.close('later');
    expect(onClose.mock.calls).toEqual([['skip']]);
    expect(choices.markUpdateDismissed).not.toHaveBeenCalled();
  });

  it('works without an onClose action', () => {
    const { dialog } = makeDialog(RESULT, {});
    expect(() => dialog.close('later')).not.toThrow();
    expect(dialog.closed).toBe(true);
  });
});

// What the update dialog says.

export const UPDATE_TEXTS = Object.freeze({
  titlePrefix: '发现新版本 v',
  currentPrefix: '当前版本 v',
  mandatory: '当前版本已停止支持，需要更新后继续使用',
  defaultNotes: '优化与问题修复。',
  primary: '立即更新',
  retry: '重试',
  later: '稍后',
  skip: '跳过此版本',
  downloading: '正在下载…',
  installing: '正在启动安装程序…',
  errorPrefix: '更新失败：',
  manualDownload: '改为手动下载',
  noPackage: '服务端未提供当前平台的更新包',
  badSignature: '安装包校验未通过，可能下载不完整',
  network: '网络连接失败，请检查网络后重试',
});

const NETWORK_WORDS = /network|connect|dns|request|timed? ?out/i;

/** The facility's raw message in words the user can act on. */
export function friendlyUpdateError(message) {
  const raw = String(message);
  if (/signature/i.test(raw)) return UPDATE_TEXTS.badSignature;
  if (NETWORK_WORDS.test(raw)) return UPDATE_TEXTS.network;
  return raw;
}

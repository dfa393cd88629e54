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
  manualOnly: '这个版本不能自动安装更新，请下载新版本后手动安装。',
  manualOnlyMandatory: '这个版本不能自动安装更新：请下载新版本后手动安装，在此之前仍可继续使用当前版本。',
});

const NETWORK_WORDS = /network|connect|dns|request|timed? ?out/i;

// The update facility's refusals, by the stable words of its messages, most specific first.
// A permanent one cannot succeed by trying again, so the dialog offers no retry for it.
const FACILITY_FAILURES = [
  { pattern: /no update public key|update public key is unusable/i, permanent: true, text: () => '这个版本不能自动安装更新，请改为手动下载' },
  { pattern: /no update endpoint/i, permanent: true, text: () => '这个版本没有配置更新地址，请改为手动下载' },
  { pattern: /unknown install mode/i, permanent: true, text: () => '这个版本的安装设置有误，请改为手动下载' },
  {
    pattern: /offered version (\S+) is older than the running version (\S+)/i,
    permanent: true,
    text: ([, offered, running]) => `服务端提供的 v${offered} 比当前版本 v${running} 旧，已拒绝安装`,
  },
  {
    pattern: /signed release is version (\S+), not the offered (\S+)/i,
    permanent: true,
    text: ([, signed, offered]) => `安装包签名写明的版本是 v${signed}，不是提供的 v${offered}，已拒绝安装`,
  },
  {
    pattern: /signed release is for (\S+), not for (\S+)/i,
    permanent: true,
    text: ([, signed, own]) => `安装包是为 ${signed} 签发的，不能装在 ${own} 上，已拒绝安装`,
  },
  { pattern: /signed release names/i, permanent: true, text: () => '安装包的签名没有写明版本和平台，已拒绝安装' },
  { pattern: /signature was made with key/i, permanent: true, text: () => '安装包不是用本程序的发布密钥签名的，已拒绝安装' },
  { pattern: /signature of the trusted comment does not match/i, permanent: true, text: () => '安装包的签名信息被改动过，已拒绝安装' },
  {
    pattern: /signature (is not|is neither|line is not|of the trusted comment is malformed)/i,
    permanent: true,
    text: () => '安装包的签名无法读取，已拒绝安装',
  },
  { pattern: /download failed: response is longer than/i, permanent: true, text: () => '安装包超过大小上限，已拒绝下载' },
  { pattern: /signature/i, permanent: false, text: () => UPDATE_TEXTS.badSignature },
  { pattern: NETWORK_WORDS, permanent: false, text: () => UPDATE_TEXTS.network },
  { pattern: /HTTP (\d{3})/, permanent: false, text: ([, status]) => `服务器返回了错误（HTTP ${status}），请稍后重试` },
  { pattern: /update manifest/i, permanent: false, text: () => '服务端的更新信息有误，请稍后重试' },
  { pattern: /update check failed/i, permanent: false, text: () => '检查更新失败，请稍后重试' },
  { pattern: /cannot start the installer|installer file|folder for the installer/i, permanent: false, text: () => '安装程序没能启动，请稍后重试' },
  { pattern: /no update with rid/i, permanent: false, text: () => '这次更新的信息已失效，请重试' },
];

const HAS_CJK = /[\u3400-\u9fff]/;

/** The facility's raw message as a Chinese text the user can act on, and whether trying again can help. */
export function describeUpdateFailure(message) {
  const raw = String(message);
  for (const { pattern, permanent, text } of FACILITY_FAILURES) {
    const match = raw.match(pattern);
    if (match) return { text: text(match), permanent };
  }
  // Our own texts are already Chinese; anything else is named, inside a Chinese sentence.
  return { text: HAS_CJK.test(raw) ? raw : `出现意外错误（${raw}）`, permanent: false };
}

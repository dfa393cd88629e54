import { escapeAttr, escapeText, safeImageUrl } from './escape.js';

const PROGRESS = '图片生成中...';
const ERROR_TEXTS = {
  AGENT_IMAGE_NO_FREE_DRIVE_SPACE: '网盘空间不足，无法保存生成图片',
  AGENT_IMAGE_MAX_FILE_SIZE_EXCEEDED: '图片超过账号允许的最大文件大小',
  AGENT_IMAGE_UNALLOWED_FILE_TYPE: '图片文件类型不允许上传',
  AGENT_IMAGE_INSUFFICIENT_CREDIT: '智能体额度不足',
  AGENT_IMAGE_DISABLED: '生图模型未启用',
};

function pictureUrl(result) {
  const url = typeof result.url === 'string' && result.url ? result.url : result.thumbnailUrl;
  return typeof url === 'string' ? url : '';
}

function resultView(result) {
  if (result.status === 'blocked' || result.isBlocked === true) return 'blocked';
  switch (result.status) {
    case 'auto_cleaned':
      return 'cleaned';
    case 'deleted':
      return 'deleted';
    case 'succeeded':
      return pictureUrl(result) ? 'image' : 'loading';
    case 'failed':
      return 'failed';
    default:
      return 'loading';
  }
}

function errorText(code) {
  if (code == null || code === '') return '生成失败';
  return Object.hasOwn(ERROR_TEXTS, code) ? ERROR_TEXTS[code] : String(code);
}

function stateText(result, view) {
  if (view === 'blocked') return '图片已被审核封禁';
  if (result.status === 'auto_cleaned') return '图片已自动清理';
  if (result.status === 'deleted') return '图片已删除';
  if (result.status === 'failed') return `生成失败：${errorText(result.errorCode)}`;
  return PROGRESS;
}

const button = (action, index, label) =>
  `<div class="msk-draw-foot"><button type="button" class="msk-draw-btn" data-msk-action="${action}" data-msk-draw-index="${index}">${label}</button></div>`;
const spinner = `<div class="msk-draw-state"><span class="msk-draw-spinner" aria-hidden="true"></span> ${PROGRESS}</div>`;

/** The HTML that stands in a picture card's body for the runtime's current state. */
export function drawStateHtml(runtime) {
  const { index } = runtime.info;
  if (runtime.busy) return spinner;
  const { result } = runtime;
  if (result) {
    const view = resultView(result);
    const url = view === 'image' ? safeImageUrl(pictureUrl(result)) : '';
    if (url) {
      return `<img class="msk-draw-image msk-zoom" src="${escapeAttr(url)}" alt="配图" loading="lazy">${button('retry', index, '重新生成')}`;
    }
    if (view === 'loading') return spinner;
    const text = escapeText(stateText(result, view));
    if (view === 'failed') return `<div class="msk-draw-state msk-draw-error">${text}</div>${button('retry', index, '重新生成')}`;
    return `<div class="msk-draw-state">${text}</div>`;
  }
  if (runtime.parked) return `<div class="msk-draw-state">尚未生成</div>${button('generate', index, '立即生成')}`;
  return `<div class="msk-draw-state">${PROGRESS}</div>`;
}

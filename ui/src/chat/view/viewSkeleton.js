// The view's element tree.
import { element, icons } from './viewDom.js';

function buildPanel(doc) {
  const closePanel = element(doc, 'button', { type: 'button', class: 'close-panel', 'aria-label': '关闭对话框' }, [icons.cross(doc, 10)]);
  const content = element(doc, 'div', { class: 'gal-content', tabindex: 0 });
  const hint = element(doc, 'span', { class: 'page-hint' });
  const footer = element(doc, 'footer', { class: 'gal-footer' }, [hint]);
  const panel = element(doc, 'section', { class: 'gal-panel', 'aria-label': 'Nuvel 对话', hidden: true }, [closePanel, content, footer]);
  return { panel, closePanel, content, footer, hint };
}

function buildComposer(doc) {
  const attachmentImage = element(doc, 'img', { alt: '待发送的图片' });
  const removeAttachment = element(doc, 'button', { type: 'button', class: 'remove-attachment', title: '移除图片', 'aria-label': '移除图片' }, [
    icons.cross(doc, 9),
  ]);
  const attachmentState = element(doc, 'span', { class: 'attachment-state' });
  const attachmentBox = element(doc, 'div', { class: 'composer-attachment', hidden: true }, [attachmentImage, removeAttachment, attachmentState]);

  const input = element(doc, 'textarea', { 'aria-label': '对 Nuvel 说', placeholder: '对 Nuvel 说……', rows: 1, maxlength: 2000 });
  const stop = element(doc, 'button', { type: 'button', class: 'stop', title: '停止等待回复', 'aria-label': '停止等待回复', disabled: true }, [
    icons.stop(doc),
  ]);
  const send = element(doc, 'button', { type: 'submit', class: 'send', title: '发送（Enter）', 'aria-label': '发送' }, [icons.arrowUp(doc)]);
  const row = element(doc, 'div', { class: 'composer-row' }, [input, element(doc, 'span', { class: 'composer-action' }, [stop, send])]);

  const history = element(doc, 'button', { type: 'button', class: 'history', text: '记录' });
  const sessions = element(doc, 'button', { type: 'button', class: 'sessions', text: '会话' });
  const sessionConfig = element(doc, 'button', { type: 'button', class: 'session-config', title: '配置当前会话', text: '配置' });
  const appSettings = element(doc, 'button', { type: 'button', class: 'app-settings', title: '打开桌宠设置', text: '设置' });
  const status = element(doc, 'span', { class: 'chat-status', role: 'status' });
  const attach = element(doc, 'button', { type: 'button', class: 'attach', title: '发送图片', 'aria-label': '发送图片' }, [icons.picture(doc)]);
  const fileInput = element(doc, 'input', { type: 'file', class: 'attach-input', accept: 'image/*', hidden: true });
  const closeWindow = element(doc, 'button', { type: 'button', class: 'close-window', title: '关闭', 'aria-label': '关闭聊天窗口' }, [icons.cross(doc, 10)]);
  const toolbar = element(doc, 'div', { class: 'composer-toolbar' }, [history, sessions, sessionConfig, appSettings, status, attach, fileInput, closeWindow]);

  const composer = element(doc, 'form', { class: 'chat-composer', hidden: true }, [attachmentBox, row, toolbar]);
  return {
    composer,
    attachmentBox,
    attachmentImage,
    removeAttachment,
    attachmentState,
    input,
    stop,
    send,
    history,
    sessions,
    sessionConfig,
    appSettings,
    status,
    attach,
    fileInput,
    closeWindow,
  };
}

/** Builds #chat-ui and appends it to the page body; answers the named elements. */
export function buildSkeleton(doc) {
  const launcher = element(doc, 'button', { type: 'button', class: 'chat-launcher', 'aria-label': '和 Nuvel 聊天' }, [
    icons.bubble(doc),
    element(doc, 'span', { text: '聊天' }),
  ]);
  const panelParts = buildPanel(doc);
  const composerParts = buildComposer(doc);
  const shell = element(doc, 'div', { class: 'chat-shell' }, [panelParts.panel, composerParts.composer]);
  const root = element(doc, 'div', { id: 'chat-ui' }, [launcher, shell]);
  doc.body.append(root);
  return { root, launcher, shell, ...panelParts, ...composerParts };
}

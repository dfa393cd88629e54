import { escapeAttr, escapeHtml, safeImageUrl, withoutNul } from './escape.js';
import { parseCue, stripCueTags } from './cues.js';
import { applyHideRules } from './hideRules.js';
import { renderMarkdown } from './markdown.js';
import { splitReplyPages } from './pages.js';
import { extractHeartRate, tokenizeMedia, usableEmoji } from './tags.js';

function drawMarker(index) {
  return `\u0000${index}\u0000`;
}

function firstImageUrl(...candidates) {
  for (const candidate of candidates) {
    const url = typeof candidate === 'string' ? safeImageUrl(candidate) : '';
    if (url) return url;
  }
  return '';
}

function stickerHtml(key, resolveSticker) {
  const file = typeof resolveSticker === 'function' ? resolveSticker(key) : undefined;
  const animated = file?.type === 'image/gif' || file?.type === 'image/apng';
  const src = file ? (animated ? firstImageUrl(file.url) : firstImageUrl(file.thumbnailUrl, file.url)) : '';
  if (!src) return `<span class="msk-sticker-missing">表情包 ${escapeHtml(key)} 不可用</span>`;
  return `<img class="msk-sticker msk-zoom" src="${escapeAttr(src)}" alt="${escapeAttr(`表情包 ${key}`)}" title="${escapeAttr(key)}" loading="lazy">`;
}

function emojiHtml(emoji) {
  const code = escapeAttr(`:${emoji.name}:`);
  return `<img class="msk-emoji-img msk-zoom" src="${escapeAttr(safeImageUrl(emoji.url))}" alt="${code}" title="${code}" loading="lazy">`;
}

function drawCardHtml(info) {
  const tag = info.tag ? ` <span class="msk-draw-tag">${escapeHtml(info.tag)}</span>` : '';
  return (
    `<div class="msk-draw-card" data-msk-draw="${info.index}"><div class="msk-draw-head"><span class="msk-draw-title">配图</span>${tag}</div>` +
    `<div class="msk-draw-body" data-msk-draw-body="${info.index}">${drawMarker(info.index)}</div></div>`
  );
}

function attachmentUrl(file) {
  if (!file || typeof file !== 'object') return '';
  const type = typeof file.type === 'string' ? file.type : '';
  if (type && !/^image\//i.test(type)) return '';
  return firstImageUrl(file.url, file.thumbnailUrl);
}

/** Turns one message into safe HTML with its picture cards, heart rate and attachment. */
export function composeMessage(text, options = {}) {
  const { role, segmented = false, showGeneratedImages, stickersEnabled, resolveSticker, resolveEmoji, regexRules, file } = options;
  const assistant = role === 'assistant';
  const paged = assistant && segmented;
  const hidden = applyHideRules(withoutNul(text), regexRules, role);
  const { text: body, range } = extractHeartRate(hidden);
  const pages = paged ? splitReplyPages(body, (name) => usableEmoji(resolveEmoji, name) !== undefined) : [body];
  const draws = [];
  const segments = [];
  let firstCue = -1;
  for (const page of pages) {
    const cue = paged ? parseCue(page) : null;
    if (cue) {
      const express = cue.expression ? ` data-express="${escapeAttr(cue.expression)}"` : '';
      const play = cue.action ? ` data-play="${escapeAttr(cue.action)}"` : '';
      if (firstCue < 0) firstCue = segments.length;
      segments.push(`<div class="msk-segment msk-cue"${express}${play}></div>`);
      continue;
    }
    const stripped = stripCueTags(page);
    if (!stripped) continue;
    const tokens = tokenizeMedia(stripped, {
      role,
      stickersEnabled: Boolean(stickersEnabled) && assistant,
      resolveEmoji,
      drawEnabled: assistant,
      drawIndexOffset: draws.length,
    });
    let content = '';
    for (const token of tokens) {
      if (token.type === 'text') content += renderMarkdown(stripped.slice(token.start, token.end));
      else if (token.type === 'sticker') content += stickerHtml(token.key, resolveSticker);
      else if (token.type === 'emoji') content += emojiHtml(usableEmoji(resolveEmoji, token.name));
      else if (showGeneratedImages !== false) {
        const info = { index: token.index, size: token.size, tag: token.tag };
        draws.push(info);
        content += drawCardHtml(info);
      }
    }
    if (!content) continue;
    const only = tokens.length === 1 ? tokens[0].type : '';
    const extra = paged && (only === 'sticker' || only === 'emoji') ? ' msk-segment-media' : only === 'draw' ? ' msk-segment-draw' : '';
    segments.push(`<div class="msk-segment${extra}">${content}</div>`);
  }
  if (firstCue > 0) segments.unshift(...segments.splice(firstCue, 1));
  const url = role === 'user' ? attachmentUrl(file) : '';
  const attachment = url
    ? `<div class="msk-attachment"><img class="msk-attachment-img msk-zoom" src="${escapeAttr(url)}" alt="附图" loading="lazy"></div>`
    : '';
  let html = attachment;
  for (const segment of segments) html += segment;
  const composed = { html, draws };
  if (range) composed.heartRate = range;
  if (url) composed.attachmentUrl = url;
  return composed;
}

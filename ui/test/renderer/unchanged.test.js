// What the renderer makes of a fixed corpus of messages, each run through every entry point and
// option the callers use, as one digest per message. A change that alters any output shows here
// as a changed line; `npx vitest run -u` takes a new rendering on purpose.
import { createHash } from 'node:crypto';
import { expect, test } from 'vitest';
import { composeMessage } from '../../src/renderer/compose.js';
import { parseRegexRules } from '../../src/renderer/hideRules.js';
import { renderInline } from '../../src/renderer/inline.js';
import { renderMarkdown } from '../../src/renderer/markdown.js';
import { splitReplyPages } from '../../src/renderer/pages.js';
import { plainText } from '../../src/renderer/plainText.js';
import { tokenizeMedia } from '../../src/renderer/tags.js';
import { renderCorpus } from './corpus.js';

const EMOJIS = { smile: { name: 'smile', url: 'https://x.com/smile.png' }, known: { name: 'known', url: 'https://x.com/k.png' }, x: { name: 'x', url: '' } };
const resolveEmoji = (name) => EMOJIS[name];
const STICKERS = { cat: { type: 'image/png', url: 'https://x.com/cat.png', thumbnailUrl: 'https://x.com/cat-t.png' } };
const regexRules = parseRegexRules([
  { id: 'inner', pattern: '（内心：[^）]*）', targets: ['assistant'], effects: ['hide'] },
  { id: 'user', pattern: 'hello', targets: ['user'], effects: ['hide'] },
]);

const OPTIONS = [
  { role: 'assistant', segmented: true },
  { role: 'assistant', segmented: true, resolveEmoji, stickersEnabled: true, resolveSticker: (key) => STICKERS[key], regexRules },
  { role: 'assistant', segmented: false, resolveEmoji, showGeneratedImages: false, regexRules },
  { role: 'user', segmented: true, regexRules, file: { type: 'image/png', url: 'https://x.com/f.png' } },
];

function renderings(text) {
  return [
    ...OPTIONS.map((options) => composeMessage(text, options)),
    renderInline(text),
    renderMarkdown(text),
    splitReplyPages(text, (name) => name in EMOJIS),
    plainText(text),
    tokenizeMedia(text, { role: 'assistant', stickersEnabled: true, resolveEmoji, drawEnabled: true, drawIndexOffset: 1 }),
  ];
}

const digest = (value) => createHash('sha256').update(JSON.stringify(value)).digest('hex').slice(0, 16);

test('a corpus of messages renders as it did', async () => {
  const digests = renderCorpus(2000).map((text, i) => `${i} ${digest(renderings(text))}`);
  await expect(`${digests.join('\n')}\n`).toMatchFileSnapshot('./fixtures/unchanged.digests');
});

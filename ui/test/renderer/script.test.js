import { describe, expect, it, vi } from 'vitest';
import { composeMessage } from '../../src/renderer/compose.js';
import { parseRegexRules } from '../../src/renderer/hideRules.js';
import { fetchEmojis, parseEmojis, parseStickers, stickerResolver } from '../../src/renderer/media.js';
import { EMOJI_NAMES, REGEX_RULES, SCRIPTED_REPLIES } from '../../../tools/agent-server/script.js';

describe('media records', () => {
  it('keeps named emojis and keyed stickers with files; a later sticker wins', async () => {
    expect(parseEmojis([{ name: 'a', url: 'https://e/a' }, { name: '' }, { name: 'b', url: 5 }, null, 'x'])).toEqual([
      { name: 'a', url: 'https://e/a' },
      { name: 'b', url: null },
    ]);
    expect(parseEmojis({})).toEqual([]);
    const stickers = parseStickers([{ key: 'k', file: { url: 'one' } }, { key: 'k', file: { url: 'two' } }, { key: 'x' }, { key: '', file: {} }]);
    expect(stickers).toHaveLength(2);
    expect(stickerResolver(stickers)('k')).toEqual({ url: 'two' });
    const api = vi.fn(async () => ({ emojis: [{ name: 'w', url: 'https://e/w' }] }));
    const signal = new AbortController().signal;
    expect(await fetchEmojis(api, signal)).toEqual([{ name: 'w', url: 'https://e/w' }]);
    expect(api).toHaveBeenCalledWith('emojis', {}, signal);
  });

  it("resolves an emoji address given without the server's origin against it", async () => {
    const api = async () => ({
      emojis: [
        { name: 'a', url: '/files/a.webp' },
        { name: 'b', url: 'https://cdn.example/b.png' },
      ],
    });
    expect(await fetchEmojis(api, undefined, 'http://127.0.0.1:39117')).toEqual([
      { name: 'a', url: 'http://127.0.0.1:39117/files/a.webp' },
      { name: 'b', url: 'https://cdn.example/b.png' },
    ]);
  });
});

describe('the agent server script', () => {
  const emojis = new Map(EMOJI_NAMES.map((name) => [name, { name, url: `https://e/${name}.svg` }]));
  const options = {
    role: 'assistant',
    segmented: true,
    stickersEnabled: true,
    resolveSticker: (key) => ({ url: `https://s/${key}.svg`, thumbnailUrl: `https://s/${key}.svg`, type: 'image/svg+xml' }),
    resolveEmoji: (name) => emojis.get(name),
    regexRules: parseRegexRules(REGEX_RULES),
  };
  const composed = SCRIPTED_REPLIES.map((reply) => composeMessage(reply, options));

  it('plays every reply with its cue first and no tag left as text', () => {
    for (const { html } of composed) {
      expect(html).not.toMatch(/\[\[/);
      expect(html).not.toContain('\u0000'.repeat(2));
    }
    expect(composed[0].html.startsWith('<div class="msk-segment msk-cue" data-express="happy" data-play="wave"></div>')).toBe(true);
    expect(composed[1].html.startsWith('<div class="msk-segment msk-cue" data-express="worried" data-play="doubt"></div>')).toBe(true);
    expect(composed[2].html.startsWith('<div class="msk-segment msk-cue" data-play="cheerful_bounce"></div>')).toBe(true);
  });

  it('hides the inner voice, reports the heart rate and reserves the picture', () => {
    expect(composed[1].html).not.toContain('内心');
    expect(composed[0].heartRate).toEqual({ min: 72, max: 88 });
    expect(composed[2].draws).toEqual([{ index: 0, size: 'landscape', tag: '夕阳下的海边小屋' }]);
    expect(composed[2].html).toContain('class="msk-sticker msk-zoom"');
    expect(composed[3].html).toContain('<span class="mfm mfm-x2"><span class="mfm mfm-spin">转起来</span></span>');
  });
});

import { describe, expect, it, vi } from 'vitest';
import { composeMessage } from '../../src/renderer/compose.js';
import { parseCue, performanceCatalogue, stripCueTags } from '../../src/renderer/cues.js';
import { applyHideRules, parseRegexRules } from '../../src/renderer/hideRules.js';
import { renderInline } from '../../src/renderer/inline.js';
import { renderMarkdown } from '../../src/renderer/markdown.js';
import { plainText } from '../../src/renderer/plainText.js';
import { splitReplyPages } from '../../src/renderer/pages.js';
import { extractHeartRate, tokenizeMedia } from '../../src/renderer/tags.js';

const a = (href, text = href) => `<a class="msk-link" href="${href}" target="_blank" rel="noopener noreferrer">${text}</a>`;

describe('renderInline', () => {
  it.each([
    ['plain <b>&"\'', 'plain &lt;b&gt;&amp;&quot;&#39;'],
    ['`a<b`', '<code>a&lt;b</code>'],
    ['[站点](https://x.com/a?b=1&c=2)', a('https://x.com/a?b=1&amp;c=2', '站点')],
    ['[坏](javascript:alert(1))', '坏)'],
    ['[邮件](mailto:a@b.c)', a('mailto:a@b.c', '邮件')],
    ['见 https://x.com/p。', `见 ${a('https://x.com/p')}。`],
    ['(https://x.com/p)', `(${a('https://x.com/p')})`],
    ['x https://x.com/?a=1&b=2', `x ${a('https://x.com/?a=1&amp;b=2', 'https://x.com/?a=1&amp;b=2')}`],
    ['**b** __c__ ~~d~~ *e* _f_ a_b_c', '<strong>b</strong> <strong>c</strong> <s>d</s> <em>e</em> <em>f</em> a<em>b</em>c'],
    ['$[x2 $[spin 转]]', '<span class="mfm mfm-x2"><span class="mfm mfm-spin">转</span></span>'],
    ['$[fg.color=f00 红]', '<span class="mfm mfm-fg" style="color:#f00">红</span>'],
    ['$[bg.color=red 底]', '<span class="mfm mfm-bg" style="background-color:red">底</span>'],
    ['$[fg.color=f00;x 坏]', '坏'],
    ['$[unknown 内容]', '内容'],
    ['@nuvel @a@b.example x@y', '<span class="mfm-mention">@nuvel</span> <span class="mfm-mention">@a@b.example</span> x@y'],
    ['#标签。 a#b', '<span class="mfm-hashtag">#标签</span>。 a#b'],
    [':wave: :a:', '<span class="mfm-emoji">:wave:</span> :a:'],
  ])('%j', (input, html) => {
    expect(renderInline(input)).toBe(html);
  });

  describe('mended faults', () => {
    it.each([
      ['U+0000 cannot forge a placeholder', 'a\u00000\u0000b`c`', 'a\uFFFD0\uFFFDb<code>c</code>'],
      ['inline code inside a link label survives', '[run `x` now](https://x.com)', a('https://x.com', 'run <code>x</code> now')],
      ['& in a link address is escaped once', '[q](https://x.com/?a=1&b=2)', a('https://x.com/?a=1&amp;b=2', 'q')],
      ['a bare address stops at an escaped <', 'https://x.com/a<b>', `${a('https://x.com/a')}&lt;b&gt;`],
      ['a bare address stops at an escaped quote', 'see https://x.com/a"', `see ${a('https://x.com/a')}&quot;`],
      ['a bare address does not swallow set-aside code', 'https://x.com`c`', `${a('https://x.com')}<code>c</code>`],
      ['a hashtag stops before generated markup', '**x #a** y', '<strong>x <span class="mfm-hashtag">#a</span></strong> y'],
      ['a hashtag stops before an MFM span end', '$[x2 看 #tag]', '<span class="mfm mfm-x2">看 <span class="mfm-hashtag">#tag</span></span>'],
      ['a hashtag keeps an escaped apostrophe whole', "#it's", '<span class="mfm-hashtag">#it&#39;s</span>'],
      ['a bare address in a link label is not linked twice', '[https://a.com](https://b.com)', a('https://b.com', 'https://a.com')],
    ])('%s', (_, input, html) => {
      expect(renderInline(input)).toBe(html);
    });
  });
});

describe('ordinary markup keeps its rendering where the patterns were bounded', () => {
  const assistant = { role: 'assistant', segmented: true };
  it.each([
    ['a link with code and emphasis in its label', '[**粗** `c`](https://x.com/a_b)', a('https://x.com/a_b', '<strong>粗</strong> <code>c</code>')],
    ['two links on a line', '[一](https://a.com) 和 [二](https://b.com)', `${a('https://a.com', '一')} 和 ${a('https://b.com', '二')}`],
    ['a bracket before a link', '[注] [站](https://x.com)', `[注] ${a('https://x.com', '站')}`],
    ['an MFM function with arguments', '$[fg.color=#0af 蓝]', '<span class="mfm mfm-fg" style="color:#0af">蓝</span>'],
    [
      'nested MFM functions',
      '$[x3 $[fg.color=red $[spin 字]]]',
      '<span class="mfm mfm-x3"><span class="mfm mfm-fg" style="color:red"><span class="mfm mfm-spin">字</span></span></span>',
    ],
  ])('inline: %s', (_, input, html) => {
    expect(renderInline(input)).toBe(html);
  });

  it.each([
    ['a cue tag with both names', '[[agent_cue express=happy play=wave]] 好', '<div class="msk-segment"><p>好</p></div>'],
    ['a cue tag inside a sentence', '我 [[agent_cue play=nod]] 同意', '<div class="msk-segment"><p>我  同意</p></div>'],
    [
      'a table with outer pipes',
      '| a | b |\n| --- | :---: |\n| 1 | 2 |',
      '<div class="msk-segment"><div class="message-table-wrap"><table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table></div></div>',
    ],
    [
      'a table without outer pipes',
      'a | b\n---|---\n1 | 2',
      '<div class="msk-segment"><div class="message-table-wrap"><table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table></div></div>',
    ],
  ])('composed (not segmented): %s', (_, input, html) => {
    expect(composeMessage(input, { role: 'assistant' }).html).toBe(html);
  });

  it('a picture tag over two lines keeps its whole description', () => {
    expect(composeMessage('[[agent_draw size=landscape tag=海边\n日落]]', assistant).draws).toEqual([{ index: 0, size: 'landscape', tag: '海边\n日落' }]);
  });
});

describe('bare addresses end where the address ends', () => {
  it.each([
    ['CJK full stop and a hashtag', 'https://example.com/a?b=1&c=2。#日常', `${a('https://example.com/a?b=1&amp;c=2')}。#日常`],
    ['CJK text right after', 'https://x.com/p你好', `${a('https://x.com/p')}你好`],
    ['full-width comma', 'https://x.com/p，然后', `${a('https://x.com/p')}，然后`],
    ['a full-width bracket', '（见 https://x.com/p）', `（见 ${a('https://x.com/p')}）`],
    ['a Chinese quote', '“见 https://x.com/p”', `“见 ${a('https://x.com/p')}”`],
    ['an ellipsis', 'https://x.com/p…', `${a('https://x.com/p')}…`],
    ['a closing bracket it did not open', '(see https://x.com/p)', `(see ${a('https://x.com/p')})`],
    ['a closing bracket it did open', 'https://x.com/wiki/A_(b)', a('https://x.com/wiki/A_(b)')],
    ['an unbalanced bracket in the middle', '(https://x.com/a)b', `(${a('https://x.com/a')})b`],
    ['an unopened square bracket', 'https://x.com/p]', `${a('https://x.com/p')}]`],
    ['two addresses in brackets', '(https://a.com)(https://b.com)', `(${a('https://a.com')})(${a('https://b.com')})`],
    ['trailing ASCII punctuation', 'https://x.com/p.,;:!?', `${a('https://x.com/p')}.,;:!?`],
    ['punctuation inside is kept', 'https://x.com/a.b?c=d;e', a('https://x.com/a.b?c=d;e')],
    ['punctuation before an unopened bracket', 'https://x.com/p.)', `${a('https://x.com/p')}.)`],
    ['an escaped & at the end', 'https://x.com/?a&', a('https://x.com/?a&amp;')],
    ['nothing after the scheme but punctuation', 'http://.', 'http://.'],
  ])('%s', (_, input, html) => {
    expect(renderInline(input)).toBe(html);
  });
});

describe('plainText for previews', () => {
  it.each([
    ['a cue tag before the words', '[[agent_cue express=happy play=wave]] 你好…', '你好…'],
    ['emphasis', '**重点**整理如下', '重点整理如下'],
    ['a heading, a list and a quote over lines', '# 标题\n- 一\n- 二\n> 引用', '标题 一 二 引用'],
    ['a link and inline code', '看 [这里](https://x.com) 和 `code`', '看 这里 和 code'],
    ['MFM, stickers, pictures and heart rates', '$[x2 大]字[[agent_sticker key=a]][[agent_draw tag=猫]][[heart_rate: 60, 70]]', '大字'],
    ['a tag cut off by the shortened preview', '好的 [[agent_cue express=ha', '好的'],
    ['markup-like text stays text', 'a <b> & c', 'a <b> & c'],
    ['nothing but a tag', '[[agent_cue play=nod]]', ''],
  ])('%s', (_, text, plain) => {
    expect(plainText(text)).toBe(plain);
  });
});

describe('renderMarkdown', () => {
  it.each([
    ['# 一\n###### 六\n####### 七', '<h3>一</h3><h6>六</h6><p>####### 七</p>'],
    ['a\nb\n\nc', '<p>a<br>b</p><p>c</p>'],
    ['raw <i>x</i><br>next<BR />last', '<p>raw &lt;i&gt;x&lt;/i&gt;<br>next<br>last</p>'],
    ['```js\n<br>\n```', '<pre><code class="language-js">&lt;br&gt;</code></pre>'],
    ['~~~\nopen', '<pre><code>open</code></pre>'],
    ['- a\n  more\n  - b\n\n1) c', '<ul><li>a<br>more</li><li>b</li></ul><ol><li>c</li></ol>'],
    ['> q\n> **s**\nafter', '<blockquote><p>q<br><strong>s</strong></p></blockquote><p>after</p>'],
    ['---\n***', '<hr><hr>'],
    [
      '| a | b |\n|:---|---:|\n| 1 | 2 | 3 |\nx|y',
      '<div class="message-table-wrap"><table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td><td>3</td></tr><tr><td>x</td><td>y</td></tr></tbody></table></div>',
    ],
  ])('%j', (input, html) => {
    expect(renderMarkdown(input)).toBe(html);
  });

  it('caps quote nesting instead of recursing without end', () => {
    const deep = `${'>'.repeat(20000)} 深`;
    const html = renderMarkdown(deep);
    expect(html.match(/<blockquote>/g)).toHaveLength(8);
    expect(html).toContain(`<p>${'&gt;'.repeat(20000 - 8)} 深</p>`);
  });
});

describe('cues', () => {
  it('offers the catalogue as a fresh copy', () => {
    const catalogue = performanceCatalogue();
    expect(catalogue.expressions.map((e) => e.name)).toEqual([
      'neutral',
      'happy',
      'angry',
      'sad',
      'surprised',
      'shy',
      'sleepy',
      'smug',
      'speechless',
      'worried',
      'serious',
      'hit',
    ]);
    expect(catalogue.actions.map((e) => e.name)).toEqual(['nod', 'sway', 'shake', 'stretch', 'wave', 'doubt', 'angry', 'yawn', 'cheerful_bounce', 'shy_sway']);
    expect(catalogue.expressions[0]).toEqual({ name: 'neutral', hint: '平静' });
    catalogue.actions.length = 0;
    expect(performanceCatalogue().actions).toHaveLength(10);
  });

  it.each([
    [' [[agent_cue express=Happy play=Wave]] ', { expression: 'happy', action: 'wave' }],
    ['[[AGENT_CUE play=nod]]', { action: 'nod' }],
    ['[[agent_cue play=wave express=happy]]', null],
    ['[[agent_cue ]]', null],
    [`[[agent_cue express=${'a'.repeat(33)}]]`, null],
    [`[[agent_cue express=${'a'.repeat(32)}]]`, { expression: 'a'.repeat(32) }],
    ['说 [[agent_cue express=happy]]', null],
  ])('parseCue(%j)', (text, cue) => {
    expect(parseCue(text)).toEqual(cue);
  });

  it('strips cue tags at line starts with their line break, and elsewhere in place', () => {
    expect(stripCueTags('  [[agent_cue express=happy]]  \n你好[[agent_cue play=nod]]呀\r\n\n\n\n再见')).toBe('你好呀\n\n再见');
    expect(stripCueTags('无标签\n\n\n\n')).toBe('无标签\n\n\n\n');
  });
});

describe('tags and rules', () => {
  it.each([
    ['[[heart_rate: 120 , 80]] 心跳', { text: '心跳', range: { min: 80, max: 120 } }],
    ['[[heart_rate:1,2]][[heart_rate:400,5]]', { text: '', range: { min: 5, max: 300 } }],
    ['无', { text: '无', range: undefined }],
  ])('extractHeartRate(%j)', (text, result) => {
    expect(extractHeartRate(text)).toEqual(result);
  });

  it('makes tokens only when their condition holds', () => {
    const resolveEmoji = (name) => (name === 'ok' ? { name, url: 'https://e/ok.png' } : name === 'bad' ? { name, url: 'data:x' } : undefined);
    const text = 'a:no:ok:b[[agent_sticker key=hi]][[agent_draw size=square tag= 猫 ]]:bad:';
    const tokens = tokenizeMedia(text, { role: 'assistant', stickersEnabled: true, resolveEmoji, drawEnabled: true, drawIndexOffset: 2 });
    expect(tokens.map(({ type, name, key, index, size, tag }) => ({ type, name, key, index, size, tag }))).toEqual([
      { type: 'text' },
      { type: 'emoji', name: 'ok' },
      { type: 'text' },
      { type: 'sticker', key: 'hi' },
      { type: 'draw', index: 2, size: 'square', tag: '猫' },
      { type: 'text' },
    ]);
    expect(tokenizeMedia(text, { role: 'user', stickersEnabled: true, drawEnabled: false }).map((t) => t.type)).toEqual(['text']);
  });

  it('parses at most 64 valid hide rules and skips broken ones', () => {
    const rule = (i) => ({ id: `r${i}`, pattern: `x${i}`, targets: ['assistant', 'bot'], effects: ['hide'] });
    const value = [
      { id: 'bad', pattern: '(', targets: ['user'], effects: ['hide'] },
      { id: 'none', pattern: 'a', targets: ['bot'], effects: ['hide'] },
      { id: 'long', pattern: 'a'.repeat(513), targets: ['user'], effects: ['hide'] },
      ...Array.from({ length: 65 }, (_, i) => rule(i)),
    ];
    const rules = parseRegexRules(value);
    expect(rules).toHaveLength(64);
    expect(rules[0]).toEqual({ id: 'r0', pattern: 'x0', targets: ['assistant'], effects: ['hide'] });
    expect(rules.at(-1).id).toBe('r63');
  });

  it('hides only for the targeted role and the hide effect, within the text cap', () => {
    const rules = [
      { id: 'a', pattern: '秘密', targets: ['user'], effects: ['hide'] },
      { id: 'b', pattern: '内心', targets: ['assistant'], effects: ['aiInvisible'] },
      { id: 'c', pattern: 'x', targets: ['assistant'], effects: ['hide'] },
    ];
    expect(applyHideRules('秘密内心x', rules, 'assistant')).toBe('秘密内心');
    expect(applyHideRules('秘密内心x', rules, 'user')).toBe('内心x');
    const long = `${'x'.repeat(20000)}x`;
    expect(applyHideRules(long, rules, 'assistant')).toBe('x');
  });
});

describe('hide rules match in linear time', () => {
  const rule = (pattern) => ({ id: 'r', pattern, targets: ['assistant'], effects: ['hide'] });
  const quiet = { warn: vi.fn() };

  // The engine is not the page's own; every ordinary rule must remove what the page's would.
  it.each([
    ['（内心：[^）]*）', '好（内心：嘘）呀'],
    ['\\*[^*]+\\*', '*动作* 你好 *笑*'],
    ['<think>[\\s\\S]*?</think>', 'x<think>a\nb</think>y<think>c</think>'],
    ['\\s+', 'a \u3000b\tc\u00a0d'],
    ['[^\\s]+', 'ab\u3000cd'],
    ['\\S+', 'ab\u3000cd'],
    ['.+', 'ab\rcd\u2028e\nf'],
    ['[]', 'abc'],
    ['[^]', 'a\nb'],
    ['\\u{1F600}', 'a😀b'],
    ['\\u5bc6', '秘密'],
    ['\\p{Script=Han}+', 'abc汉字def'],
    ['[\\p{Emoji_Presentation}]', 'a😀'],
    ['(?<n>x)y', 'axyb'],
    ['(?<=a)b', 'abcb'],
    ['(?<!a)b', 'abcb'],
    ['a*', 'baaac'],
    ['x*', '😀😀'],
    ['^a|a$', 'aaa'],
    ['\\bab\\b', 'ab cab ab'],
    ['\\cJ', 'a\nb'],
    ['[a\\-z]', 'a-mz'],
  ])('%j removes what a Unicode-mode pattern would', (pattern, text) => {
    const rules = parseRegexRules([rule(pattern)], quiet);
    expect(applyHideRules(text, rules, 'assistant')).toBe(text.replace(new RegExp(pattern, 'gu'), ''));
  });

  it.each([
    ['a back reference', '(a)\\1'],
    ['a named back reference', '(?<n>a)\\k<n>'],
    ['a lookahead', 'a(?=b)'],
  ])('skips %s with one warning', (_, pattern) => {
    const log = { warn: vi.fn() };
    expect(parseRegexRules([rule(pattern), rule('x')], log).map((r) => r.pattern)).toEqual(['x']);
    expect(log.warn).toHaveBeenCalledTimes(1);
  });

  it('skips an invalid pattern without a warning', () => {
    const log = { warn: vi.fn() };
    expect(parseRegexRules([rule('(')], log)).toEqual([]);
    expect(log.warn).not.toHaveBeenCalled();
  });

  it('removes matches of nested quantifiers from a long text', () => {
    const rules = parseRegexRules([rule('^(a+)+$'), rule('(a|aa)*c')], quiet);
    const text = `${'a'.repeat(27)}b`;
    expect(applyHideRules(text, rules, 'assistant')).toBe(text);
    expect(applyHideRules(`${'a'.repeat(27)}c`, rules, 'assistant')).toBe('');
  });
});

describe('splitReplyPages', () => {
  const known = (name) => name === 'wave';
  it.each([
    ['three lines', '一\n\n二\n---\n三', ['一', '二', '三']],
    ['fenced code', '前\n```\na\n\nb\n```\n后', ['前', '```\na\n\nb\n```', '后']],
    ['a picture tag over lines', '[[agent_draw tag=一\n二]]\n后', ['[[agent_draw tag=一\n二]]', '后']],
    ['a list and a quote', '- a\n  b\n- c\n> q\n> r', ['- a\n  b\n- c', '> q\n> r']],
    ['open HTML tags', '<div>\nx\n</div>\ny', ['<div>\nx\n</div>', 'y']],
    ['void and self-closed tags', '<br><img src=x><x/>\nb', ['<br><img src=x><x/>', 'b']],
    ['an end tag closing inner ones', '<a><b>\n</a>\nc', ['<a><b>\n</a>', 'c']],
    ['a comment over lines', '<!-- a\nb -->\nc', ['<!-- a\nb -->', 'c']],
    // The tag search made for the first "<" serves the lines after it.
    ['lines of a "<" that opens nothing, then a tag', '<\n<\n<b>x\n</b>\n<', ['<', '<', '<b>x\n</b>', '<']],
    ['a tag that runs into the next line holds nothing open', 'a <\nb <i\nc>\nd', ['a <', 'b <i', 'c>', 'd']],
    ['a tag after a comment', '<!--\nx\n-->\ny <b\nz>w</b>', ['<!--\nx\n-->', 'y <b', 'z>w</b>']],
    ['a known emoji in the middle', '你好:wave:再见', ['你好', ':wave:', '再见']],
    ['an unknown emoji', '你好:nope:再见', ['你好:nope:再见']],
    ['a sticker', '看[[agent_sticker key=a]]', ['看', '[[agent_sticker key=a]]']],
    ['a 100-character line without sentence ends', 'a'.repeat(100), ['a'.repeat(72), 'a'.repeat(28)]],
    ['a long line with markup', `**${'字'.repeat(80)}**`, [`**${'字'.repeat(80)}**`]],
    ['blank text', '  \n ', []],
  ])('%s', (_, text, pages) => {
    expect(splitReplyPages(text, known)).toEqual(pages);
  });

  it('packs sentences of a long line into pages of at most 72', () => {
    const line = '这是第一句话很长很长很长。'.repeat(12);
    const pages = splitReplyPages(line);
    expect(pages.join('')).toBe(line);
    expect(pages.every((page) => page.length <= 72 && page.endsWith('。'))).toBe(true);
  });

  describe('mended faults', () => {
    it('keeps leading terminators', () => {
      const line = `……${'好'.repeat(80)}`;
      expect(splitReplyPages(line).join('')).toBe(line);
    });

    it('never cuts through a surrogate pair', () => {
      const line = `${'a'.repeat(71)}😀${'b'.repeat(10)}`;
      const pages = splitReplyPages(line);
      expect(pages).toEqual(['a'.repeat(71), `😀${'b'.repeat(10)}`]);
    });
  });
});

describe('composeMessage', () => {
  const assistant = { role: 'assistant', segmented: true };
  const emojis = { wave: { name: 'wave', url: 'https://e.example/wave.png' }, empty: { name: 'empty', url: '' } };
  const resolveEmoji = (name) => emojis[name];

  it('moves the first cue to the front and leaves later cues in place', () => {
    const text = '短句一\n[[agent_cue express=happy]]\n短句二\n[[agent_cue play=nod]]';
    expect(composeMessage(text, assistant).html).toBe(
      '<div class="msk-segment msk-cue" data-express="happy"></div>' +
        '<div class="msk-segment"><p>短句一</p></div>' +
        '<div class="msk-segment"><p>短句二</p></div>' +
        '<div class="msk-segment msk-cue" data-play="nod"></div>',
    );
  });

  it('drops cue tags and makes no cue segment when not segmented', () => {
    expect(composeMessage('[[agent_cue express=happy]]\n你好', { role: 'assistant' }).html).toBe('<div class="msk-segment"><p>你好</p></div>');
  });

  it('renders media and picture cards with their segment classes', () => {
    const resolveSticker = (key) => (key === 'hi' ? { url: 'https://s/hi.gif', thumbnailUrl: 'https://s/hi.png', type: 'image/gif' } : undefined);
    const text = '[[agent_sticker key=hi]]\n[[agent_sticker key=nope]]\n:wave:\n[[agent_draw size=landscape tag=海 & 山]]\n[[heart_rate: 60, 70]]';
    const composed = composeMessage(text, { ...assistant, stickersEnabled: true, resolveSticker, resolveEmoji });
    expect(composed.html).toBe(
      '<div class="msk-segment msk-segment-media"><img class="msk-sticker msk-zoom" src="https://s/hi.gif" alt="表情包 hi" title="hi" loading="lazy"></div>' +
        '<div class="msk-segment msk-segment-media"><span class="msk-sticker-missing">表情包 nope 不可用</span></div>' +
        '<div class="msk-segment msk-segment-media"><img class="msk-emoji-img msk-zoom" src="https://e.example/wave.png" alt=":wave:" title=":wave:" loading="lazy"></div>' +
        '<div class="msk-segment msk-segment-draw"><div class="msk-draw-card" data-msk-draw="0"><div class="msk-draw-head"><span class="msk-draw-title">配图</span> <span class="msk-draw-tag">海 &amp; 山</span></div>' +
        '<div class="msk-draw-body" data-msk-draw-body="0">\u00000\u0000</div></div></div>',
    );
    expect(composed.draws).toEqual([{ index: 0, size: 'landscape', tag: '海 & 山' }]);
    expect(composed.heartRate).toEqual({ min: 60, max: 70 });
  });

  it('leaves no trace of a picture tag when generated images are off', () => {
    const composed = composeMessage('[[agent_draw tag=猫]]\n好', { ...assistant, showGeneratedImages: false });
    expect(composed).toEqual({ html: '<div class="msk-segment"><p>好</p></div>', draws: [] });
  });

  it('shows a user attachment first', () => {
    const composed = composeMessage('看图', { role: 'user', file: { url: 'https://f/a.png', type: 'IMAGE/PNG' } });
    expect(composed.html).toBe(
      '<div class="msk-attachment"><img class="msk-attachment-img msk-zoom" src="https://f/a.png" alt="附图" loading="lazy"></div><div class="msk-segment"><p>看图</p></div>',
    );
    expect(composed.attachmentUrl).toBe('https://f/a.png');
  });

  it('applies hide rules for the role before anything else', () => {
    const regexRules = [{ id: 'r', pattern: '（内心：[^）]*）', targets: ['assistant'], effects: ['hide'] }];
    expect(composeMessage('好（内心：嘘）', { ...assistant, regexRules }).html).toBe('<div class="msk-segment"><p>好</p></div>');
  });

  describe('empty image sources count as missing', () => {
    it.each([
      ['an emoji without a usable url stays text', ':empty:', { resolveEmoji }, '<div class="msk-segment"><p><span class="mfm-emoji">:empty:</span></p></div>'],
      [
        'a sticker with an empty thumbnail falls back to its url',
        '[[agent_sticker key=a]]',
        { stickersEnabled: true, resolveSticker: () => ({ thumbnailUrl: '', url: 'https://s/a.png', type: 'image/png' }) },
        '<div class="msk-segment msk-segment-media"><img class="msk-sticker msk-zoom" src="https://s/a.png" alt="表情包 a" title="a" loading="lazy"></div>',
      ],
      [
        'a sticker with only unusable urls is missing',
        '[[agent_sticker key=a]]',
        { stickersEnabled: true, resolveSticker: () => ({ thumbnailUrl: ' ', url: 'javascript:x' }) },
        '<div class="msk-segment msk-segment-media"><span class="msk-sticker-missing">表情包 a 不可用</span></div>',
      ],
    ])('%s', (_, text, options, html) => {
      expect(composeMessage(text, { ...assistant, ...options }).html).toBe(html);
    });

    it('drops an attachment whose url is unusable', () => {
      const composed = composeMessage('看', { role: 'user', file: { url: 'file:///etc/passwd', type: 'image/png' } });
      expect(composed).toEqual({ html: '<div class="msk-segment"><p>看</p></div>', draws: [] });
    });
  });

  it('keeps U+0000 in the input from becoming a picture marker', () => {
    const composed = composeMessage('x\u00000\u0000', { ...assistant });
    expect(composed.html).toBe('<div class="msk-segment"><p>x\uFFFD0\uFFFD</p></div>');
  });
});

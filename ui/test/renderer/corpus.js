// Messages assembled at random (with a fixed seed) from every piece of markup the renderer reads,
// for checking that a change to the renderer leaves what it makes unchanged.
import { seeded } from '../support/random.js';

const FRAGMENTS = [
  '今天天气很好',
  '我们一起去公园散步吧。',
  '好的！',
  '真的吗？',
  '嗯……',
  '等等；',
  'hello world',
  'a_b_c',
  ' ',
  '  ',
  '\t',
  '`',
  '`code`',
  '```',
  '```js',
  '~~~',
  '**',
  '**粗**',
  '__',
  '__粗__',
  '~~',
  '~~删~~',
  '*',
  '*斜*',
  '_',
  '_斜_',
  '[',
  ']',
  '[a](',
  '[站点](https://x.com/a?b=1&c=2)',
  '[坏](javascript:alert(1))',
  '[邮件](mailto:a@b.c)',
  '](',
  ')',
  'https://x.com/p',
  'http://a.b/c?d=1&e=2',
  '(https://x.com/p)',
  'https://x.com/a_b。',
  'https://例子.com',
  'HTTPS://X.COM',
  '$[',
  '$[x2 ',
  '$[x2 大]',
  '$[spin 转]',
  '$[fg.color=f00 红]',
  '$[bg.color=red 底]',
  '$[fg.color=f00;x 坏]',
  '$[unknown 内容]',
  '@nuvel',
  '@a@b.example',
  'x@y',
  '#标签',
  "#it's",
  'a#b',
  ':wave:',
  ':a:',
  ':smile:',
  ':known:',
  ':x:y:z:',
  '[[agent_cue express=happy]]',
  '[[agent_cue express=Happy play=Wave]]',
  '[[agent_cue play=nod]]',
  '[[agent_cue play=nod express=sad]]',
  '[[agent_cue',
  '[[agent_sticker key=cat]]',
  '[[agent_sticker key=missing]]',
  '[[agent_draw tag=一只猫]]',
  '[[agent_draw size=landscape tag=海边\n日落]]',
  '[[agent_draw tag=',
  '[[heart_rate:120,80]]',
  '[[heart_rate: 400 , 5 ]]',
  ']]',
  '|',
  '| a | b |',
  '|---|---|',
  '| --- | :---: |',
  'a|b',
  '---',
  '***',
  '___',
  '# 标题',
  '###### 六',
  '####### 七',
  '> 引用',
  '>',
  '>> 深',
  '- 项',
  '+ 项',
  '* 项',
  '1. 一',
  '2) 二',
  '   续',
  '<br>',
  '<BR />',
  '<b>',
  '</b>',
  '<div class="x">',
  '</div>',
  '<!--',
  '-->',
  '<img src=x>',
  '&',
  '<',
  '>',
  '"',
  "'",
  '&amp;',
  '\u0000',
  '\uFFFD',
  '😀',
  '（内心：好累）',
  '（内心：',
  '）',
  '这是一段很长很长的句子，它没有任何标点符号所以会被切成七十二个字符一页的样子然后继续写下去直到超过限度为止还要再多写一点才行',
];
const SEPARATORS = ['', '', ' ', '\n', '\n', '\r\n', '\r', '\n\n', '\n\n\n'];

function pick(random, list) {
  return list[Math.floor(random() * list.length)];
}

function assembled(random) {
  const count = 1 + Math.floor(random() * 40);
  let text = '';
  for (let i = 0; i < count; i += 1) text += pick(random, FRAGMENTS) + pick(random, SEPARATORS);
  return text;
}

// The shapes of long server text: many short lines, tables, lists, quotes.
function shaped(random) {
  const rows = 1 + Math.floor(random() * 30);
  const cell = () => pick(random, FRAGMENTS).replace(/[\r\n|]/g, '');
  const lines = [];
  switch (Math.floor(random() * 4)) {
    case 0:
      for (let i = 0; i < rows; i += 1) lines.push(cell());
      break;
    case 1:
      lines.push(`| ${cell()} | ${cell()} |`, pick(random, ['|---|---|', '| --- | --- |', '---|---']));
      for (let i = 0; i < rows; i += 1) lines.push(pick(random, [`| ${cell()} | ${cell()} |`, `${cell()} | ${cell()}`, `|${cell()}|`, '']));
      break;
    case 2:
      for (let i = 0; i < rows; i += 1) lines.push(pick(random, ['- ', '1. ', '  ', '* ']) + cell());
      break;
    default:
      for (let i = 0; i < rows; i += 1) lines.push(pick(random, ['> ', '>> ', '']) + cell());
  }
  return lines.join(pick(random, ['\n', '\r\n']));
}

/** count messages, the same ones on every run. */
export function renderCorpus(count, seed = 2026) {
  const random = seeded(seed);
  return Array.from({ length: count }, () => (random() < 0.7 ? assembled(random) : shaped(random)));
}

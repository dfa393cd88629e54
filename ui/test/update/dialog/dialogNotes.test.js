import { describe, expect, it } from 'vitest';
import { renderUpdateNotes } from '../../../src/update/dialog/updateNotes.js';

describe('renderUpdateNotes', () => {
  it.each([
    [
      'a heading, a two-item list and a formatted paragraph',
      '## 新功能\n- 第一项\n- 第二项\n\n修复 **崩溃** 与 `bug`',
      '<h4>新功能</h4><ul><li>第一项</li><li>第二项</li></ul><p>修复 <strong>崩溃</strong> 与 <code>bug</code></p>',
    ],
    ['heading levels 3 to 5; four hashes or no blank is text', '# a\n### b\n#### c\n#d', '<h3>a</h3><h5>b</h5><p>#### c<br>#d</p>'],
    ['lines of one paragraph joined by breaks, at CR LF, CR and LF', '  one \r\ntwo\rthree\nfour', '<p>one<br>two<br>three<br>four</p>'],
    ['an empty line ends the paragraph and the list', 'a\n\nb\n- x\n\n- y', '<p>a</p><p>b</p><ul><li>x</li></ul><ul><li>y</li></ul>'],
    ['a text line ends the list, a list item ends the paragraph', '- x\nafter\n* y', '<ul><li>x</li></ul><p>after</p><ul><li>y</li></ul>'],
    ['a marker needs a blank after it', '-x\n**y**', '<p>-x<br><strong>y</strong></p>'],
    [
      'every HTML character of the notes is escaped',
      '<img src=x onerror="alert(1)"> & \'q\'',
      '<p>&lt;img src=x onerror=&quot;alert(1)&quot;&gt; &amp; &#39;q&#39;</p>',
    ],
    ['a strong text may hold code; code is literal', '**run `x`** and `**y**`', '<p><strong>run <code>x</code></strong> and <code>**y**</code></p>'],
    ['unpaired or empty markers stay as they are', '**a * b** `` x', '<p>**a * b** `` x</p>'],
    ['inline formatting in headings and list items', '## **v2** 发布\n- 用 `npm`', '<h4><strong>v2</strong> 发布</h4><ul><li>用 <code>npm</code></li></ul>'],
    ['blank-only text renders nothing', ' \n\t\n', ''],
  ])('%s', (_name, notes, html) => {
    expect(renderUpdateNotes(notes)).toBe(html);
  });
});

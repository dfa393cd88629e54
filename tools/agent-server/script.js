import { LOCAL_CHARACTER_ID, LOCAL_DIALOGUE_STYLE_ID } from '../../ui/src/misskey/constants.js';

// Scripted assistant replies, handed out in turn per session. Together they
// exercise what the chat renderer understands: cue tags at the start, in the
// middle and at the end, long lines, stickers, emoji codes, picture and
// heart-rate tags, block markup, MFM functions and the character's hide rule.

export const SCRIPTED_REPLIES = [
  '[[agent_cue express=happy play=wave]]\n你好呀！我是 Nuvel，今天也请多指教。:nuvel_wave:\n[[heart_rate: 72, 88]]',
  '嗯……让我想想。\n[[agent_cue express=worried play=doubt]]\n' +
    '这个问题有点难，不过我们可以一步一步来。首先，把问题拆成几个小块；然后，一块一块地解决。' +
    '最后再把答案拼回去，就好啦！这样是不是轻松多了？我觉得你一定可以的，加油！（内心：其实我也不太确定）',
  '看我的新贴纸！\n[[agent_sticker key=happy]]\n[[agent_draw size=landscape tag=夕阳下的海边小屋]]\n喜欢吗？:nuvel_heart:\n' +
    '[[agent_cue play=cheerful_bounce]]',
  '**重点**整理如下：\n- 第一条：早点休息\n- 第二条：记得喝水 `water()`\n\n> 生活要慢慢来。\n\n' +
    '参考 [Misskey Hub](https://misskey-hub.net) 或 https://example.com/a?b=1&c=2。#日常 @nuvel\n$[x2 $[spin 转起来]]',
];

export const REGEX_RULES = [{ id: 'hide-inner-voice', pattern: '（内心：[^）]*）', targets: ['assistant'], effects: ['hide'] }];

export const EMOJI_NAMES = ['nuvel_wave', 'nuvel_heart', 'blobcat'];
export const STICKER_KEYS = ['happy', 'sleepy'];

// Replies of the server's second character, whose sessions this pet must not list.
export const SECOND_CHARACTER_REPLIES = ['我是露米，不是 Nuvel 哦。', '露米今天也在。'];

// The account has sessions with two characters: this pet's (whose ids the pages use by default)
// and another one, as on a real server.
export const CHARACTERS = [
  {
    id: LOCAL_CHARACTER_ID,
    name: 'Nuvel',
    styleId: LOCAL_DIALOGUE_STYLE_ID,
    avatar: 'nuvel_avatar',
    regexRules: REGEX_RULES,
    replies: SCRIPTED_REPLIES,
  },
  {
    id: 'a1lumicharact002',
    name: '露米',
    styleId: 'a1lumistyle00002',
    avatar: 'lumi_avatar',
    regexRules: [],
    replies: SECOND_CHARACTER_REPLIES,
  },
];

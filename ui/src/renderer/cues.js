const CATALOGUE = {
  expressions: [
    ['neutral', '平静'],
    ['happy', '开心'],
    ['angry', '生气'],
    ['sad', '难过'],
    ['surprised', '惊讶'],
    ['shy', '害羞'],
    ['sleepy', '困倦'],
    ['smug', '得意'],
    ['speechless', '无语'],
    ['worried', '担心'],
    ['serious', '认真'],
    ['hit', '受打击'],
  ],
  actions: [
    ['nod', '点头附和'],
    ['sway', '摇摆身体'],
    ['shake', '摇头'],
    ['stretch', '伸懒腰'],
    ['wave', '挥手打招呼'],
    ['doubt', '歪头疑惑'],
    ['angry', '气得发抖'],
    ['yawn', '打哈欠'],
    ['cheerful_bounce', '开心地轻弹上半身，笑着逐渐收住（不离地跳跃）'],
    ['shy_sway', '撒娇：小臂内折藏在外套后、低头轻晃，自动渐入脸红并随收尾淡出；不替换当前表情（非手指交握）'],
  ],
};

/** The expressions and motions the pet understands, told to the agent with every message. */
export function performanceCatalogue() {
  const list = (entries) => entries.map(([name, hint]) => ({ name, hint }));
  return { expressions: list(CATALOGUE.expressions), actions: list(CATALOGUE.actions) };
}

const CUE_EXACT = /^\[\[agent_cue\s+(?:express=([a-z0-9_-]{1,32})\s*)?(?:play=([a-z0-9_-]{1,32})\s*)?\]\]$/i;
// A loose tag ends before the next "[", so no attempt runs past the next opener.
const CUE_LOOSE = /\[\[agent_cue\b[^[\]\n]*\]\]/i;
const CUE_LOOSE_ALL = /\[\[agent_cue\b[^[\]\n]*\]\]/gi;
const CUE_AT_LINE_START = /^[ \t]*\[\[agent_cue\b[^[\]\n]*\]\][ \t]*(?:\r?\n)?/gim;

export function parseCue(text) {
  const match = CUE_EXACT.exec(String(text ?? '').trim());
  if (!match || (!match[1] && !match[2])) return null;
  const cue = {};
  if (match[1]) cue.expression = match[1].toLowerCase();
  if (match[2]) cue.action = match[2].toLowerCase();
  return cue;
}

export function stripCueTags(text) {
  if (!CUE_LOOSE.test(text)) return text;
  return text
    .replace(CUE_AT_LINE_START, '')
    .replace(CUE_LOOSE_ALL, '')
    .replace(/(?:\r?\n){3,}/g, '\n\n')
    .trim();
}

// Chinese names of the pet's motions, expressions and moods; a name missing here shows as itself.

export const MOTION_LABELS = Object.freeze({
  nod: '点头',
  sway: '摇摆',
  shake: '摇头',
  stretch: '伸展',
  wave: '挥手',
  doubt: '疑惑',
  angry: '生气',
  yawn: '哈欠',
  cheerful_bounce: '开心雀跃',
  shy_sway: '撒娇',
});

// The expression buttons follow this table's order.
export const EXPRESSION_LABELS = Object.freeze({
  happy: '开心',
  angry: '生气',
  sad: '难过',
  surprised: '惊讶',
  shy: '害羞',
  sleepy: '困倦',
  smug: '得意',
  speechless: '无语',
  worried: '担忧',
  serious: '认真',
  hit: '受击',
});

export const MOOD_LABELS = Object.freeze({
  neutral: '平静',
  happy: '开心',
  cheerful: '愉快',
  angry: '生气',
  sad: '难过',
  shy: '害羞',
  sleepy: '困倦',
  smug: '得意',
  curious: '好奇',
  speechless: '无语',
});

export function labelOf(table, name) {
  return Object.hasOwn(table, name) ? table[name] : name;
}

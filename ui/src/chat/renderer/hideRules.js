const MAX_RULES = 64;
// Patterns come from the server; these caps keep one pattern from freezing the page.
export const MAX_PATTERN_LENGTH = 512;
export const MAX_HIDE_TEXT_LENGTH = 20000;

function compile(pattern) {
  if (typeof pattern !== 'string' || !pattern || pattern.length > MAX_PATTERN_LENGTH) return null;
  try {
    return new RegExp(pattern, 'gu');
  } catch {
    return null;
  }
}

export function parseRegexRules(value) {
  if (!Array.isArray(value)) return [];
  const rules = [];
  for (const entry of value) {
    if (rules.length >= MAX_RULES) break;
    if (!entry || typeof entry !== 'object' || typeof entry.id !== 'string') continue;
    const strings = (list, allowed) => (Array.isArray(list) ? list.filter((item) => allowed.includes(item)) : []);
    const targets = strings(entry.targets, ['user', 'assistant']);
    const effects = strings(entry.effects, ['hide', 'aiInvisible']);
    if (!targets.length || !effects.length || !compile(entry.pattern)) continue;
    rules.push({ id: entry.id, pattern: entry.pattern, targets, effects });
  }
  return rules;
}

/** Removes what the character's hide rules match; text beyond the cap is left as it is. */
export function applyHideRules(text, rules, role) {
  if (!Array.isArray(rules) || !rules.length) return text;
  let head = text.slice(0, MAX_HIDE_TEXT_LENGTH);
  const tail = text.slice(head.length);
  for (const rule of rules) {
    if (!rule?.targets?.includes(role) || !rule.effects?.includes('hide')) continue;
    const pattern = compile(rule.pattern);
    if (!pattern) continue;
    try {
      head = head.replace(pattern, '');
    } catch {
      // a pattern that fails while running is skipped
    }
  }
  return head + tail;
}

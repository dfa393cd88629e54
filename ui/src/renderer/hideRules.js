import { compileLinear, removeMatches } from './linearPattern.js';

const MAX_RULES = 64;
// Patterns come from the server; these caps keep one pattern from freezing the page.
const MAX_PATTERN_LENGTH = 512;
const MAX_HIDE_TEXT_LENGTH = 20000;

// Rule objects keep their compiled pattern; a rule whose pattern text changed compiles again.
const compiled = new WeakMap();

function compile(pattern) {
  if (typeof pattern !== 'string' || !pattern || pattern.length > MAX_PATTERN_LENGTH) return { pattern: null, unsupported: false };
  return compileLinear(pattern);
}

function patternOf(rule) {
  const known = compiled.get(rule);
  if (known?.source === rule.pattern) return known.pattern;
  const { pattern } = compile(rule.pattern);
  compiled.set(rule, { source: rule.pattern, pattern });
  return pattern;
}

/** The character's hide rules; a pattern that cannot be matched in linear time is skipped with a warning. */
export function parseRegexRules(value, log = console) {
  if (!Array.isArray(value)) return [];
  const rules = [];
  for (const entry of value) {
    if (rules.length >= MAX_RULES) break;
    if (!entry || typeof entry !== 'object' || typeof entry.id !== 'string') continue;
    const strings = (list, allowed) => (Array.isArray(list) ? list.filter((item) => allowed.includes(item)) : []);
    const targets = strings(entry.targets, ['user', 'assistant']);
    const effects = strings(entry.effects, ['hide', 'aiInvisible']);
    if (!targets.length || !effects.length) continue;
    const { pattern, unsupported } = compile(entry.pattern);
    if (!pattern) {
      if (unsupported) log.warn(`[chat] hide rule ${entry.id} skipped: its pattern needs more than linear time`);
      continue;
    }
    const rule = { id: entry.id, pattern: entry.pattern, targets, effects };
    compiled.set(rule, { source: rule.pattern, pattern });
    rules.push(rule);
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
    const pattern = patternOf(rule);
    if (pattern) head = removeMatches(pattern, head);
  }
  return head + tail;
}

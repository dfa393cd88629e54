// The chat renderer and the hide rules over hostile and long server text, each against ordinary text
// of the same length measured in the same run. Run from the repository root: node bench/server-text.mjs
import { composeMessage } from '../ui/src/renderer/compose.js';
import { applyHideRules, parseRegexRules } from '../ui/src/renderer/hideRules.js';

const SIZES = [12500, 25000, 50000, 100000];
const PLAIN = '今天天气很好，我们一起去公园散步吧。';
const HOSTILE = [
  ['"["', '['],
  ['"[a]("', '[a]('],
  ['"[[agent_cue"', '[[agent_cue'],
  ['"$[x2 "', '$[x2 '],
  ['"<" lines', '<\n'],
];

const fill = (unit, length) => unit.repeat(Math.ceil(length / unit.length)).slice(0, length);

/** Median milliseconds of fn over enough runs to take at least 200 ms, at least 5, after one run to warm up. */
function time(fn) {
  fn();
  const runs = [];
  const start = performance.now();
  while (runs.length < 5 || performance.now() - start < 200) {
    const t0 = performance.now();
    fn();
    runs.push(performance.now() - t0);
  }
  runs.sort((a, b) => a - b);
  return runs[Math.floor(runs.length / 2)];
}

const render = (text) => () => composeMessage(text, { role: 'assistant', segmented: true });

console.log('renderer (one assistant reply, composed), ms per 10k characters; ratio against ordinary text of the same length');
for (const size of SIZES) {
  const base = time(render(fill(PLAIN, size)));
  const cells = HOSTILE.map(([name, unit]) => {
    const ms = time(render(fill(unit, size)));
    return `${name} ${((ms / size) * 10000).toFixed(2)} (x${(ms / base).toFixed(1)})`;
  });
  console.log(`  ${String(size).padStart(6)} chars: plain ${((base / size) * 10000).toFixed(2)}; ${cells.join('; ')}`);
}

const rules = (pattern) => parseRegexRules([{ id: 'r', pattern, targets: ['assistant'], effects: ['hide'] }]);

// Long replies whose cost is per line or per table row rather than per character.
const LONG = 100000;
const INNER_VOICE = rules('（内心：[^）]*）');
const SHORT_LINES = fill('嗯\n', LONG);
const TABLE = `|列一|列二|\n|---|---|\n${fill('|甲|乙|\n', LONG - 20)}`;
const long = (text, regexRules) => () => composeMessage(text, { role: 'assistant', segmented: true, regexRules });
const longBase = time(long(fill(PLAIN, LONG)));
console.log(`long replies of ${LONG} characters (paged, composed); ratio against ordinary text of the same length (${longBase.toFixed(1)} ms)`);
for (const [name, text, regexRules, unit] of [
  ['one-character lines', SHORT_LINES, undefined, 'line'],
  ['the same with the hide rule', SHORT_LINES, INNER_VOICE, 'line'],
  ['a two-column table', TABLE, undefined, 'row'],
]) {
  const ms = time(long(text, regexRules));
  const units = text.split('\n').length;
  console.log(`  ${name.padEnd(28)} ${ms.toFixed(1).padStart(6)} ms, ${((ms / units) * 1000).toFixed(2)} µs per ${unit} (x${(ms / longBase).toFixed(1)})`);
}

const LENGTH = 10000;
console.log(`hide rules over ${LENGTH} characters, ms; ratio against composing the same text without rules`);
for (const [pattern, text] of [
  ['（内心：[^）]*）', fill(PLAIN, LENGTH)],
  ['^(a+)+$', `${'a'.repeat(LENGTH - 1)}b`],
  ['(a|aa)*c', 'a'.repeat(LENGTH)],
]) {
  const compiled = rules(pattern);
  const base = time(render(text));
  const ms = time(() => applyHideRules(text, compiled, 'assistant'));
  console.log(`  ${pattern.padEnd(12)} ${ms.toFixed(2)} ms (x${(ms / base).toFixed(2)})`);
}

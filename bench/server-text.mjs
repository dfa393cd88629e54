// The chat renderer and the hide rules over hostile server text, each against ordinary text of the
// same length measured in the same run. Run from the repository root: node bench/server-text.mjs
import { composeMessage } from '../ui/src/renderer/compose.js';
import { applyHideRules, parseRegexRules } from '../ui/src/renderer/hideRules.js';

const SIZES = [12500, 25000, 50000, 100000];
const PLAIN = '今天天气很好，我们一起去公园散步吧。';
const HOSTILE = [
  ['"["', '['],
  ['"[a]("', '[a]('],
  ['"[[agent_cue"', '[[agent_cue'],
  ['"$[x2 "', '$[x2 '],
];

const fill = (unit, length) => unit.repeat(Math.ceil(length / unit.length)).slice(0, length);

/** Median milliseconds of fn over enough runs to take at least 200 ms, at least 3. */
function time(fn) {
  const runs = [];
  const start = performance.now();
  while (runs.length < 3 || performance.now() - start < 200) {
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

const LENGTH = 10000;
const rules = (pattern) => parseRegexRules([{ id: 'r', pattern, targets: ['assistant'], effects: ['hide'] }]);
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

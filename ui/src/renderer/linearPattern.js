// Compiles a JavaScript (Unicode mode) pattern for RE2, whose matching time is linear in the text.
// Where the two grammars read the same text differently, the JavaScript meaning is spelled out.
import { RE2JS } from 're2js';

// What JavaScript's \s matches; RE2's \s is ASCII only.
const SPACE_RANGES = String.raw`\t-\r \x{a0}\x{1680}\x{2000}-\x{200a}\x{2028}\x{2029}\x{202f}\x{205f}\x{3000}\x{feff}`;
// JavaScript's "." stops at every line terminator, RE2's only at "\n".
const ANY_BUT_LINE_END = String.raw`[^\n\r\x{2028}\x{2029}]`;
const PROPERTY_PREFIX = /^(?:Script|sc|Script_Extensions|scx|General_Category|gc)=/;

/** One escape starting at i (just after the backslash); answers [RE2 text, next index]. */
function escape(source, i, inClass) {
  const c = source[i];
  if (c === 'u') {
    const braced = /^u\{([0-9a-fA-F]+)\}/.exec(source.slice(i));
    if (braced) return [`\\x{${braced[1]}}`, i + braced[0].length];
    return [`\\x{${source.slice(i + 1, i + 5)}}`, i + 5];
  }
  if (c === 'c') return [`\\x{${(source.charCodeAt(i + 1) % 32).toString(16)}}`, i + 2];
  if (c === '0') return ['\\x{0}', i + 1];
  if (c === 'p' || c === 'P') {
    const end = source.indexOf('}', i);
    const name = source.slice(i + 2, end).replace(PROPERTY_PREFIX, '');
    return [`\\${c}{${name}}`, end + 1];
  }
  if (c === 's') return [inClass ? SPACE_RANGES : `[${SPACE_RANGES}]`, i + 1];
  if (c === 'S' && !inClass) return [`[^${SPACE_RANGES}]`, i + 1];
  // Back references have no linear-time match.
  if (/[1-9k]/.test(c)) throw new Error(`no back reference in linear time: \\${c}`);
  return [`\\${c}`, i + 1];
}

/** The RE2 source of a pattern that already compiles as a JavaScript Unicode-mode pattern. */
function re2Source(source) {
  let out = '';
  let i = 0;
  while (i < source.length) {
    const c = source[i];
    if (c === '\\') {
      const [text, next] = escape(source, i + 1, false);
      out += text;
      i = next;
    } else if (c === '.') {
      out += ANY_BUT_LINE_END;
      i += 1;
    } else if (c === '[') {
      const negated = source[i + 1] === '^';
      i += negated ? 2 : 1;
      let body = '';
      while (source[i] !== ']') {
        if (source[i] === '\\') {
          const [text, next] = escape(source, i + 1, true);
          body += text;
          i = next;
        } else {
          body += source[i];
          i += 1;
        }
      }
      i += 1;
      // JavaScript's [] matches nothing and [^] anything; RE2 reads a "]" right after "[" as a character.
      if (!body) out += negated ? String.raw`[\x{0}-\x{10ffff}]` : String.raw`[^\x{0}-\x{10ffff}]`;
      else out += `[${negated ? '^' : ''}${body}]`;
    } else {
      out += c;
      i += 1;
    }
  }
  return out;
}

/**
 * {pattern, unsupported}: the compiled hide-rule pattern, or pattern null when the source is not a
 * valid Unicode-mode pattern, or (unsupported true) uses what RE2 cannot match in linear time:
 * back references, lookahead.
 */
export function compileLinear(source) {
  try {
    new RegExp(source, 'u');
  } catch {
    return { pattern: null, unsupported: false };
  }
  try {
    return { pattern: RE2JS.compile(re2Source(source), RE2JS.LOOKBEHINDS), unsupported: false };
  } catch {
    return { pattern: null, unsupported: true };
  }
}

/** The text with every match of the pattern removed. */
export function removeMatches(pattern, text) {
  return pattern.matcher(text).replaceAll('');
}

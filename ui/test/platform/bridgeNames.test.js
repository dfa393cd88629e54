import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { COMMANDS, EVENTS } from '../../src/platform/bridgeNames.js';

const NATIVE_NAMES = readFileSync(new URL('../../../src/shared/bridge_names.h', import.meta.url), 'utf8');

// The constants of one namespace of the native header, keyed as the pages key them (kShowChat: SHOW_CHAT).
function nativeNames(namespace) {
  const block = NATIVE_NAMES.match(new RegExp(`namespace ${namespace} \\{([\\s\\S]*?)\\}  // namespace ${namespace}`));
  expect(block, `namespace ${namespace} in bridge_names.h`).not.toBeNull();
  const names = {};
  for (const [, key, value] of block[1].matchAll(/inline constexpr std::string_view k(\w+) = "([^"]*)";/g)) {
    names[key.replace(/(?<=[a-z0-9])(?=[A-Z])/g, '_').toUpperCase()] = value;
  }
  return names;
}

describe('bridge names', () => {
  it.each([
    ['command_names', COMMANDS, /^[a-z]+(_[a-z]+)+$/],
    ['event_names', EVENTS, /^[a-z]+(-[a-z]+)+$/],
  ])('%s: the pages and the native side know the same names, each once and in its case', (namespace, pageNames, form) => {
    expect(pageNames).toEqual(nativeNames(namespace));
    const values = Object.values(pageNames);
    expect(new Set(values).size).toBe(values.length);
    for (const value of values) expect(value).toMatch(form);
  });
});

import { afterAll, beforeAll, beforeEach } from 'vitest';
import { createAgentServer } from '../../../tools/agent-server/server.js';
import { MISSKEY_ORIGIN } from '../../src/misskey/origin.js';

export const TEST_TOKEN = 'test-token-0123456789';

export async function startAgentServer(options = {}) {
  const server = createAgentServer({ token: TEST_TOKEN, ...options });
  await server.listen(0);
  return server;
}

/** One local agent server for a test file, reset before every test; its `server` member is set once started. */
export function sharedAgentServer(options) {
  const shared = { server: null };
  beforeAll(async () => {
    shared.server = await startAgentServer(options);
  });
  afterAll(() => shared.server?.close());
  beforeEach(() => shared.server.reset());
  return shared;
}

/**
 * A fetch that sends requests meant for MISSKEY_ORIGIN to the test server and
 * records each call, so tests can tell when headers arrived or a request failed.
 */
export function redirectingFetch(server) {
  const calls = [];
  const fetchImpl = (url, init) => {
    const call = { url, settled: false, ok: false };
    call.promise = fetch(String(url).replace(MISSKEY_ORIGIN, server.url), init).then(
      (response) => {
        Object.assign(call, { settled: true, ok: true });
        return response;
      },
      (error) => {
        call.settled = true;
        throw error;
      },
    );
    calls.push(call);
    return call.promise;
  };
  return { fetchImpl, calls };
}

/** Turns the real event loop until cond() holds (fake timers leave setImmediate alone). */
export async function until(cond, what = 'condition') {
  const started = performance.now();
  while (!cond()) {
    if (performance.now() - started > 10000) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

export const FAKE_TIMERS = { toFake: ['setTimeout', 'clearTimeout', 'Date'] };

import { test, expect } from 'vitest';
import { fetchOk } from '../../../src/pet/model/modelFiles.js';

const ok = { ok: true, status: 200 };
const offline = new TypeError('network');
const words = (answer, requestError) => (requestError ? `failed: ${requestError.message}` : `failed: HTTP ${answer?.status ?? 'none'}`);

test.each([
  ['an ok answer comes back as it is', async () => ok, words, ok],
  ['an answer that is not ok throws its words', async () => ({ ok: false, status: 404 }), words, new Error('failed: HTTP 404')],
  ['no answer at all throws its words', async () => undefined, words, new Error('failed: HTTP none')],
  ['a request that fails throws its words', async () => Promise.reject(offline), words, new Error('failed: network')],
  ['an error the words give is thrown as it is', async () => Promise.reject(offline), (_, requestError) => requestError, offline],
])('%s', async (_, fetchFn, describe, outcome) => {
  const fetched = fetchOk(fetchFn, '/file', describe);
  if (outcome instanceof Error) {
    const error = await fetched.catch((e) => e);
    expect(error).toEqual(outcome);
    expect(error === offline).toBe(outcome === offline);
  } else {
    expect(await fetched).toBe(outcome);
  }
});

// Each document marks what it posts, so that a test tells a page loaded again from the one before.
const documentId = crypto.randomUUID();

export function post(value) {
  window.__NUVEL_BRIDGE__.post(JSON.stringify({ ...value, document: documentId }));
}

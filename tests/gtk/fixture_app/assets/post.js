export function post(value) {
  window.__NUVEL_BRIDGE__.post(JSON.stringify(value));
}

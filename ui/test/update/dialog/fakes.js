// Fakes of the page's fetch for the update check.

export function jsonResponse(body, status = 200) {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), {
    status,
    headers: { 'content-type': 'application/json' },
  });
}

export const ANSWER = { updateAvailable: true, mandatory: false, current: '0.2.0', latest: '0.3.0' };

// Each base's behaviour: a Response, an Error to reject with, or 'hang'
// (never answers until aborted, then rejects as fetch does).
export function fakeFetch(behaviours) {
  const calls = [];
  const fetchImpl = (url, init) => {
    calls.push({ url, init });
    const behaviour = Object.entries(behaviours).find(([base]) => url.startsWith(`${base}/`))?.[1];
    if (behaviour === 'hang') {
      return new Promise((_, reject) => {
        init.signal.addEventListener('abort', () => reject(init.signal.reason));
      });
    }
    if (behaviour instanceof Error) return Promise.reject(behaviour);
    if (typeof behaviour === 'function') return Promise.resolve(behaviour());
    return Promise.reject(new TypeError('fetch failed'));
  };
  return { fetchImpl, calls };
}

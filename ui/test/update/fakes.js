// Fakes of the page's fetch and timers for the update check.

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

// Timers that run only when the test fires them.
export function fakeTimers() {
  const active = new Map();
  let nextId = 1;
  return {
    active,
    setTimeout: (fn, ms) => {
      const id = nextId++;
      active.set(id, { fn, ms });
      return id;
    },
    clearTimeout: (id) => {
      active.delete(id);
    },
    fireAll() {
      for (const [id, { fn }] of [...active]) {
        active.delete(id);
        fn();
      }
    },
  };
}

export function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => map.set(key, String(value)),
  };
}

// Lets every pending promise reaction run.
export async function settle() {
  for (let i = 0; i < 10; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

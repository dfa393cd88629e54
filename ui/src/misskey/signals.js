function timeoutReason() {
  return new DOMException('请求超时', 'TimeoutError');
}

function cancelledError() {
  const error = new Error('已取消');
  error.name = 'AbortError';
  return error;
}

/**
 * One signal that aborts when any given signal does, or when timeoutMs passes.
 * `clearTimer` ends only the time limit (the given signals stay attached);
 * `dispose` detaches everything.
 */
export function combineSignals(signals, timeoutMs) {
  const controller = new AbortController();
  let cleanups = [];
  let timer = null;
  const runCleanups = () => {
    const list = cleanups;
    cleanups = [];
    for (const step of list) step();
  };
  const abort = (reason) => {
    if (controller.signal.aborted) return;
    controller.abort(reason);
    runCleanups();
  };
  for (const signal of (signals ?? []).filter(Boolean)) {
    if (signal.aborted) {
      abort(signal.reason);
      return { signal: controller.signal, dispose: runCleanups, clearTimer() {} };
    }
    const onAbort = () => abort(signal.reason);
    signal.addEventListener('abort', onAbort, { once: true });
    cleanups.push(() => signal.removeEventListener('abort', onAbort));
  }
  if (timeoutMs != null) {
    timer = setTimeout(() => abort(timeoutReason()), timeoutMs);
    cleanups.push(() => clearTimeout(timer));
  }
  return {
    signal: controller.signal,
    dispose: runCleanups,
    clearTimer() {
      clearTimeout(timer);
    },
  };
}

export function sleep(ms, signal) {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(cancelledError());
      return;
    }
    const onAbort = () => {
      clearTimeout(timer);
      reject(cancelledError());
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

export function throwIfAborted(signal) {
  if (signal?.aborted) throw cancelledError();
}

export function isTimeout(value) {
  return value?.name === 'TimeoutError';
}

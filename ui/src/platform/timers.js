// The page's timers as plain functions: the window's own throw when called on another object.
export const pageSetTimeout = (fn, ms) => globalThis.setTimeout(fn, ms);
export const pageClearTimeout = (id) => globalThis.clearTimeout(id);

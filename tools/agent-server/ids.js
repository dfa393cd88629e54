// Fixed-width, time-ordered ids: 9 base-36 digits of milliseconds, then a
// 7-digit counter. Plain text order equals creation order.
export function createIdSource(now = () => Date.now()) {
  let lastTime = 0;
  let counter = 0;
  return function nextId() {
    const time = Math.max(now(), lastTime);
    counter = time === lastTime ? counter + 1 : 0;
    lastTime = time;
    return time.toString(36).padStart(9, '0').slice(-9) + counter.toString(36).padStart(7, '0');
  };
}

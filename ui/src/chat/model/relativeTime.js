const MINUTE_MS = 60000;
const HOUR_MS = 3600000;
const DAY_MS = 86400000;
const WEEK_MS = 604800000;

// How long ago a server time was, for the session list; a time in the future reads "just now".
export function relativeTime(time, now = Date.now()) {
  if (time == null || time === '') return '';
  const at = Date.parse(String(time));
  if (Number.isNaN(at)) return '';
  const d = now - at;
  if (d < MINUTE_MS) return '刚刚';
  if (d < HOUR_MS) return `${Math.floor(d / MINUTE_MS)} 分钟前`;
  if (d < DAY_MS) return `${Math.floor(d / HOUR_MS)} 小时前`;
  if (d < WEEK_MS) return `${Math.floor(d / DAY_MS)} 天前`;
  const date = new Date(at);
  return `${date.getMonth() + 1}月${date.getDate()}日`;
}

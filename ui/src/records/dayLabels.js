// Day and time labels of the records, in the page's time zone unless one is given.

const DAY_MS = 86400000;
const formatters = new Map();

function formatterFor(timeZone) {
  const key = timeZone ?? '';
  let formatter = formatters.get(key);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-US', {
      timeZone,
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      hourCycle: 'h23',
    });
    formatters.set(key, formatter);
  }
  return formatter;
}

/** The calendar fields of an instant in the zone, or null for an empty or invalid date. */
function calendarOf(timestamp, timeZone) {
  if (timestamp == null || timestamp === '') return null;
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return null;
  const fields = {};
  for (const part of formatterFor(timeZone).formatToParts(date)) {
    if (part.type !== 'literal') fields[part.type] = Number(part.value);
  }
  return fields;
}

const dayNumber = ({ year, month, day }) => Date.UTC(year, month - 1, day) / DAY_MS;
const twoDigits = (n) => String(n).padStart(2, '0');

/** {key, label} of the message's calendar day, or null without a usable date. */
export function dayLabelOf(timestamp, now = Date.now(), timeZone = undefined) {
  const date = calendarOf(timestamp, timeZone);
  if (!date) return null;
  const today = calendarOf(now, timeZone);
  const key = `${date.year}-${date.month}-${date.day}`;
  const days = Math.round(dayNumber(today) - dayNumber(date));
  if (days <= 0) return { key, label: '今天' };
  if (days === 1) return { key, label: '昨天' };
  const monthDay = `${date.month}月${date.day}日`;
  return { key, label: date.year === today.year ? monthDay : `${date.year}年${monthDay}` };
}

/** "HH:MM" in 24-hour form, or the empty text without a usable date. */
export function timeLabelOf(timestamp, timeZone = undefined) {
  const date = calendarOf(timestamp, timeZone);
  return date ? `${twoDigits(date.hour)}:${twoDigits(date.minute)}` : '';
}

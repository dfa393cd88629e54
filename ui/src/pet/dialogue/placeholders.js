// Fills the date and time placeholders of a line from a local date.
import { timePeriodLabel } from './timeScenes.js';

const two = (n) => String(n).padStart(2, '0');
const LEFTOVER_TOKEN = /\{[A-Za-z_]+\}/g;

export function expandPlaceholders(text, date) {
  if (typeof text !== 'string' || text === '') return text;
  const year = date.getFullYear();
  const values = [
    ['{player_year}', String(year).padStart(4, '0')],
    ['{nuvel_year}', String(year + 1000)],
    ['{current_month}', two(date.getMonth() + 1)],
    ['{current_day}', two(date.getDate())],
    ['{current_time}', `${two(date.getHours())}:${two(date.getMinutes())}`],
    ['{time_period}', timePeriodLabel(date)],
  ];
  let out = text;
  for (const [token, value] of values) out = out.split(token).join(value);
  // Unknown word tokens are dropped so that no brace code reaches the bubble.
  return out.replace(LEFTOVER_TOKEN, '');
}

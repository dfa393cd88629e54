// Keeps lines said recently out of a draw, without ever leaving a scene silent.

const DAY_MS = 86400000;

function passes(entry, now) {
  const days = entry.minRepeatDays;
  if (!Number.isFinite(days) || days <= 0) return true;
  const last = entry.lastSelectedDate;
  if (!Number.isFinite(last)) return true;
  return now - last >= days * DAY_MS;
}

// The entries out of cooldown at now (wall-clock ms), in list order; when every entry is cooling
// down, all of them from the least recently said.
export function applyCooldown(list, now) {
  const passing = list.filter((entry) => passes(entry, now));
  if (passing.length > 0) return passing;
  const lastSaid = (entry) => (Number.isFinite(entry.lastSelectedDate) ? entry.lastSelectedDate : 0);
  return [...list].sort((a, b) => lastSaid(a) - lastSaid(b));
}

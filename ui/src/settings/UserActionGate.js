// Whether a message of the hosted page may act outside the drawer (start the browser, show a
// window): only right after the user acted in its frame, and never more than a few in a row, since
// the browser's activation lasts seconds and a page can send many messages in that time. The
// spacing holds per kind of action: a link and then the records, pressed quickly, are both meant.

const ACTION_SPACING_MS = 1000;
const ACTIONS_PER_MINUTE = 5;
const MINUTE_MS = 60000;

/**
 * Why the action `name` asked for at `now` may not run, or null when it may. `acted`: the user
 * acted in the frame within the browser's activation time; `recent`: the actions run in the minute
 * before, `{ name, at }`, oldest first.
 */
export function actionRefusal({ name, acted, now, recent }) {
  if (!acted) return 'no user action in its frame';
  const lastOfKind = recent.findLast((action) => action.name === name);
  if (lastOfKind && now - lastOfKind.at < ACTION_SPACING_MS) return 'less than a second after the one before';
  if (recent.length >= ACTIONS_PER_MINUTE) return `more than ${ACTIONS_PER_MINUTE} in a minute`;
  return null;
}

/** Counts the actions it lets through; a run of refused ones is logged once, at its first. */
export class UserActionGate {
  constructor({ now, log }) {
    this.now = now;
    this.log = log;
    this.recent = [];
    this.refusing = false;
  }

  /** True when the action `name` may run now; it then counts as run. */
  admit(name, acted) {
    const now = this.now();
    // A clock set back forgets what it cannot place.
    this.recent = this.recent.filter(({ at }) => at <= now && now - at < MINUTE_MS);
    const refusal = actionRefusal({ name, acted, now, recent: this.recent });
    if (refusal) {
      if (!this.refusing) this.log.warn(`[settings] hosted page's ${name} dropped: ${refusal} (more drops unlogged until one runs)`);
      this.refusing = true;
      return false;
    }
    this.refusing = false;
    this.recent.push({ name, at: now });
    return true;
  }
}

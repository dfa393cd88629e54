// How soon the frame loop steps again. Idle, the character changes slowly (her breath sways her
// head, her hair follows it, her eyes rest on their target) and a frame is drawn only once she
// changed by the least drawn change (a quarter pixel of a vertex, half a step of an opacity) from
// the frame on the screen: stepping at the cap then mostly computes frames that are never drawn,
// and draws frames that changed a little more than that least change. Instead the loop steps when
// she will have changed as much as a frame drawn at the cap of 30 changes at most, so no frame on
// the screen is further from her pose than one at that cap, and fewer are drawn; never sooner than
// the cap allows, never later than CALM_INTERVAL_MS, and at the cap whenever her change cannot be
// told (a first frame, another placement or order) or something sudden is due.

// A frame at the cap of 30 is drawn once she changed by the least drawn change, and may have
// changed by one step more: her breath moves her fastest vertex about a fifth of a pixel a step at
// the default size, so a frame drawn at the cap changes by up to 1.8 least changes.
export const PACE_CHANGE = 1.8;
export const CALM_INTERVAL_MS = 100;

/**
 * The milliseconds until the next step. capMs: the interval of the cap in force; change: how far
 * the last step's frame had changed from the frame on the screen, in least drawn changes
 * (Infinity: not known); sinceDrawnMs: how long before that step the frame on the screen was
 * drawn; drawn: whether that step drew it anew; suddenInMs: how soon something that changes her at
 * once is due (a blink starts; 0 while one runs).
 */
export function nextStepMs({ capMs, change, sinceDrawnMs, drawn, suddenInMs = Infinity }) {
  if (!Number.isFinite(change) || suddenInMs <= capMs) return capMs;
  const rate = sinceDrawnMs > 0 ? change / sinceDrawnMs : Infinity;
  const left = PACE_CHANGE - (drawn ? 0 : change);
  const due = rate > 0 ? left / rate : Infinity;
  return Math.max(capMs, Math.min(due, CALM_INTERVAL_MS, suddenInMs));
}

const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

// Whether the user asked for less motion; a window without the query, or one that throws, asks for none.
export function prefersReducedMotion(win) {
  try {
    return win?.matchMedia?.(REDUCED_MOTION)?.matches === true;
  } catch {
    return false;
  }
}

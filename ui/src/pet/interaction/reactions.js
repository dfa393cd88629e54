// The procedural reactions as tables of timed phases (pure data, no state).

const clamp01 = (v) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

export const NEUTRAL_PHASE = Object.freeze({
  durationMs: 0,
  eyeOpen: 1,
  headX: 0,
  headY: 0,
  headZ: 0,
  earL: 0,
  earR: 0,
  cheek: 0,
});

export const ReactionRequest = Object.freeze({
  acknowledge: (strength) => ({ type: 'acknowledge', strength }),
  eyesAndTilt: (strength) => ({ type: 'headTiltAndEyes', strength }),
  earBlink: (strength, areaId) => ({ type: 'earBlink', strength, areaId }),
  eyesWiden: (strength) => ({ type: 'eyesWiden', strength }),
  doubt: (strength) => ({ type: 'doubt', strength }),
  blush: (strength) => ({ type: 'blush', strength }),
});

const phase = (durationMs, eyeOpen, headX, headY, headZ, cheek = 0) => ({
  ...NEUTRAL_PHASE,
  durationMs,
  eyeOpen,
  headX,
  headY,
  headZ,
  cheek,
});

// Rows: [duration, eye, head X, Y, Z, cheek]; the last phase of every table returns to neutral.
const TABLES = {
  acknowledge: (s) => [
    [140, 1, 1.5 * s, -3 * s, 2 * s],
    [140, 1, 1.5 * s, -3 * s, 2 * s],
    [280, 1, 0, 0, 0],
  ],
  headTiltAndEyes: () => [
    [180, 0.85, 2.5, 0, -3],
    [320, 0.85, 2.5, 0, -3],
    [320, 1, 0, 0, 0],
  ],
  earBlink: (s, areaId) => {
    const t = areaId === 'ear_left' ? -1.5 : 1.5;
    return [
      [120, 0, 0, 0, t],
      [60, 0, 0, 0, t],
      [240, 1, 0, 0, 0],
    ];
  },
  eyesWiden: () => [
    [180, 1.3, 0, 0, 0],
    [260, 1.3, 0, 0, 0],
    [300, 1, 0, 0, 0],
  ],
  doubt: () => [
    [200, 0.4, -3, 0, 4],
    [400, 0.45, -3, 0, 4],
    [300, 1, 0, 0, 0],
  ],
  blush: (s) => [
    [300, 1, 0, 0, 0, 0.85 * s],
    [900, 1, 0, 0, 0, 0.85 * s],
    [700, 1, 0, 0, 0, 0],
  ],
};

// The phase list of a request, or null for an unknown type.
export function reactionPhases(request) {
  const table = TABLES[request?.type];
  if (!table) return null;
  return table(clamp01(request.strength), request.areaId).map((row) => phase(...row));
}

// Clicking an ear closes the eye on that side of the picture: the model's other eye.
export function reactionEyeSide(request) {
  if (request?.areaId === 'ear_left') return 'right';
  if (request?.areaId === 'ear_right') return 'left';
  return 'both';
}

export const overridesEyes = (type) => type !== 'acknowledge' && type !== 'blush';

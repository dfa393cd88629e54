// The ten moods: the face each shows, how long it lasts, and the actions it leans towards.

const mood = (expression, durationSeconds, actionBias) => Object.freeze({ expression, durationSeconds, actionBias: Object.freeze(actionBias) });

export const MOOD_TABLE = Object.freeze({
  neutral: mood(null, Infinity, {}),
  happy: mood('happy', 600, { wave: 3, sway: 2, stretch: 1.5 }),
  cheerful: mood(null, 480, { sway: 2, nod: 1.5 }),
  angry: mood('angry', 240, { angry: 3.5, shake: 2 }),
  sad: mood('sad', 480, { sway: 2.5 }),
  shy: mood('shy', 300, { nod: 2.5, wave: 1.2 }),
  sleepy: mood('sleepy', 600, { yawn: 3.5, stretch: 2 }),
  smug: mood('smug', 300, { sway: 2, nod: 1.5 }),
  curious: mood(null, 300, { doubt: 3 }),
  speechless: mood('speechless', 180, { doubt: 2 }),
});

export const isMoodName = (name) => typeof name === 'string' && Object.hasOwn(MOOD_TABLE, name);

/** The expression a mood shows; null for the neutral face (also for an unknown mood). */
export const moodExpression = (name) => (isMoodName(name) ? MOOD_TABLE[name].expression : null);

// The time-of-day scenes of the local clock and the labels that "{time_period}" shows.

// First minute of the day of each scene, in order; each scene runs until the next one starts.
const TIME_SCENES = Object.freeze([
  { scene: 'deep_night', from: 0, label: '深夜' },
  { scene: 'morning', from: 300, label: '早晨' },
  { scene: 'forenoon', from: 480, label: '上午' },
  { scene: 'lunch', from: 660, label: '午间' },
  { scene: 'afternoon', from: 840, label: '下午' },
  { scene: 'dinner', from: 1020, label: '晚餐' },
  { scene: 'evening', from: 1140, label: '傍晚' },
  { scene: 'late_night', from: 1320, label: '深夜' },
]);

function timeRowOf(date) {
  const minute = date.getHours() * 60 + date.getMinutes();
  let row = TIME_SCENES[0];
  for (const r of TIME_SCENES) if (minute >= r.from) row = r;
  return row;
}

export const timeSceneOf = (date) => timeRowOf(date).scene;

export const timePeriodLabel = (date) => timeRowOf(date).label;

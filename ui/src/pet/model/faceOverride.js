// The hit, tears and speechless faces: switched on by the expression alone, with the eyes open and still.

const SPECIAL = new Map([
  ['hit', 0],
  ['sad', 1],
  ['speechless', 2],
]);

export function applyFaceOverride(model, ids, expression) {
  const special = typeof expression === 'string' && SPECIAL.has(expression) ? SPECIAL.get(expression) : -1;
  for (let k = 0; k < 3; k++) model.setParameterValueById(ids[k], special === k ? 1 : 0);
  if (special < 0) return;
  model.setParameterValueById(ids[3], 1);
  model.setParameterValueById(ids[4], 1);
  model.setParameterValueById(ids[5], 0);
  model.setParameterValueById(ids[6], 0);
  for (let k = 7; k < ids.length; k++) model.setParameterValueById(ids[k], 0);
}

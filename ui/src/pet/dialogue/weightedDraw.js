// Weighted draws over dialogue entries; random is a source uniform in [0, 1).

const MIN_WEIGHT = 0.01;

const givenWeight = (entry) => (Number.isFinite(entry.weight) ? entry.weight : undefined);
const anyPositiveWeight = (list) => list.some((entry) => givenWeight(entry) > 0);

// Index of the first running sum that reaches random x total; the last one if rounding leaves none.
function drawIndex(weights, random) {
  const total = weights.reduce((sum, w) => sum + w, 0);
  const target = random() * total;
  let sum = 0;
  for (let i = 0; i < weights.length; i++) {
    sum += weights[i];
    if (sum >= target) return i;
  }
  return weights.length - 1;
}

// One entry of a non-empty list; uniform when no entry carries a positive weight.
export function weightedPick(list, random) {
  if (!anyPositiveWeight(list)) return list[Math.floor(random() * list.length)];
  const weights = list.map((entry) => Math.max(MIN_WEIGHT, givenWeight(entry) ?? 1));
  return list[drawIndex(weights, random)];
}

// A full cycle of the list in draw order: shuffled, or drawn by weight without replacement when
// weights or a boost are in play.
export function buildBag(list, boost, random) {
  if (!anyPositiveWeight(list) && !(boost > 0)) {
    const bag = [...list];
    for (let i = bag.length - 1; i > 0; i--) {
      const j = Math.floor(random() * (i + 1));
      [bag[i], bag[j]] = [bag[j], bag[i]];
    }
    return bag;
  }
  const pool = list.map((entry) => ({ entry, weight: Math.max(MIN_WEIGHT, (givenWeight(entry) ?? 1) * (1 + boost)) }));
  const bag = [];
  while (pool.length > 0) {
    const index = drawIndex(
      pool.map((p) => p.weight),
      random,
    );
    bag.push(pool.splice(index, 1)[0].entry);
  }
  return bag;
}

// Version texts as the update-check service and the builds write them:
// "v1.2", "1.10.0", "1.2-beta". Only the leading number of each dotted part
// counts, so suffixes never make a version newer.

function versionParts(text) {
  const bare = String(text).trim().replace(/^[vV]/, '');
  return bare.split('.').map((part) => {
    const value = Number.parseInt(part, 10);
    return Number.isNaN(value) ? 0 : value;
  });
}

/** Positive when a is newer than b, negative when older, 0 when equal. */
export function compareVersions(a, b) {
  const left = versionParts(a);
  const right = versionParts(b);
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i += 1) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x - y;
  }
  return 0;
}

export function isNewerVersion(a, b) {
  return compareVersions(a, b) > 0;
}

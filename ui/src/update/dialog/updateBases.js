// Base addresses of the update-check service, a build setting
// (VITE_UPDATE_CHECK_BASES, comma-separated), tried in order.

/** The maker's update server, as for the native update facility's endpoint. */
export const DEFAULT_UPDATE_CHECK_BASES = Object.freeze(['https://updates.orrindale.net/nuvel-pet']);

export function parseUpdateBases(setting) {
  const bases = String(setting ?? '')
    .split(',')
    .map((entry) => entry.trim().replace(/\/+$/, ''))
    .filter((entry) => entry.startsWith('http://') || entry.startsWith('https://'));
  return bases.length > 0 ? bases : [...DEFAULT_UPDATE_CHECK_BASES];
}

export const updateCheckBases = Object.freeze(parseUpdateBases(import.meta.env?.VITE_UPDATE_CHECK_BASES));

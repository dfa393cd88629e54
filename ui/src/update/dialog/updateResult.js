// The update-check service's answer, validated into the record that the
// settings page, the native update window state and the update dialog read.

export class UpdateCheckError extends Error {
  constructor(message) {
    super(message);
    this.name = 'UpdateCheckError';
  }
}

// Optional members in the order the record lists them, with the type each must have.
const OPTIONAL_MEMBERS = [
  ['publishedAt', 'string'],
  ['notes', 'string'],
  ['downloadUrl', 'string'],
  ['size', 'number'],
  ['releasePage', 'string'],
];

/** Anything the service added beyond the known members is dropped; optional members of the wrong type are left out. */
export function parseUpdateResult(raw) {
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) throw new UpdateCheckError('响应不是对象');
  if (typeof raw.current !== 'string' || typeof raw.latest !== 'string') {
    throw new UpdateCheckError('响应缺少 current/latest');
  }
  const result = {
    updateAvailable: raw.updateAvailable === true,
    mandatory: raw.mandatory === true,
    current: raw.current,
    latest: raw.latest,
  };
  for (const [key, type] of OPTIONAL_MEMBERS) {
    if (typeof raw[key] === type) result[key] = raw[key];
  }
  return result;
}

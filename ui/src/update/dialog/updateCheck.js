// The update check client: asks the update-check service over its base
// addresses, one after another, and decides whether an offered update is put
// in front of the user.

import { version as packageVersion } from '../../../package.json';
import { invoke as pageInvoke } from '../../platform/pageBridge.js';
import { UPDATE_TARGET } from '../../platform/platform.js';
import { pageClearTimeout, pageSetTimeout } from '../../platform/timers.js';
import { COMMANDS } from '../../platform/bridgeNames.js';
import { updateCheckBases } from './updateBases.js';
import { isUpdateDismissed, readSkippedVersion } from './updateChoices.js';
import { UpdateCheckError, parseUpdateResult } from './updateResult.js';
import { isNewerVersion } from './versions.js';

export { compareVersions, isNewerVersion } from './versions.js';
export { UpdateCheckError, parseUpdateResult } from './updateResult.js';
export { markUpdateDismissed, readSkippedVersion, writeSkippedVersion } from './updateChoices.js';
export { updateCheckBases } from './updateBases.js';

/** What the desktop pages report to the service. */
export const UPDATE_PLATFORM = UPDATE_TARGET;
/** The native build's version (VITE_APP_VERSION, set by the build); package.json's outside it. */
export const APP_VERSION = import.meta.env?.VITE_APP_VERSION || packageVersion;

const UPDATE_CHECK_TIMEOUT_MS = 6000;
/** How long after the pet's model has loaded the pet page runs its start-up check. */
export const STARTUP_CHECK_DELAY_MS = 3000;

function checkUrl(base, platform, version) {
  return `${base}/api/check?platform=${encodeURIComponent(platform)}&version=${encodeURIComponent(version)}`;
}

function errorText(error) {
  if (error && typeof error.message === 'string') return `${error.name ?? 'Error'}: ${error.message}`;
  return String(error);
}

// The time limit covers the request up to the response head, not the body.
async function checkUpdateBase(base, platform, version, { fetchImpl, timeoutMs, setTimeout, clearTimeout }) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  let response;
  try {
    response = await fetchImpl(checkUrl(base, platform, version), { method: 'GET', signal: controller.signal });
  } finally {
    clearTimeout(timer);
  }
  if (!(response.status >= 200 && response.status <= 299)) throw new UpdateCheckError(`HTTP ${response.status}`);
  return parseUpdateResult(await response.json());
}

/** Answers the first base's valid answer; fails with the last failure once every base has failed. */
export async function checkForUpdate(
  platform,
  version,
  {
    fetchImpl = globalThis.fetch,
    timeoutMs = UPDATE_CHECK_TIMEOUT_MS,
    bases = updateCheckBases,
    setTimeout = pageSetTimeout,
    clearTimeout = pageClearTimeout,
  } = {},
) {
  let lastError = new UpdateCheckError('no update-check address');
  for (const base of bases) {
    try {
      return await checkUpdateBase(base, platform, version, { fetchImpl, timeoutMs, setTimeout, clearTimeout });
    } catch (error) {
      lastError = error;
    }
  }
  throw new UpdateCheckError(`更新检查失败：${errorText(lastError)}`);
}

/** Whether this page should offer the update (the settings page's own check does not ask this). */
export function shouldShowUpdate(result, { storage } = {}) {
  if (!result.updateAvailable || !isNewerVersion(result.latest, result.current)) return false;
  if (result.mandatory) return true;
  return !isUpdateDismissed() && readSkippedVersion(storage) !== result.latest;
}

/**
 * The pet page's one check after start-up. A failed check stays silent; an
 * update to offer goes to the native update window through show_update.
 * Never rejects; answers whether the update was handed on.
 */
export async function runStartupUpdateCheck({ invoke = pageInvoke, storage, console: log = globalThis.console, ...checkOptions } = {}) {
  let result;
  try {
    result = await checkForUpdate(UPDATE_PLATFORM, APP_VERSION, checkOptions);
    if (!shouldShowUpdate(result, { storage })) return false;
  } catch {
    return false;
  }
  try {
    await invoke(COMMANDS.SHOW_UPDATE, { payload: result });
    return true;
  } catch (error) {
    log.error('[update] show_update failed', error);
    return false;
  }
}

// The pet page's start: wait for the model core, build the stage, load the character.
import { STARTUP_CHECK_DELAY_MS, runStartupUpdateCheck } from '../update/dialog/updateCheck.js';
import { pageSetTimeout } from '../platform/timers.js';
import { PetStage } from './stage/PetStage.js';
import { STARTUP_ERROR_ID, showStartupNotice } from './stage/notices.js';

const MODEL_URL = '/live2d/nuvel/16.model3.json';
export const CORE_POLL_MS = 50;
const STARTUP_FAILED_MESSAGE = '桌宠启动失败，请重新加载重试。';
const WEBGL2_FAILED = 'WebGL2 初始化失败';

// The core script initialises itself after it has loaded; until then its calls throw.
function cubismCoreReady(core) {
  try {
    core.Version.csmGetLatestMocVersion();
    core.Version.csmGetMocVersion(new ArrayBuffer(64));
    return true;
  } catch {
    return false;
  }
}

export function waitForCubismCore({ scope = globalThis, setTimeout = pageSetTimeout } = {}) {
  return new Promise((resolve) => {
    const check = () => {
      if (cubismCoreReady(scope.Live2DCubismCore)) resolve(scope.Live2DCubismCore);
      else setTimeout(check, CORE_POLL_MS);
    };
    check();
  });
}

export async function startPetPage({
  window: win = globalThis,
  document: doc = globalThis.document,
  console: log = globalThis.console,
  setTimeout = pageSetTimeout,
  createStage = () => new PetStage(),
  updateCheck = () => runStartupUpdateCheck(),
} = {}) {
  const core = await waitForCubismCore({ scope: win, setTimeout });
  log.log('[pet] cubism core ready, version =', core.Version.csmGetVersion());
  try {
    const stage = createStage();
    if (!stage.initialize()) throw new Error(WEBGL2_FAILED);
    win.__pet = stage;
    await stage.loadModel(MODEL_URL);
    setTimeout(updateCheck, STARTUP_CHECK_DELAY_MS);
  } catch (error) {
    log.error('[pet] startup failed', error);
    doc.body.classList.add('pet-ready');
    showStartupNotice(STARTUP_ERROR_ID, STARTUP_FAILED_MESSAGE, error, async () => win.location.reload(), { document: doc, console: log });
  }
}

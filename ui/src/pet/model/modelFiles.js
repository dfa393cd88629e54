// The character's files as the loader reads them, each asked for once and all at once.
import { ACTION_NAMES } from './constants.js';
import { decodeTexture } from './texture.js';

const failure = (reason) => (reason instanceof Error ? reason : new Error(reason));

/**
 * The answer to `url`, or what describe(answer, requestError) gives when the request fails (answer
 * null) or the answer is not ok: a message, or an error to throw as it is.
 */
export async function fetchOk(fetchFn, url, describe) {
  let response;
  try {
    response = await fetchFn(url);
  } catch (error) {
    throw failure(describe(null, error));
  }
  if (!response?.ok) throw failure(describe(response ?? null, null));
  return response;
}

// Already handled, so that one failing before its step awaits it is not reported as unhandled.
function quiet(promise) {
  promise.catch(() => {});
  return promise;
}

/**
 * The requests of every file `setting` names under `homeDir`, each awaited at the step that uses
 * it. textureFile(file) names the texture file to load in place of a listed one; a texture is
 * decoded with `decode` (createImageBitmap) only when `decodeTextures`, else it comes as null.
 */
export function requestModelFiles(fetchFn, setting, homeDir, { decodeTextures, textureFile, decode }) {
  const buffer = (file) => quiet(fetchOk(fetchFn, homeDir + file, () => `failed to load ${homeDir}${file}`).then((response) => response.arrayBuffer()));
  const texture = async (file) => {
    const response = await fetchOk(fetchFn, homeDir + file, () => `failed to load texture ${file}`);
    return decodeTextures ? decodeTexture(response, file, decode) : null;
  };
  const mocFile = setting.getModelFileName();
  const physicsFile = setting.getPhysicsFileName();
  const textures = [];
  for (let i = 0; i < setting.getTextureCount(); i++) textures.push(quiet(texture(textureFile(setting.getTextureFileName(i)))));
  const motions = [];
  for (const group of ACTION_NAMES) {
    for (let i = 0; i < setting.getMotionCount(group); i++) motions.push([group, i, buffer(setting.getMotionFileName(group, i))]);
  }
  const expressions = [];
  for (let i = 0; i < setting.getExpressionCount(); i++) {
    const name = setting.getExpressionName(i);
    const file = setting.getExpressionFileName(i);
    if (name && file) expressions.push([name, buffer(file)]);
  }
  return {
    moc: mocFile ? buffer(mocFile) : null,
    physics: physicsFile ? buffer(physicsFile) : null,
    textures,
    motions,
    actions: buffer('actions.json'),
    expressions,
  };
}

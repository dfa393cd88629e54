// The character's texture from its file to the GL: a PNG decoded to a premultiplied bitmap whose
// levels the GL builds, or a mipmap file (textureMips.js) whose levels go up as they are.
import { readMips } from './textureMips.js';

const MIPS_SUFFIX = '.mips';

/**
 * What the GL takes of the fetched `response` for `file`: {mips} for a mipmap file, else {bitmap}
 * from `decode` (createImageBitmap). A mipmap file that cannot be read fails like a failed fetch.
 */
export async function decodeTexture(response, file, decode) {
  if (!file.endsWith(MIPS_SUFFIX)) return { bitmap: await decode(await response.blob(), { premultiplyAlpha: 'premultiply' }) };
  try {
    return { mips: readMips(await response.arrayBuffer()) };
  } catch {
    throw new Error(`failed to load texture ${file}`);
  }
}

// A new texture of `decoded`, sampled through its mipmaps; a bitmap is closed whether or not the
// upload worked. The binding of TEXTURE_2D is left as it was.
export function uploadTexture(gl, { bitmap, mips }) {
  const previous = gl.getParameter(gl.TEXTURE_BINDING_2D);
  const tex = gl.createTexture();
  try {
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    if (mips) {
      gl.texStorage2D(gl.TEXTURE_2D, mips.levels.length, gl.RGBA8, mips.width, mips.height);
      mips.levels.forEach((level, i) => gl.texSubImage2D(gl.TEXTURE_2D, i, 0, 0, level.width, level.height, gl.RGBA, gl.UNSIGNED_BYTE, level.pixels));
    } else {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    }
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    if (!mips) gl.generateMipmap(gl.TEXTURE_2D);
  } finally {
    bitmap?.close();
    gl.bindTexture(gl.TEXTURE_2D, previous);
  }
  return tex;
}

// The software rasteriser compiles its code for each kind of draw the first time it meets one,
// on the page's main thread: her first frame met them all, once her texture had come. One draw of
// her with stand-in textures of the same kind, into a small target of her frame's kind, meets them
// as soon as her shaders are linked, while her texture is still on its way.
import { CubismMatrix44 } from '../../cubism/math.js';
import { uploadTexture } from './texture.js';
import { dropTextureTarget, makeTextureTarget } from './textureTarget.js';

const SIDE = 16;
// A texture with every level, as hers has, so that it is sampled the same way.
const STAND_IN = Object.freeze({
  width: 4,
  height: 4,
  levels: [4, 2, 1].map((side) => ({ width: side, height: side, pixels: new Uint8Array(side * side * 4) })),
});

/**
 * Draws the model once into a throwaway target through `renderer` (linked), with a stand-in for
 * each of its `textureCount` textures; the textures bound before stay bound, and the GL state and
 * bindings are left as they were.
 */
export function rehearseDrawing(gl, renderer, textureCount) {
  const bound = new Map(renderer.getBindedTextures());
  const standIn = uploadTexture(gl, { mips: STAND_IN });
  const previousTexture = gl.getParameter(gl.TEXTURE_BINDING_2D);
  const previousFrameBuffer = gl.getParameter(gl.FRAMEBUFFER_BINDING);
  const target = makeTextureTarget(gl, SIDE, SIDE);
  gl.bindTexture(gl.TEXTURE_2D, previousTexture);
  gl.bindFramebuffer(gl.FRAMEBUFFER, previousFrameBuffer);
  if (!target) {
    gl.deleteTexture(standIn);
    return;
  }
  try {
    for (let i = 0; i < textureCount; i++) renderer.bindTexture(i, standIn);
    renderer.setMvpMatrix(new CubismMatrix44());
    renderer.setRenderState(target.fbo, [0, 0, SIDE, SIDE]);
    renderer.drawModel();
  } finally {
    for (let i = 0; i < textureCount; i++) {
      if (bound.has(i)) renderer.bindTexture(i, bound.get(i));
      else renderer.getBindedTextures().delete(i);
    }
    dropTextureTarget(gl, target);
    gl.deleteTexture(standIn);
  }
}

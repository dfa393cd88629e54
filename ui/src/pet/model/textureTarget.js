// A texture of width x height that a frame buffer draws into, without multisampling.

// {texture, fbo, width, height}, or null when the GL cannot draw into such a texture.
export function makeTextureTarget(gl, width, height) {
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
  gl.bindTexture(gl.TEXTURE_2D, null);
  const fbo = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, fbo);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
  const complete = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  const made = { texture, fbo, width, height };
  if (complete) return made;
  dropTextureTarget(gl, made);
  return null;
}

export function dropTextureTarget(gl, target) {
  gl.deleteFramebuffer(target.fbo);
  gl.deleteTexture(target.texture);
}

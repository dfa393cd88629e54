#version 300 es
// Premultiplied texel kept only where the mask texture covers the pixel.
precision mediump float;
in vec2 v_texCoord;
uniform sampler2D s_texture0;
uniform sampler2D s_mask;
uniform vec2 u_viewportSize;
uniform float u_opacity;
out vec4 fragColor;
void main() {
  float m = texture(s_mask, gl_FragCoord.xy / u_viewportSize).a;
  fragColor = texture(s_texture0, v_texCoord) * (u_opacity * m);
}

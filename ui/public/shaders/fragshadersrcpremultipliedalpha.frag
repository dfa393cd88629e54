#version 300 es
// Premultiplied texel scaled by the drawable's opacity.
precision mediump float;
in vec2 v_texCoord;
uniform sampler2D s_texture0;
uniform float u_opacity;
out vec4 fragColor;
void main() {
  fragColor = texture(s_texture0, v_texCoord) * u_opacity;
}

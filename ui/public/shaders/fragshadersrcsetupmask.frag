#version 300 es
// Coverage of the mask drawable: its texture alpha in every channel.
precision mediump float;
in vec2 v_texCoord;
uniform sampler2D s_texture0;
out vec4 fragColor;
void main() {
  float a = texture(s_texture0, v_texCoord).a;
  fragColor = vec4(a, a, a, a);
}

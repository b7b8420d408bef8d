// Two textures: stage 0 at the first coordinate set, modulated twice by stage 1
// at the second (a detail or light map); immediate format 5 (program 64).
// no-skinning
#include "common.glsl"
#ifdef VERTEX
in vec4 in_TEXCOORD0;
in vec4 in_TEXCOORD1;
out vec2 v_uv0;
out vec2 v_uv1;
out vec4 v_colour;
void main() {
  gl_Position = Xform(vec4(in_POSITION0.xyz, 1.0), VC_WVP);
  v_uv0 = in_TEXCOORD0.xy;
  v_uv1 = in_TEXCOORD1.xy;
  v_colour = VertexColour() * vc[VC_COLOR_SCALE];
}
#endif
#ifdef PIXEL
in vec2 v_uv0;
in vec2 v_uv1;
in vec4 v_colour;
void main() {
  vec4 c = texture(s0, v_uv0) * v_colour;
  dx_Color = vec4(c.rgb * texture(s1, v_uv1).rgb * 2.0, c.a);
}
#endif

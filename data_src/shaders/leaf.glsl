// Foliage "LEF0" (program 88): unlit texture swaying with g_fTime; the sway is
// scaled by the vertex's height above the model origin. Starts simple: the
// wind texture on vertex sampler 2 that the field binds is not read yet.
#include "common.glsl"
#include "unlit_common.glsl"
#ifdef VERTEX
void main() {
  vec4 p = ModelPosition();
  float sway = sin(vc[VC_TIME].x * 2.0 + p.x * 0.01 + p.z * 0.013) * 0.02 * max(p.y, 0.0);
  p.xz += vec2(sway, sway * 0.5);
  gl_Position = Xform(p, VC_WVP);
  v_world = Xform(p, VC_WORLD).xyz;
  v_uv = in_TEXCOORD0.xy;
  v_colour = VertexColour() * vc[VC_COLOR_SCALE];
}
#endif
#ifdef PIXEL
void main() {
  vec4 c = texture(s0, v_uv) * v_colour;
  dx_Color = vec4(ApplyFog(c.rgb, v_world), c.a);
}
#endif

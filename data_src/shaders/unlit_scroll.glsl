// Unlit texture whose coordinates are scaled by g_vecUVScale[0].xy and moved by
// its zw (scrolling water, conveyor belts; programs 77 and 7).
#include "common.glsl"
#include "unlit_common.glsl"
#ifdef VERTEX
void main() {
  vec4 s = vc[VC_UV_SCALE];
  vec2 scale = vec2(s.x == 0.0 ? 1.0 : s.x, s.y == 0.0 ? 1.0 : s.y);
  UnlitVertex(in_TEXCOORD0.xy * scale + s.zw);
}
#endif
#ifdef PIXEL
void main() {
  vec4 c = texture(s0, v_uv) * v_colour;
  dx_Color = vec4(ApplyFog(c.rgb, v_world), c.a);
}
#endif

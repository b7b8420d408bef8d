// Unlit texture times vertex colour with fog (programs 73-76 and the immediate
// textured draw 34). The variant of each program picks its blending.
#include "common.glsl"
#include "unlit_common.glsl"
#ifdef VERTEX
void main() { UnlitVertex(in_TEXCOORD0.xy); }
#endif
#ifdef PIXEL
void main() {
  vec4 c = texture(s0, v_uv) * v_colour;
  dx_Color = vec4(ApplyFog(c.rgb, v_world), c.a);
}
#endif

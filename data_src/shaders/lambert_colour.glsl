// Diffuse-lit vertex colour with fog (programs 47, 53 and 83).
#include "common.glsl"
#include "lambert_common.glsl"
#ifdef VERTEX
void main() { LambertVertex(); }
#endif
#ifdef PIXEL
void main() {
  dx_Color = vec4(ApplyFog(v_colour.rgb * Diffuse(normalize(v_normal)), v_world), v_colour.a);
}
#endif

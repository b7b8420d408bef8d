// Diffuse-lit texture with fog (programs 45, 51 and 79).
#include "common.glsl"
#include "lambert_common.glsl"
#ifdef VERTEX
void main() { LambertVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec4 c = texture(s0, v_uv) * v_colour;
  dx_Color = vec4(ApplyFog(c.rgb * Diffuse(normalize(v_normal)), v_world), c.a);
}
#endif

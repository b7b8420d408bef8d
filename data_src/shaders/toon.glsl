// Toon shading with fog (program 70 "TOON", and 85 whose outline pass depends
// on the material's outline flag).
#include "common.glsl"
#include "toon_common.glsl"
#ifdef VERTEX
void main() { ToonVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec4 c = ToonBase();
  dx_Color = vec4(ApplyFog(c.rgb, v_world), c.a);
}
#endif

// Replacement 0 of the toon programs (91): the model turned to grey stone.
#include "common.glsl"
#include "toon_common.glsl"
#ifdef VERTEX
void main() { ToonVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec4 c = ToonBase();
  float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  dx_Color = vec4(ApplyFog(vec3(grey) * vec3(0.9, 0.88, 0.85), v_world), c.a);
}
#endif

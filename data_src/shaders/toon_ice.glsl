// Replacement 1 of the toon programs (94): the model frozen, blue-white with a
// bright rim.
#include "common.glsl"
#include "toon_common.glsl"
#ifdef VERTEX
void main() { ToonVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec3 n = normalize(v_normal);
  vec4 c = ToonBase();
  float rim = pow(1.0 - clamp(dot(n, EyeVector()), 0.0, 1.0), 2.0);
  vec3 ice = mix(c.rgb, vec3(0.6, 0.8, 1.0), 0.6) + rim * 0.4;
  dx_Color = vec4(ApplyFog(ice, v_world), c.a);
}
#endif

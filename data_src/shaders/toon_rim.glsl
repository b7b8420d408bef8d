// Toon shading with a rim light in g_vecFresnelColor (program 84 "RIM1"; its
// outline is program 87).
#include "common.glsl"
#include "toon_common.glsl"
#ifdef VERTEX
void main() { ToonVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec3 n = normalize(v_normal);
  vec4 c = ToonBase();
  float rim = smoothstep(0.6, 0.8, 1.0 - clamp(dot(n, EyeVector()), 0.0, 1.0));
  c.rgb += rim * pc[PC_FRESNEL].rgb;
  dx_Color = vec4(ApplyFog(c.rgb, v_world), c.a);
}
#endif

// Diffuse-lit texture with a Fresnel rim in g_vecFresnelColor (immediate
// format 4, program 46).
#include "common.glsl"
#include "lambert_common.glsl"
#ifdef VERTEX
void main() { LambertVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec3 n = normalize(v_normal);
  vec3 e = normalize(pc[PC_EYE_POS].xyz - v_world);
  float rim = pow(1.0 - clamp(abs(dot(n, e)), 0.0, 1.0), 3.0);
  vec4 c = texture(s0, v_uv) * v_colour;
  vec3 lit = c.rgb * Diffuse(n) + rim * pc[PC_FRESNEL].rgb;
  dx_Color = vec4(ApplyFog(lit, v_world), c.a);
}
#endif

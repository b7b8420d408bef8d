// Diffuse-lit texture with a highlight along g_vecHighLightDir in
// g_vecHighLightCol, sharpened by g_vecShininess.x (programs 52 and 81).
#include "common.glsl"
#include "lambert_common.glsl"
#ifdef VERTEX
void main() { LambertVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec3 n = normalize(v_normal);
  vec4 c = texture(s0, v_uv) * v_colour;
  float power = max(pc[PC_SHININESS].x, 1.0);
  float highlight = pow(max(dot(n, normalize(pc[PC_HIGHLIGHT_DIR].xyz)), 0.0), power);
  vec3 lit = c.rgb * Diffuse(n) + highlight * pc[PC_HIGHLIGHT_COL].rgb;
  dx_Color = vec4(ApplyFog(lit, v_world), c.a);
}
#endif

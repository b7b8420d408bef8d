// Toon shading with a hard-edged highlight along g_vecHighLightDir
// (programs 71 and 86).
#include "common.glsl"
#include "toon_common.glsl"
#ifdef VERTEX
void main() { ToonVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec3 n = normalize(v_normal);
  vec4 c = ToonBase();
  float h = dot(n, normalize(pc[PC_HIGHLIGHT_DIR].xyz));
  c.rgb += step(0.95, h) * pc[PC_HIGHLIGHT_COL].rgb;
  dx_Color = vec4(ApplyFog(c.rgb, v_world), c.a);
}
#endif

// Outline of rim-lit materials (program 87): the outline colour lifted by the
// rim colour g_vecFresnelColor.
#include "common.glsl"
#include "outline_common.glsl"
#ifdef VERTEX
void main() { OutlineVertex(vc[VC_OUTLINE_COL]); }
#endif
#ifdef PIXEL
void main() {
  vec3 c = v_colour.rgb + pc[PC_FRESNEL].rgb * 0.5;
  dx_Color = vec4(ApplyFog(c, v_world), v_colour.a);
}
#endif

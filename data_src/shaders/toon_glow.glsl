// Replacement 2 of the toon programs (96): the model glowing in the aim colour
// (g_vecAimColor), pulsing with g_vecParam.x as its phase.
#include "common.glsl"
#include "toon_common.glsl"
#ifdef VERTEX
void main() { ToonVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec4 c = ToonBase();
  float pulse = 0.5 + 0.5 * sin(pc[PC_PARAM].x);
  dx_Color = vec4(ApplyFog(c.rgb + pc[PC_AIM_COLOR].rgb * pulse, v_world), c.a);
}
#endif

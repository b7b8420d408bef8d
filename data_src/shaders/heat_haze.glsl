// Heat haze (program 98, setup handler 6): the frame drawn so far (the game
// target on stage 2) seen through the surface, bent by its normal times
// g_fWarp.
#include "common.glsl"
#include "lambert_common.glsl"
#ifdef VERTEX
void main() { LambertVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec2 screen = gl_FragCoord.xy / max(pc[PC_SCREEN_SIZE].xy, vec2(1.0));
  vec2 bend = normalize(v_normal).xy * pc[PC_WARP].x * 0.05;
  vec4 c = texture(s2, screen + bend) * v_colour;
  dx_Color = vec4(c.rgb, v_colour.a);
}
#endif

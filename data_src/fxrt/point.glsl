// Point sprites sizing themselves: texcoord0.x is the sprite's size, scaled
// by the point-size scale the replay puts in falloffParam.x, over clip w.
#include "fx_common.glsl"
#ifdef VERTEX
#define DX_OWN_POINT_SIZE
in vec4 in_TEXCOORD0;
out vec4 v_colour;
void main() {
  vec4 clip = ClipPosition(WorldPosition());
  gl_Position = clip;
  gl_PointSize = vc[VC_FALLOFF_PARAM].x * in_TEXCOORD0.x / clip.w;
  v_colour = in_COLOR0;
}
#endif
#ifdef PIXEL
in vec4 v_colour;
void main() {
  vec4 c = v_colour;
#ifdef TEXTURED
  c *= texture(s0, gl_PointCoord);
#endif
  dx_Color = saturate(c * pc[PC_COLOUR_SCALE]);
}
#endif

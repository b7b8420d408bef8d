// 2D blend type 11 (program 63): textured with the texture's alpha ignored,
// for pictures that cover what is below them.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() { dx_Color = vec4(texture(s0, v_uv).rgb * v_colour.rgb, v_colour.a); }
#endif

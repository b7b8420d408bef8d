// 2D blend type 7 (programs 9 and 13): the texture's shape filled with the
// vertex colour through the colour transform (its own colours are dropped).
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() { dx_Color = vec4(Transform(v_colour.rgb), texture(s0, v_uv).a * v_colour.a); }
#endif

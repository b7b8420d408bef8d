// 2D blend type 2 (programs 35 and 40): the vertex colour shaped by the
// texture's alpha (masks and single-colour glyphs).
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() { dx_Color = vec4(v_colour.rgb, v_colour.a * texture(s0, v_uv).a); }
#endif

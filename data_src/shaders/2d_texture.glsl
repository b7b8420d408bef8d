// 2D blend types 0 and 11 (programs 1, 3 and 63): the texture of stage 0 times
// the vertex colour, alpha included. Type 11 is the bitmap font's: its glyph
// pages carry the glyph coverage in alpha, so the cells around a glyph stay
// see-through. Also the textured form of UI models and of the immediate draw.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() { dx_Color = texture(s0, v_uv) * v_colour; }
#endif

// 2D blend type 0 (programs 1 and 3): the texture of stage 0 times the vertex
// colour. Also the textured form of UI models and of the immediate draw.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() { dx_Color = texture(s0, v_uv) * v_colour; }
#endif

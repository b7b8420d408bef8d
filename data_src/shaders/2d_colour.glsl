// 2D blend type 1 (programs 0 and 2): the vertex colour alone. Also the flat
// colour form of UI models and of the immediate colour draw.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() { dx_Color = v_colour; }
#endif

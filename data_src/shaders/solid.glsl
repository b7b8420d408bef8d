// The second program of every material (49): the shape filled with
// g_vecColorScale, for flashes and masks drawn over a model. Starts simple:
// the effects that draw with it come later.
#include "common.glsl"
#include "unlit_common.glsl"
#ifdef VERTEX
void main() { UnlitVertex(vec2(0.0)); }
#endif
#ifdef PIXEL
void main() { dx_Color = pc[PC_COLOR_SCALE]; }
#endif

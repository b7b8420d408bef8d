// Extra outline (program 66) and the glow replacement's outline (97): the
// outline in g_vecAimOutlineColor, for characters singled out by aiming.
#include "common.glsl"
#include "outline_common.glsl"
#ifdef VERTEX
void main() { OutlineVertex(vec4(vc[VC_AIM_OUTLINE_COL].rgb, 1.0)); }
#endif
#ifdef PIXEL
void main() { dx_Color = v_colour; }
#endif

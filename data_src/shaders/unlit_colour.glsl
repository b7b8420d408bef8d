// Unlit vertex colour with fog (programs 72 and 33, and 8 for the immediate
// colour lists).
#include "common.glsl"
#include "unlit_common.glsl"
#ifdef VERTEX
void main() { UnlitVertex(vec2(0.0)); }
#endif
#ifdef PIXEL
void main() { dx_Color = vec4(ApplyFog(v_colour.rgb, v_world), v_colour.a); }
#endif

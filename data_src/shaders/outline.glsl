// Outline in g_vecOutlineCol (program 65, and the outlines 93 and 95 of the
// stone and ice replacements).
#include "common.glsl"
#include "outline_common.glsl"
#ifdef VERTEX
void main() { OutlineVertex(vc[VC_OUTLINE_COL]); }
#endif
#ifdef PIXEL
void main() { dx_Color = vec4(ApplyFog(v_colour.rgb, v_world), v_colour.a); }
#endif

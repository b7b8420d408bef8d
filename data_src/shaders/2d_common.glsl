// The vertex stage of every 2D program: positions arrive in clip space and go
// through g_matWVP, which the 2D batches set to the identity for upright
// rectangles and to rotation x scale x offset for rotated ones; the colour is
// scaled by g_vecColorScale. Pixel stages read the blend type's constants:
// PAIR0/PAIR1 (g_vecLightCol, the colour transform) and LUMA0..2
// (g_vecLightDir, the luminance block). UI models skin their pictures to
// their layout nodes; the 2D batches have no blend data and take the plain form.
#ifdef VERTEX
in vec4 in_TEXCOORD0;
out vec2 v_uv;
out vec4 v_colour;
void main() {
  gl_Position = Xform(ModelPosition(), VC_WVP);
  v_uv = in_TEXCOORD0.xy;
  v_colour = VertexColour() * vc[VC_COLOR_SCALE];
}
#endif
#ifdef PIXEL
in vec2 v_uv;
in vec4 v_colour;
#define PAIR0 pc[PC_LIGHT_COL]
#define PAIR1 pc[PC_LIGHT_COL + 1]
#define LUMA0 pc[PC_LIGHT_DIR]
#define LUMA1 pc[PC_LIGHT_DIR + 1]
#define LUMA2 pc[PC_LIGHT_DIR + 2]
// The colour transform: PAIR0 at 0, PAIR1 at 1.
vec3 Transform(vec3 x) { return PAIR0.rgb + (PAIR1.rgb - PAIR0.rgb) * x; }
#endif

// Element programs (quads, oriented quads, trails): vertex colour, layer 1
// with its colour, layer 2 with its colour; the features of fx_surface.glsl.
#include "fx_common.glsl"
#include "fx_surface.glsl"
#ifdef VERTEX
#ifdef TEXTURED
in vec4 in_TEXCOORD0;
in vec4 in_TEXCOORD1;
#ifdef LAYER2
in vec4 in_TEXCOORD2;
in vec4 in_TEXCOORD3;
#endif
#endif
#ifdef NORMAL_MAP
in vec4 in_NORMAL0;
in vec4 in_TANGENT0;
in vec4 in_BINORMAL0;
#endif
void main() {
  vec4 world = WorldPosition();
  SurfaceVertex(ClipPosition(world));
  v_colour = in_COLOR0;
#ifdef TEXTURED
  v_uv1 = in_TEXCOORD0.xy;
  v_colour1 = in_TEXCOORD1;
#ifdef LAYER2
  v_uv2 = in_TEXCOORD2.xy;
  v_colour2 = in_TEXCOORD3;
#endif
#endif
#ifdef NORMAL_MAP
  v_half = TangentHalf(world, in_TANGENT0.xyz, in_BINORMAL0.xyz, in_NORMAL0.xyz);
#endif
}
#endif

// Mesh programs: the element's colour times the vertex colour, optionally
// shaded by the falloff (FALLOFF) and the scene light (LIGHTING); textured
// meshes transform their one UV set per layer. The pixel stage is
// fx_surface.glsl's.
#include "fx_common.glsl"
#include "fx_surface.glsl"
#ifdef VERTEX
in vec4 in_NORMAL0;
#ifdef TEXTURED
in vec4 in_TEXCOORD0;
vec2 LayerUv(vec2 uv, vec4 rotate, vec2 offset) { return vec2(dot(uv, rotate.xy), dot(uv, rotate.zw)) + offset; }
#endif
void main() {
  vec4 world = WorldPosition();
  SurfaceVertex(ClipPosition(world));
  vec3 n = normalize(Xform(vec4(in_NORMAL0.xyz, 0.0), VC_WORLD).xyz);
  vec4 base = vc[VC_DIFFUSE] * in_COLOR0;
#ifdef FALLOFF
  vec3 to_eye = normalize(vc[VC_FALLOFF_PARAM].xyz - world.xyz);
  float facing = pow(abs(dot(n, to_eye)), vc[VC_FALLOFF_PARAM].w);
  base *= mix(vc[VC_FALLOFF_COLOUR2], vc[VC_FALLOFF_COLOUR1], facing);
#endif
#ifdef LIGHTING
  float lit = saturate(dot(-vc[VC_LIGHT_DIR].xyz, n));
  base.rgb = base.rgb * (vc[VC_LIGHT_COLOUR].rgb * lit + vc[VC_AMBIENT].rgb) + vc[VC_EMISSION].rgb;
#endif
  v_colour = base;
#ifdef TEXTURED
  v_uv1 = LayerUv(in_TEXCOORD0.xy, vc[VC_TEX1_ROTATE], vc[VC_TEX_OFFSET].xy);
  v_colour1 = vc[VC_TEX1_COLOUR];
#ifdef LAYER2
  v_uv2 = LayerUv(in_TEXCOORD0.xy, vc[VC_TEX2_ROTATE], vc[VC_TEX_OFFSET].zw);
  v_colour2 = vc[VC_TEX2_COLOUR];
#endif
#endif
#ifdef NORMAL_MAP
  // Meshes carry no tangents: any basis around the normal serves.
  vec3 side = abs(n.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  vec3 t = normalize(cross(side, n));
  v_half = TangentHalf(world, t, cross(n, t), n);
#endif
}
#endif

// Diffuse lighting by the scene's main light (g_vecLightDir[0], colour
// g_vecLightCol[0]) over the ambient colour.
#ifdef VERTEX
in vec4 in_NORMAL0;
in vec4 in_TEXCOORD0;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_colour;
void LambertVertex() {
  vec4 p = ModelPosition();
  vec3 n = in_NORMAL0.xyz * 2.0 - 1.0;
#ifdef SKINNED
  n = Skin(vec4(n, 0.0)).xyz;
#endif
  gl_Position = Xform(p, VC_WVP);
  v_world = Xform(p, VC_WORLD).xyz;
  v_normal = Xform(vec4(n, 0.0), VC_LOCAL).xyz;
  v_uv = in_TEXCOORD0.xy;
  v_colour = VertexColour() * vc[VC_COLOR_SCALE];
}
#endif
#ifdef PIXEL
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_colour;
vec3 Diffuse(vec3 n) {
  vec3 l = -normalize(pc[PC_LIGHT_DIR].xyz);
  return pc[PC_AMBIENT].rgb + max(dot(n, l), 0.0) * pc[PC_LIGHT_COL].rgb;
}
#endif

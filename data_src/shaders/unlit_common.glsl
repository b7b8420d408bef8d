// Unlit 3D: position through g_matWVP, the world position for the fog, the
// vertex colour scaled by g_vecColorScale, one texture coordinate set.
#ifdef VERTEX
in vec4 in_TEXCOORD0;
out vec3 v_world;
out vec2 v_uv;
out vec4 v_colour;
void UnlitVertex(vec2 uv) {
  vec4 p = ModelPosition();
  gl_Position = Xform(p, VC_WVP);
  v_world = Xform(p, VC_WORLD).xyz;
  v_uv = uv;
  v_colour = VertexColour() * vc[VC_COLOR_SCALE];
}
#endif
#ifdef PIXEL
in vec3 v_world;
in vec2 v_uv;
in vec4 v_colour;
#endif

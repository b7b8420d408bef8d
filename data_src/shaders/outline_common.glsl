// The outline shell: each vertex pushed out along its normal by
// g_vecOutlineParam.x model units; the pass culls the other way, so only the
// shell's back faces show as a border.
#ifdef VERTEX
in vec4 in_NORMAL0;
out vec3 v_world;
out vec4 v_colour;
void OutlineVertex(vec4 colour) {
  vec3 n = in_NORMAL0.xyz * 2.0 - 1.0;
  vec4 p = vec4(in_POSITION0.xyz + n * vc[VC_OUTLINE_PARAM].x * 0.1, 1.0);
  p = Skin(p);
  gl_Position = Xform(p, VC_WVP);
  v_world = Xform(p, VC_WORLD).xyz;
  v_colour = colour * vec4(1.0, 1.0, 1.0, vc[VC_COLOR_SCALE].a);
}
#endif
#ifdef PIXEL
in vec3 v_world;
in vec4 v_colour;
#endif

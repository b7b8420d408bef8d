// Toon shading shared by the character programs: a two-step ramp lit by the
// two character lights that turn with the camera, plus the character's glow:
// g_vecAimColor holds the glow colour in tenths, g_vecAimColorRate.x how far
// the model has turned to it; the character's rim value (PC_CHAR_EFFECT.x)
// lights the edges that turn away from the eye in the key light's colour.
#ifdef VERTEX
in vec4 in_NORMAL0;
in vec4 in_TEXCOORD0;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_colour;
void ToonVertex() {
  vec4 p = ModelPosition();
  vec3 n = in_NORMAL0.xyz * 2.0 - 1.0;  // normal bytes 0..1 back to -1..1
#ifdef SKINNED
  n = Skin(vec4(n, 0.0)).xyz;
#endif
  gl_Position = Xform(p, VC_WVP);
  v_world = Xform(p, VC_WORLD).xyz;
  v_normal = normalize(Xform(vec4(n, 0.0), VC_LOCAL).xyz);
  v_uv = in_TEXCOORD0.xy;
  v_colour = VertexColour() * vc[VC_COLOR_SCALE];
}
#endif

#ifdef PIXEL
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_colour;
// Lit 1.0, shaded 0.6, with a narrow soft step between.
float Ramp(float ndl) { return mix(0.6, 1.0, smoothstep(-0.05, 0.05, ndl)); }
vec3 ToonLight(vec3 n) {
  vec3 l0 = -normalize(pc[PC_CHAR_LIGHT].xyz);
  vec3 l1 = -normalize(pc[PC_CHAR_LIGHT + 1].xyz);
  vec3 key = Ramp(dot(n, l0)) * max(pc[PC_CHAR_LIGHT_COL].rgb, vec3(0.6));
  vec3 fill = max(dot(n, l1), 0.0) * pc[PC_CHAR_LIGHT_COL + 1].rgb * 0.25;
  return key + fill;
}
vec3 EyeVector() { return normalize(pc[PC_EYE_POS].xyz - v_world); }
vec3 CharacterRim(vec3 n) {
  float edge = smoothstep(0.4, 0.8, 1.0 - clamp(dot(n, EyeVector()), 0.0, 1.0));
  return edge * clamp(pc[PC_CHAR_EFFECT].x, 0.0, 1.0) * max(pc[PC_CHAR_LIGHT_COL].rgb, vec3(0.6));
}
vec4 ToonBase() {
  vec3 n = normalize(v_normal);
  vec4 tex = texture(s0, v_uv) * v_colour;
  vec3 c = tex.rgb * ToonLight(n) + CharacterRim(n);
  c = mix(c, min(pc[PC_AIM_COLOR].rgb * 0.1, vec3(1.0)), clamp(pc[PC_AIM_RATE].x, 0.0, 1.0));
  return vec4(c, tex.a);
}
#endif

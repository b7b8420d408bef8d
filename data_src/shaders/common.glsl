// Shared by every program: the constant registers by name and small helpers.
// Matrices are row-vector matrices (v * M) kept as their four columns.
#ifdef VERTEX
#define VC_WORLD 0
#define VC_LOCAL 4
#define VC_WVP 8
#define VC_BONE 16
#define VC_EYE_POS 149
#define VC_LIGHT_DIR 154
#define VC_LIGHT_COL 157
#define VC_AMBIENT 160
#define VC_OUTLINE_COL 165
#define VC_OUTLINE_PARAM 166
#define VC_COLOR_SCALE 167
#define VC_UV_SCALE 168
#define VC_PARAM 173
#define VC_CHAR_LIGHT 181
#define VC_CHAR_LIGHT_COL 183
#define VC_AIM_OUTLINE_COL 194
#define VC_TIME 199

vec4 Xform(vec4 v, int r) { return vec4(dot(v, vc[r]), dot(v, vc[r + 1]), dot(v, vc[r + 2]), dot(v, vc[r + 3])); }

in vec4 in_POSITION0;
#ifdef COLOURED
in vec4 in_COLOR0;
vec4 VertexColour() { return in_COLOR0; }
#else
vec4 VertexColour() { return vec4(1.0); }
#endif

#ifdef SKINNED
// Up to four bones of the palette (32 matrices from register 16), weighted.
in vec4 in_BLENDWEIGHT0;
in vec4 in_BLENDINDICES0;
vec4 Skin(vec4 v) {
  vec4 r = vec4(0.0);
  for (int i = 0; i < 4; ++i) {
    int bone = clamp(int(in_BLENDINDICES0[i] + 0.5), 0, 31);
    r += in_BLENDWEIGHT0[i] * Xform(v, VC_BONE + 4 * bone);
  }
  return r;
}
#else
vec4 Skin(vec4 v) { return v; }
#endif

// Model-space position (skinned when the vertex has blend data, w = 1).
vec4 ModelPosition() { return Skin(vec4(in_POSITION0.xyz, 1.0)); }
#endif

#ifdef PIXEL
#define PC_EYE_POS 149
#define PC_LIGHT_DIR 154
#define PC_LIGHT_COL 157
#define PC_AMBIENT 160
#define PC_HIGHLIGHT_DIR 163
#define PC_HIGHLIGHT_COL 164
#define PC_COLOR_SCALE 167
#define PC_PARAM 173
#define PC_SCREEN_SIZE 174
#define PC_FOG_COLOR 177
#define PC_FOG_PRM 178
#define PC_FRESNEL 179
#define PC_SHININESS 180
#define PC_CHAR_LIGHT 181
#define PC_CHAR_LIGHT_COL 183
#define PC_OUTLINE_COL 165
// The character's rim value (x, 0 idle) and material effect value (y).
#define PC_CHAR_EFFECT 185
#define PC_HAIR 186
#define PC_AIM_COLOR 193
#define PC_AIM_RATE 195
#define PC_BREAK 196
#define PC_WARP 198

// Fog: colour rgb with its strength in w (0 = none). The scene pass gives the
// parameters as (start, range); the model draw's fog step of objects and
// pickups gives the factor coefficients (end / range, -1 / range) instead,
// told apart by the negative second one. Read as a range, those coefficients
// would fog such a model completely at any distance.
vec3 ApplyFog(vec3 c, vec3 world_pos) {
  float d = length(world_pos - pc[PC_EYE_POS].xyz);
  vec4 prm = pc[PC_FOG_PRM];
  float t = prm.y < 0.0 ? 1.0 - (prm.x + prm.y * d) : (d - prm.x) / max(prm.y, 1e-4);
  float f = clamp(t, 0.0, 1.0) * pc[PC_FOG_COLOR].w;
  return mix(c, pc[PC_FOG_COLOR].rgb, f);
}
#endif

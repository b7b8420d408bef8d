// Shared by every effect program: the constant registers by name and the
// transforms. Matrices are row-vector matrices (v * M) kept as their four
// columns, so component i of v * M is dot(v, register r + i).
#define saturate(x) clamp(x, 0.0, 1.0)
#ifdef VERTEX
#define VC_VIEW 0
#define VC_PROJ 4
#define VC_WORLD 8
#define VC_TEX_OFFSET 12
#define VC_TEX1_ROTATE 13
#define VC_TEX2_ROTATE 14
#define VC_TEX1_COLOUR 15
#define VC_TEX2_COLOUR 16
#define VC_OFFSET 17
#define VC_DIFFUSE 18
#define VC_LIGHT_DIR 19
#define VC_LIGHT_COLOUR 20
#define VC_AMBIENT 21
#define VC_EMISSION 22
#define VC_FALLOFF_PARAM 23
#define VC_FALLOFF_COLOUR1 24
#define VC_FALLOFF_COLOUR2 25

vec4 Xform(vec4 v, int r) { return vec4(dot(v, vc[r]), dot(v, vc[r + 1]), dot(v, vc[r + 2]), dot(v, vc[r + 3])); }

in vec4 in_POSITION0;
in vec4 in_COLOR0;
// The instance's offset is added before the world transform.
vec4 WorldPosition() { return Xform(vec4(in_POSITION0.xyz + vc[VC_OFFSET].xyz, 1.0), VC_WORLD); }
vec4 ClipPosition(vec4 world) { return Xform(Xform(world, VC_VIEW), VC_PROJ); }
// A world direction in view space.
vec3 ViewDirection(vec3 d) { return Xform(vec4(d, 0.0), VC_VIEW).xyz; }
// The half vector of the view and light directions in the tangent space (t, b, n), all world vectors.
vec3 TangentHalf(vec4 world, vec3 t, vec3 b, vec3 n) {
  vec3 view_position = Xform(world, VC_VIEW).xyz;
  vec3 to_eye = normalize(-view_position);
  vec3 to_light = normalize(-ViewDirection(vc[VC_LIGHT_DIR].xyz));
  vec3 h = to_eye + to_light;
  vec3 tv = ViewDirection(t), bv = ViewDirection(b), nv = ViewDirection(n);
  return vec3(dot(h, tv), dot(h, bv), dot(h, nv));
}
#endif
#ifdef PIXEL
#define PC_COLOUR_SCALE 1
#define PC_FOG_COLOUR 2
#define PC_FOG_AREA 3
#define PC_INV_PROJ 4
#define PC_SPECULAR 8
#define PC_SOFT 9
#define PC_DIST_MID 10

vec4 PXform(vec4 v, int r) { return vec4(dot(v, pc[r]), dot(v, pc[r + 1]), dot(v, pc[r + 2]), dot(v, pc[r + 3])); }
// Clip xy over w mapped to 0-1, v downward.
vec2 ScreenUv(vec4 clip) { return vec2(clip.x / clip.w * 0.5 + 0.5, 0.5 - clip.y / clip.w * 0.5); }
#endif

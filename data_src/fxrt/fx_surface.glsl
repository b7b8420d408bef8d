// The pixel stage of element and mesh programs, and the varyings both vertex
// stages write for it. Features: TEXTURED (layer 1), LAYER2 with one of
// L2_ADD, L2_SUB, L2_MUL, L2_INVERT, NORMAL_MAP, DISTORT; SCREEN1 / SCREEN2
// (a layer sampled at the screen position), SOFT (soft particles), FOG.
#if defined(SOFT) || defined(SCREEN1) || defined(SCREEN2)
#define WANTS_SCREEN
#endif
#ifdef VERTEX
out vec4 v_colour;
#ifdef TEXTURED
out vec2 v_uv1;
out vec4 v_colour1;
#ifdef LAYER2
out vec2 v_uv2;
out vec4 v_colour2;
#endif
#endif
#ifdef WANTS_SCREEN
out vec4 v_screen;
#endif
#ifdef FOG
out float v_fog_depth;
#endif
#ifdef NORMAL_MAP
out vec3 v_half;
#endif
// What every vertex stage writes once it has the clip position.
void SurfaceVertex(vec4 clip) {
  gl_Position = clip;
#ifdef WANTS_SCREEN
  v_screen = clip;
#endif
#ifdef FOG
  v_fog_depth = clip.w;
#endif
}
#endif
#ifdef PIXEL
in vec4 v_colour;
#ifdef TEXTURED
in vec2 v_uv1;
in vec4 v_colour1;
#ifdef LAYER2
in vec2 v_uv2;
in vec4 v_colour2;
#endif
#endif
#ifdef WANTS_SCREEN
in vec4 v_screen;
#endif
#ifdef FOG
in float v_fog_depth;
#endif
#ifdef NORMAL_MAP
in vec3 v_half;
#endif

#ifdef SOFT
// Scene depth and fragment depth as view depths; their distance fades alpha.
float ViewDepth(vec2 ndc, float z) {
  vec4 p = PXform(vec4(ndc, z, 1.0), PC_INV_PROJ);
  return p.z / p.w;
}
float SoftFade() {
  vec2 ndc = v_screen.xy / v_screen.w;
  float scene = texture(s2, ScreenUv(v_screen)).r;
  float d = abs(ViewDepth(ndc, scene) - ViewDepth(ndc, v_screen.z / v_screen.w));
  vec4 k = pc[PC_SOFT];
  return saturate(abs(k.x) * d) * k.y + k.z;
}
#endif

void main() {
  vec4 c = v_colour;
#ifdef TEXTURED
  vec2 uv1 = v_uv1;
#ifdef SCREEN1
  uv1 = ScreenUv(v_screen);
#endif
#ifdef LAYER2
  vec2 uv2 = v_uv2;
#ifdef SCREEN2
  uv2 = ScreenUv(v_screen);
#endif
  vec4 sub_sample = texture(s1, uv2);
  vec4 sub = sub_sample * v_colour2;
#endif
#ifdef DISTORT
  float distortion = sub_sample.a * v_colour2.a;
  uv1 += (sub_sample.rg - pc[PC_DIST_MID].xy / 255.0) * v_colour2.rg * distortion;
#endif
  c = texture(s0, uv1) * v_colour * v_colour1;
#ifdef L2_ADD
  c.rgb = saturate(c.rgb + sub.rgb * sub.a);
#endif
#ifdef L2_SUB
  c.rgb = saturate(c.rgb - sub.rgb * sub.a);
#endif
#ifdef L2_MUL
  c = saturate(c * sub.a);
#endif
#ifdef L2_INVERT
  c.rgb = saturate(sub.rgb * sub.a - c.rgb);
#endif
#ifdef NORMAL_MAP
  vec3 normal = (sub_sample.rgb * 2.0 - 1.0) * v_colour2.rgb;
  float highlight = pow(max(dot(normalize(v_half), normal), 0.0), pc[PC_SPECULAR].w);
  c.rgb = saturate(c.rgb + pc[PC_SPECULAR].rgb * highlight);
#endif
#ifdef DISTORT
  c.a *= distortion;
#endif
#endif
  c = saturate(c * pc[PC_COLOUR_SCALE]);
#ifdef SOFT
  c.a *= SoftFade();
#endif
#ifdef FOG
  float clear = saturate(pc[PC_FOG_AREA].x + pc[PC_FOG_AREA].y * v_fog_depth);
  c.rgb = mix(pc[PC_FOG_COLOUR].rgb, c.rgb, clear);
#endif
  dx_Color = c;
}
#endif

// Elements drawn as point sprites from the maps (vertex samplers 0 and 1),
// the alpha curve (2) and the UV pattern (3). c0-c3 world x view x
// projection; c4 the node colour; c5 (colour inheritance, alpha inheritance,
// pattern frames, frame duration); c6 (attraction start, end, target 1 / -1,
// point-size scale). texcoord1 colour, texcoord2 size, texcoord3 target.
#include "gpu_common.glsl"
#ifdef VERTEX
#define DX_OWN_POINT_SIZE
in vec4 in_TEXCOORD0;
in vec4 in_TEXCOORD1;
in vec4 in_TEXCOORD2;
in vec4 in_TEXCOORD3;
out vec4 v_colour;
out vec4 v_rect;
void main() {
  vec2 texel = in_TEXCOORD0.xy;
  vec4 map1 = textureLod(vs0, texel, 0.0), map2 = textureLod(vs1, texel, 0.0);
  float age = map1.w, life = map2.w;
  float t = life > 0.0 ? age / life : 0.0;
  v_colour = vec4(0.0);
  v_rect = vec4(0.0);
  if (t <= 0.0 || t > 1.0) {
    gl_Position = vec4(0.0);
    gl_PointSize = 0.0;
    return;
  }
  vec3 position = map1.xyz;
  if (vc[6].z > 0.0) {
    // An attraction without a span (start = end) is a step at that age, as
    // the ramp becomes when its span shrinks; dividing by the span would
    // give 0 / 0 exactly at the step.
    float span = vc[6].y - vc[6].x;
    float pull = span != 0.0 ? saturate((t - vc[6].x) / span) : (t > vc[6].x ? 1.0 : 0.0);
    position = mix(position, in_TEXCOORD3.xyz, pull);
  }
  vec4 clip = Xform(vec4(position, 1.0), 0);
  gl_Position = clip;
  gl_PointSize = in_TEXCOORD2.x * vc[6].w / clip.w;
  v_colour.rgb = mix(in_TEXCOORD1.rgb, vc[4].rgb, vc[5].x);
  v_colour.a = mix(textureLod(vs2, vec2(t, 0.5), 0.0).r, vc[4].a, vc[5].y);
  float frame = floor(max(age - 1.0, 0.0) / vc[5].w);
  v_rect = textureLod(vs3, vec2((frame + 0.5) / vc[5].z, 0.5), 0.0);
}
#endif
#ifdef PIXEL
in vec4 v_colour;
in vec4 v_rect;
void main() {
  dx_Color = saturate(texture(s0, gl_PointCoord * v_rect.zw + v_rect.xy) * v_colour);
}
#endif

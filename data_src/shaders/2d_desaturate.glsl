// 2D blend type 10 (programs 12 and 16): the texture pulled towards its grey
// level by the vertex alpha's complement (alpha 1 keeps the colours), then the
// colour transform. The luminance block gives the weights.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() {
  vec4 t = texture(s0, v_uv);
  vec3 grey = vec3(dot(t.rgb, LUMA0.rgb)) * LUMA1.rgb + LUMA2.rgb;
  vec3 c = mix(grey, t.rgb, v_colour.a) * v_colour.rgb;
  dx_Color = vec4(Transform(c), t.a);
}
#endif

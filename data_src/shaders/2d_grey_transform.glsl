// 2D blend type 8 (programs 10 and 14): greyscale through the luminance block
// (weights LUMA0, tint LUMA1, offset LUMA2), then the colour transform.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() {
  vec4 t = texture(s0, v_uv);
  vec3 grey = dot(t.rgb, LUMA0.rgb) * LUMA1.rgb + LUMA2.rgb;
  dx_Color = vec4(Transform(grey * v_colour.rgb), t.a * v_colour.a);
}
#endif

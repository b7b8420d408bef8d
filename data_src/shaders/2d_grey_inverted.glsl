// 2D blend type 9 (programs 11 and 15): an inverted greyscale (a negative)
// through the luminance block, then the colour transform.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() {
  vec4 t = texture(s0, v_uv);
  vec3 grey = (1.0 - dot(t.rgb, LUMA0.rgb)) * LUMA1.rgb + LUMA2.rgb;
  dx_Color = vec4(Transform(grey * v_colour.rgb), t.a * v_colour.a);
}
#endif

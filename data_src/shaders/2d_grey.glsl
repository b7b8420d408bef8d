// 2D blend type 6 (programs 39 and 44): greyscale. PAIR0 holds the luminance
// weights and PAIR1 the colour the grey level scales.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() {
  vec4 t = texture(s0, v_uv);
  float grey = dot(t.rgb, PAIR0.rgb);
  dx_Color = vec4(grey * PAIR1.rgb * v_colour.rgb, t.a * v_colour.a);
}
#endif

// 2D blend type 3 (programs 36 and 41): textured, with the colour already
// multiplied by its alpha, for drawing with additive blending.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() {
  vec4 c = texture(s0, v_uv) * v_colour;
  dx_Color = vec4(c.rgb * c.a, c.a);
}
#endif

// 2D blend type 5 (programs 38 and 43): the texture's colours inverted, then
// tinted by the vertex colour.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() {
  vec4 t = texture(s0, v_uv);
  dx_Color = vec4((1.0 - t.rgb) * v_colour.rgb, t.a * v_colour.a);
}
#endif

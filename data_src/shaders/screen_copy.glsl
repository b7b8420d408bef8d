// 2D blend type 12 (program 99): copies a screen-sized texture. PAIR0 holds the
// back-buffer size in pixels; the lookup is snapped to texel centres so the
// copy is exact whatever the sampler's filter.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() {
  vec2 size = max(PAIR0.xy, vec2(1.0));
  vec2 uv = (floor(v_uv * size) + 0.5) / size;
  dx_Color = texture(s0, uv) * v_colour;
}
#endif

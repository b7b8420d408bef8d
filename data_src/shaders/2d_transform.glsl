// 2D blend type 4 (programs 37 and 42): textured, then the colour transform
// maps black to PAIR0 and white to PAIR1.
#include "common.glsl"
#include "2d_common.glsl"
#ifdef PIXEL
void main() {
  vec4 c = texture(s0, v_uv) * v_colour;
  dx_Color = vec4(Transform(c.rgb), c.a);
}
#endif

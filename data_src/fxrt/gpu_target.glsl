// The GPU element pass's texel program: each element's point covers exactly
// its own texel of the maps (texcoord0: the texel centre, v downward). Pixel
// centres sit on whole coordinates, so the point moves back by half a texel:
// c0.xy is (1 / side, 1 / side) in clip units.
#ifdef VERTEX
#define DX_OWN_POINT_SIZE
in vec4 in_TEXCOORD0;
out vec2 v_texel;
void main() {
  v_texel = in_TEXCOORD0.xy;
  gl_Position = vec4(in_TEXCOORD0.x * 2.0 - 1.0 - vc[0].x, 1.0 - in_TEXCOORD0.y * 2.0 + vc[0].y, 0.0, 1.0);
  gl_PointSize = 1.0;
}
#endif

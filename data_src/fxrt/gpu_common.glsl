// Shared by the GPU element pass programs. Elements live in two maps of one
// texel each: map 1 position (xyz) and age (w), map 2 velocity (xyz) and
// life (w). The pixel programs write both maps (two render targets: dx_Color
// and dx_Color1).
#define saturate(x) clamp(x, 0.0, 1.0)
#ifdef VERTEX
vec4 Xform(vec4 v, int r) { return vec4(dot(v, vc[r]), dot(v, vc[r + 1]), dot(v, vc[r + 2]), dot(v, vc[r + 3])); }
#endif
#ifdef PIXEL
vec4 PXform(vec4 v, int r) { return vec4(dot(v, pc[r]), dot(v, pc[r + 1]), dot(v, pc[r + 2]), dot(v, pc[r + 3])); }
// A noise value in [-1, 1) at k x scale + the texel (the noise wraps).
float Noise(float k, vec2 scale, vec2 at) { return texture(s0, k * scale + at).r; }
#endif

// The first state of every element: a random place and velocity around the
// emission shape, a life, and a negative age that staggers the births.
// c0-c3 position, position range, velocity, velocity range; c4 noise scale;
// c5 (delay, delay range, spread, side); c6 (life, life range, count, 0).
// Stages: 0 noise, 1 shape map, 2 shape normal map.
#include "gpu_common.glsl"
#ifdef PIXEL
in vec2 v_texel;
void main() {
  vec2 uv = v_texel;
  vec2 scale = pc[4].xy;
  vec3 position = pc[0].xyz + pc[1].xyz * vec3(Noise(1.0, scale, uv), Noise(2.0, scale, uv), Noise(3.0, scale, uv));
  position += texture(s1, uv).xyz;
  vec3 velocity = pc[2].xyz + pc[3].xyz * vec3(Noise(4.0, scale, uv), Noise(5.0, scale, uv), Noise(6.0, scale, uv));
  velocity *= texture(s2, uv).xyz;
  float life = pc[6].x + trunc(Noise(8.0, scale, uv) * pc[6].y);
  float side = pc[5].w;
  float index = ceil((uv.y * side + uv.x - 1.0) * side);
  float delay = max(pc[5].x + pc[5].y * Noise(7.0, scale, uv), 0.0);
  float age = min(-delay - index / pc[6].z * pc[5].z, 0.0);
  dx_Color = vec4(position, age);
  dx_Color1 = vec4(velocity, life);
}
#endif

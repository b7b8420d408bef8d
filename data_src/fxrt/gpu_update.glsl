// One step of every element. c0-c3 the node matrix; c4 (time step, looping
// 1 / -1, emitted into world 1 / -1, noise scale); c5 gravity; c6 (drag,
// turbulence period factor, turbulence start, turbulence strength).
// Stages: 0 noise, 1-2 the maps read, 3-4 the first state.
#include "gpu_common.glsl"
#ifdef PIXEL
in vec2 v_texel;
void main() {
  vec2 uv = v_texel;
  vec4 map1 = texture(s1, uv), map2 = texture(s2, uv);
  float dt = pc[4].x;
  vec3 position = map1.xyz, velocity = map2.xyz;
  float age = map1.w, life = map2.w;
  float next = age + dt;
  dx_Color = map1;
  dx_Color1 = map2;
  if (dt <= 0.0) return;
  if (next <= 0.0) {
    dx_Color.w = next;
    return;
  }
  if (next >= life) {
    if (pc[4].y > 0.0) {
      dx_Color = vec4(texture(s3, uv).xyz, 0.0);
      dx_Color1 = vec4(texture(s4, uv).xyz, life);
    } else {
      dx_Color.w = life + 0.1;
    }
    return;
  }
  if (pc[4].z > 0.0 && age <= 0.0) {
    position = PXform(vec4(position, 1.0), 0).xyz;
    velocity = PXform(vec4(velocity, 0.0), 0).xyz;
  }
  position += velocity * dt;
  velocity += pc[5].xyz * dt;
  velocity -= velocity * pc[6].x * dt;
  float strength = pc[6].w;
  float period = trunc(life * pc[6].y);
  if (strength > 0.0 && next / life >= pc[6].z && period > 0.0 && trunc(mod(floor(next), period)) == 0.0) {
    vec2 at = (vec2(next / life) + uv) + position.xy;
    vec2 scale = vec2(pc[4].w);
    vec3 push = vec3(Noise(1.0, scale, at), Noise(2.0, scale, at), Noise(3.0, scale, at));
    velocity = normalize(velocity + strength * push) * max(length(velocity), 1.0);
  }
  dx_Color = vec4(position, next);
  dx_Color1 = vec4(velocity, life);
}
#endif

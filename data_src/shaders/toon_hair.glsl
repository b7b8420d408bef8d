// Toon hair (program 92): toon shading plus a highlight band across the hair
// from g_vecHairHiLight[0] (y: band position, w: band width). Starts simple:
// the characters that tune the band come later.
#include "common.glsl"
#include "toon_common.glsl"
#ifdef VERTEX
void main() { ToonVertex(); }
#endif
#ifdef PIXEL
void main() {
  vec3 n = normalize(v_normal);
  vec4 c = ToonBase();
  float along = dot(n, EyeVector());
  float width = max(abs(pc[PC_HAIR].w), 0.05);
  float band = 1.0 - smoothstep(0.0, width, abs(along - 0.8));
  c.rgb += band * 0.25;
  dx_Color = vec4(ApplyFog(c.rgb, v_world), c.a);
}
#endif

#pragma once
// How shader text ("byte code" of our device) is written.
//
// A vertex shader is GLSL 3.30 core text without a #version line. It declares
// its inputs by the declaration usage they are fed from ("in vec4 in_POSITION0;",
// "in vec4 in_COLOR0;", "in vec4 in_TEXCOORD1;", see AttributeName()), reads its
// float constant registers as `vc[0]` .. `vc[255]`, its vertex texture samplers as
// `vs0` .. `vs3`, and writes gl_Position in the device's clip convention: depth
// 0..1, +y up, pixel centres on integer coordinates as the original rasteriser had
// them. A row-vector matrix M (v * M) kept in four registers r..r+3 holds the
// columns of M, so the product is dot(v, vc[r + i]) for component i. The device
// adds the half-pixel shift, the render-target orientation and the depth mapping.
// A shader that writes gl_PointSize itself defines DX_OWN_POINT_SIZE; otherwise the
// POINTSIZE render state applies, shrunk with the eye distance (clip w) while
// POINTSCALEENABLE is on. Either size is clamped to POINTSIZE_MIN .. POINTSIZE_MAX
// and the device's largest point.
//
// A pixel shader reads `pc[0]` .. `pc[223]` and samplers `s0` .. `s7`, and writes
// `dx_Color`, and `dx_Color1` .. `dx_Color3` for render targets 1-3 when it
// draws into several targets at once. The alpha test (ALPHATESTENABLE,
// ALPHAFUNC, ALPHAREF on the 0-255 scale) runs after it; `dx_PointSprite` is 1 while POINTSPRITEENABLE is on, and
// then gl_PointCoord is the sprite's texture coordinate.
//
// Both declare `void main()`; the device wraps it.
namespace gfx {

inline constexpr const char* kVertexShaderPrologue =
    "#version 330 core\n"
    "uniform vec4 vc[256];\n"
    "uniform sampler2D vs0;\nuniform sampler2D vs1;\nuniform sampler2D vs2;\nuniform sampler2D vs3;\n"
    "uniform vec4 dx_PosFix;\n"
    "uniform float dx_PointSize;\n"
    "uniform vec4 dx_PointScale;\n"
    "uniform vec2 dx_PointRange;\n"
    "#define main dx_user_main\n"
    "#line 1\n";

inline constexpr const char* kVertexShaderEpilogue =
    "\n#undef main\n"
    "void main() {\n"
    "  dx_user_main();\n"
    "  vec4 p = gl_Position;\n"
    "  p.xy += dx_PosFix.xy * p.w;\n"
    "  p.y *= dx_PosFix.z;\n"
    "  p.z = 2.0 * p.z - p.w;\n"
    "  gl_Position = p;\n"
    "#ifndef DX_OWN_POINT_SIZE\n"
    "  float d = abs(p.w);\n"
    "  float k = dx_PointScale.x + dx_PointScale.y * d + dx_PointScale.z * d * d;\n"
    "  gl_PointSize = dx_PointScale.w > 0.0 ? dx_PointSize * dx_PointScale.w * inversesqrt(max(k, 1e-12)) "
    ": dx_PointSize;\n"
    "#endif\n"
    "  gl_PointSize = clamp(gl_PointSize, dx_PointRange.x, dx_PointRange.y);\n"
    "}\n";

inline constexpr const char* kPixelShaderPrologue =
    "#version 330 core\n"
    "uniform vec4 pc[224];\n"
    "uniform sampler2D s0;\nuniform sampler2D s1;\nuniform sampler2D s2;\nuniform sampler2D s3;\n"
    "uniform sampler2D s4;\nuniform sampler2D s5;\nuniform sampler2D s6;\nuniform sampler2D s7;\n"
    "uniform vec2 dx_AlphaTest;\n"
    "uniform int dx_PointSprite;\n"
    "layout(location = 0) out vec4 dx_Color;\n"
    "layout(location = 1) out vec4 dx_Color1;\n"
    "layout(location = 2) out vec4 dx_Color2;\n"
    "layout(location = 3) out vec4 dx_Color3;\n"
    "#define main dx_user_main\n"
    "#line 1\n";

inline constexpr const char* kPixelShaderEpilogue =
    "\n#undef main\n"
    "void main() {\n"
    "  dx_user_main();\n"
    "  int f = int(dx_AlphaTest.x);\n"
    "  if (f != 0) {\n"
    "    float a = floor(clamp(dx_Color.a, 0.0, 1.0) * 255.0 + 0.5);\n"
    "    float r = dx_AlphaTest.y;\n"
    "    bool pass = f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||\n"
    "                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);\n"
    "    if (!pass) discard;\n"
    "  }\n"
    "}\n";

}  // namespace gfx

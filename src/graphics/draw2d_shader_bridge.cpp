/*
 * Supplies a small set of built-in shaders behind the shader program interface used for 2D and
 * immediate drawing. FindShaderProgram reduces a program id and vertex layout to two flags,
 * BindShaderProgram turns these flags into a shader pair and a declaration, and the constant
 * setters translate constant ids into fixed registers. Ensure creates the device objects on demand
 * and rebuilds them when the device changes; ReleasePrograms drops them. World, view and
 * projection matrices, tint and parameter reach the shaders only through SetProgramConstants.
 */
#include "graphics/draw2d_shader_bridge.h"

#include <cstring>

#include "core/log.h"
#include "graphics/immediate_draw.h"
#include "system/csystem.h"

namespace draw2d_bridge {

// Holds no device objects, only the choice of shaders made at bind time.
struct ShaderProgram {
  bool textured;
  bool transformed;  // positions go through g_matWVP; else they are clip space already
};

namespace {

// Indexed by textured, then transformed. The entries are static, so pointers handed out stay valid
// across ReleasePrograms and a device change.
ShaderProgram g_programs[2][2] = {{{false, false}, {false, true}}, {{true, false}, {true, true}}};

// Not owned; compared with the current device to notice a replacement.
gfx::Device* g_device = nullptr;
gfx::Shader* g_vs = nullptr;
gfx::Shader* g_vs_clip = nullptr;
gfx::Shader* g_ps_colour = nullptr;
gfx::Shader* g_ps_textured = nullptr;
// Slot numbers are the declaration numbers callers pass. Slot 1 has no layout and stays null.
gfx::VertexDeclaration* g_decls[7] = {};
// -1 means the device's current declaration is unknown and must be set again.
int g_bound_decl = -1;
bool g_available = true;
Vec4 g_param{0, 0, 0, 0};
ColorRGBA g_tint{1, 1, 1, 1};

// Transforms by g_matWVP (registers 8-11) and scales the colour by
// g_vecColorScale (register 167).
const char kVs[] = R"(
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
in vec4 in_COLOR0;
out vec2 uv;
out vec4 col;
void main() {
  vec4 p = vec4(in_POSITION0.xyz, 1.0);
  gl_Position = vec4(dot(p, vc[8]), dot(p, vc[9]), dot(p, vc[10]), dot(p, vc[11]));
  uv = in_TEXCOORD0.xy;
  col = in_COLOR0 * vc[167];
}
)";
// Skips the matrix but still multiplies by register 167, so the colour scale must be uploaded for
// clip-space draws too.
const char kVsClip[] = R"(
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
in vec4 in_COLOR0;
out vec2 uv;
out vec4 col;
void main() {
  gl_Position = vec4(in_POSITION0.xyz, 1.0);
  uv = in_TEXCOORD0.xy;
  col = in_COLOR0 * vc[167];
}
)";
const char kPsColour[] = R"(
in vec2 uv;
in vec4 col;
void main() { dx_Color = col; }
)";
const char kPsTextured[] = R"(
in vec2 uv;
in vec4 col;
void main() { dx_Color = col * texture(s0, uv); }
)";

using gfx::DeclType;
using gfx::DeclUsage;
// Matches a 28-byte vertex: position at 0, colour at 12.
const gfx::VertexElement kDecl0[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                     {0, 12, DeclType::Float4, 0, DeclUsage::Color, 0}, gfx::kDeclEnd};
// Reads the first 32 bytes of a 36-byte vertex; the corner bytes behind the colour are left out.
const gfx::VertexElement kDecl2[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                     {0, 12, DeclType::Float16_2, 0, DeclUsage::TexCoord, 0},
                                     {0, 16, DeclType::Float4, 0, DeclUsage::Color, 0}, gfx::kDeclEnd};
// Adds the corner bytes at offset 32 as a second colour, which the built-in vertex shaders do not
// read.
const gfx::VertexElement kDecl3[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                     {0, 12, DeclType::Float16_2, 0, DeclUsage::TexCoord, 0},
                                     {0, 16, DeclType::Float4, 0, DeclUsage::Color, 0},
                                     {0, 32, DeclType::UByte4, 0, DeclUsage::Color, 1}, gfx::kDeclEnd};
const gfx::VertexElement kDecl4[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                     {0, 12, DeclType::Float16_2, 0, DeclUsage::TexCoord, 0},
                                     {0, 16, DeclType::Float16_2, 0, DeclUsage::TexCoord, 1},
                                     {0, 20, DeclType::Float4, 0, DeclUsage::Color, 0}, gfx::kDeclEnd};
const gfx::VertexElement kDecl5[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                     {0, 12, DeclType::Float16_2, 0, DeclUsage::TexCoord, 0},
                                     {0, 16, DeclType::UByte4N, 0, DeclUsage::Normal, 0},
                                     {0, 20, DeclType::Float4, 0, DeclUsage::Color, 0}, gfx::kDeclEnd};
const gfx::VertexElement kDecl6[] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                     {0, 12, DeclType::UByte4N, 0, DeclUsage::Normal, 0},
                                     {0, 16, DeclType::Float4, 0, DeclUsage::Color, 0}, gfx::kDeclEnd};
const gfx::VertexElement* const kDecls[7] = {kDecl0, nullptr, kDecl2, kDecl3, kDecl4, kDecl5, kDecl6};

// Returns at once while the device is unchanged. Otherwise it releases the old objects before
// creating new ones, so nothing from an earlier device is leaked or mixed in.
bool Ensure() {
  gfx::Device* dev = GetRenderDevice();
  if (!dev) return false;
  if (dev == g_device && g_vs) return true;
  ReleasePrograms();
  // The lengths leave out the terminating zero. Creation stops at the first failure, and
  // ReleasePrograms then frees whatever was already made.
  if (gfx::Failed(dev->CreateVertexShader(kVs, sizeof kVs - 1, &g_vs)) ||
      gfx::Failed(dev->CreateVertexShader(kVsClip, sizeof kVsClip - 1, &g_vs_clip)) ||
      gfx::Failed(dev->CreatePixelShader(kPsColour, sizeof kPsColour - 1, &g_ps_colour)) ||
      gfx::Failed(dev->CreatePixelShader(kPsTextured, sizeof kPsTextured - 1, &g_ps_textured))) {
    LOG_ERROR("draw2d", "built-in 2D programs could not be created");
    ReleasePrograms();
    return false;
  }
  for (int i = 0; i < 7; ++i)
    if (kDecls[i]) dev->CreateVertexDeclaration(kDecls[i], &g_decls[i]);
  // Recorded only after success, so a failed attempt is repeated on the next call.
  g_device = dev;
  return true;
}

// Stage 0 is vertex, 1 is pixel. Ids repeat between stages: 14 is register 167 in one and 176 in
// the other, so a look-up needs both values.
struct ConstantRegister {
  int stage, id, reg;
};
// The constants the 2D and immediate draws upload, with their registers.
constexpr ConstantRegister kRegisters[] = {
    {0, 2, 8},    {0, 14, 167}, {0, 10, 157}, {0, 16, 173}, {1, 12, 173},
    {1, 4, 157},  {1, 3, 154},  {1, 15, 177}, {1, 16, 178}, {1, 14, 176},
};

}  // namespace

// Null means no device, failed shaders or programs switched off. With a texture coordinate
// element, id 1 gives textured clip space and id 3 textured transformed; ids 0 and 2 give the same
// two without texture.
ShaderProgram* FindShaderProgram(int id, const VertexElementDesc* elements, int count) {
  if (!g_available || !Ensure()) return nullptr;
  bool has_uv = false;
  // Usage 2 marks texture coordinates.
  for (int i = 0; i < count; ++i) has_uv |= elements[i].usage == 2;
  // Untextured colour (ids 0, 2) and the colour-only layouts, else textured.
  const bool textured = !(id == 0 || id == 2 || !has_uv);
  // The upright 2D programs take clip-space positions as they are (vertex lists
  // upload no matrix); rotated rectangles and the immediate layouts transform.
  static constexpr int kClipSpaceIds[] = {1, 0, 35, 36, 37, 38, 39, 9, 10, 11, 12};
  bool transformed = true;
  for (int clip : kClipSpaceIds) transformed &= id != clip;
  // Both flags serve directly as indices 0 or 1.
  return &g_programs[textured][transformed];
}

bool BindShaderProgram(ShaderProgram* program, int declaration) {
  gfx::Device* dev = GetRenderDevice();
  if (!dev || !Ensure()) return false;
  // An out-of-range or empty slot leaves the device's current declaration in place and does not
  // fail the bind.
  if (declaration >= 0 && declaration < 7 && g_decls[declaration] && declaration != g_bound_decl) {
    dev->SetVertexDeclaration(g_decls[declaration]);
    g_bound_decl = declaration;
  }
  // Tested after the declaration, so a null program still gets its layout set, and g_bound_decl
  // then remembers it.
  if (!program) return false;
  dev->SetVertexShader(program->transformed ? g_vs : g_vs_clip);
  dev->SetPixelShader(program->textured ? g_ps_textured : g_ps_colour);
  g_bound_decl = -1;  // other code may set declarations directly
  return true;
}

// Offsets count floats and must fall on a register boundary: offset 4 of vertex id 14 writes
// register 168. An id without a register returns false and uploads nothing.
bool SetShaderConstantFloats(ShaderProgram* program, int stage, int id, int float_offset, int float_count,
                             const float* data) {
  gfx::Device* dev = GetRenderDevice();
  if (!program || !dev || float_offset % 4 != 0) return false;
  for (const ConstantRegister& r : kRegisters) {
    if (r.stage != stage || r.id != id) continue;
    float reg[4] = {0, 0, 0, 0};
    const float* src = data;
    std::uint32_t regs = static_cast<std::uint32_t>(float_count / 4);
    // A register is always four floats, so a shorter value is padded with zeros rather than read
    // past its end.
    if (float_count < 4) {
      if (float_count > 0) std::memcpy(reg, data, sizeof(float) * float_count);
      src = reg;
      regs = 1;
    }
    const std::uint32_t start = static_cast<std::uint32_t>(r.reg + float_offset / 4);
    return !gfx::Failed(stage == 0 ? dev->SetVertexShaderConstantF(start, src, regs)
                                   : dev->SetPixelShaderConstantF(start, src, regs));
  }
  return false;
}

void SetProgramConstants(ShaderProgram* program, int) {
  if (!program) return;
  Mat44 wv, wvp, t;
  Mat44Multiply(wv, GetCurrentWorldMatrix(), GetCurrentViewMatrix());
  Mat44Multiply(wvp, wv, GetCurrentProjMatrix());
  // The shader takes the dot product of the position with each of registers 8 to 11, so every
  // register must hold a column of the product; hence the transpose.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t(r, c) = wvp(c, r);
  SetShaderConstantFloats(program, 0, 2, 0, 16, t.data());
  SetShaderConstantFloats(program, 0, 14, 0, 4, &g_tint.x);
  // The same parameter goes to both stages, since each has its own register file.
  SetShaderConstantFloats(program, 0, 16, 0, 4, &g_param.x);
  SetShaderConstantFloats(program, 1, 12, 0, 4, &g_param.x);
}

// Only stored; the shaders see it after the next SetProgramConstants. The tint works the same way.
void SetShaderParamConst(const Vec4& value) { g_param = value; }
void SetCurrentTint(const ColorRGBA& tint) { g_tint = tint; }
const ColorRGBA& GetCurrentTint() { return g_tint; }
// Affects new look-ups only; programs already found can still be bound.
void SetProgramsAvailableForTest(bool available) { g_available = available; }

// May be called repeatedly or before anything was created, because null pointers are skipped and
// all are cleared afterwards. Clearing the device and shaders makes the next Ensure build
// everything again.
void ReleasePrograms() {
  for (gfx::Resource* r : {static_cast<gfx::Resource*>(g_vs), static_cast<gfx::Resource*>(g_vs_clip),
                           static_cast<gfx::Resource*>(g_ps_colour),
                           static_cast<gfx::Resource*>(g_ps_textured)})
    if (r) r->Release();
  for (auto*& d : g_decls) {
    if (d) d->Release();
    d = nullptr;
  }
  g_vs = g_vs_clip = g_ps_colour = g_ps_textured = nullptr;
  g_device = nullptr;
  g_bound_decl = -1;
}

}  // namespace draw2d_bridge

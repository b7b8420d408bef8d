#include "graphics/draw2d.h"

#include <atomic>
#include <cstring>

#include "core/log.h"
#include "graphics/render_state_cache.h"
#include "system/csystem.h"

namespace {

std::atomic<std::uint32_t> g_render_errors{0};
int g_blend_type = 0;

gfx::Device* g_program_device = nullptr;
gfx::Shader* g_vs = nullptr;
gfx::Shader* g_ps = nullptr;
gfx::VertexDeclaration* g_decl = nullptr;

const char kVs[] = R"(
in vec3 in_POSITION0;
in vec2 in_TEXCOORD0;
in vec4 in_COLOR0;
out vec2 uv;
out vec4 col;
void main() {
  gl_Position = vec4(in_POSITION0, 1.0);
  uv = in_TEXCOORD0;
  col = in_COLOR0;
}
)";
// pc[0].x: 1 = modulate with the texture of stage 0.
const char kPs[] = R"(
in vec2 uv;
in vec4 col;
void main() {
  dx_Color = pc[0].x > 0.5 ? col * texture(s0, uv) : col;
}
)";

bool EnsureProgram(gfx::Device* dev) {
  if (g_program_device == dev && g_vs && g_ps && g_decl) return true;
  Release2DPrograms();
  static const gfx::VertexElement kDecl[] = {
      {0, 0, gfx::DeclType::Float3, 0, gfx::DeclUsage::Position, 0},
      {0, 12, gfx::DeclType::Float2, 0, gfx::DeclUsage::TexCoord, 0},
      {0, 20, gfx::DeclType::Float4, 0, gfx::DeclUsage::Color, 0},
      gfx::kDeclEnd,
  };
  if (gfx::Failed(dev->CreateVertexShader(kVs, sizeof kVs - 1, &g_vs)) ||
      gfx::Failed(dev->CreatePixelShader(kPs, sizeof kPs - 1, &g_ps)) ||
      gfx::Failed(dev->CreateVertexDeclaration(kDecl, &g_decl))) {
    Release2DPrograms();
    return false;
  }
  g_program_device = dev;
  return true;
}

}  // namespace

void Release2DPrograms() {
  if (g_vs) g_vs->Release();
  if (g_ps) g_ps->Release();
  if (g_decl) g_decl->Release();
  g_vs = g_ps = nullptr;
  g_decl = nullptr;
  g_program_device = nullptr;
}

void Set2DDrawState(int blend_type) {
  g_blend_type = blend_type;
  SetZFunc(7);
  SetZWrite(0);
  SetCullMode(2);
  SetStencilOps(7, 0, 0, 0);
  DisableAlphaTest();
  ApplyStencilState();
}

int Get2DBlendType() { return g_blend_type; }

bool DrawVertices36(const Vertex36* vertices, int n, bool) {
  gfx::Device* dev = GetRenderDevice();
  if (!dev || !vertices || n < 3) return false;
  if (!EnsureProgram(dev)) return false;
  VertexRingLock lock;
  LockVertexRing(static_cast<std::uint32_t>(n) * sizeof(Vertex36), lock);
  if (!lock.data) return false;
  auto* out = static_cast<Vertex36*>(lock.data);
  for (int i = 0; i < n; ++i) {
    out[i] = vertices[i];
    out[i].x = vertices[i].x * 2.0f - 1.0f;
    out[i].y = 1.0f - vertices[i].y * 2.0f;
  }
  lock.buffer->Unlock();
  const float textured[4] = {g_blend_type == 1 ? 0.0f : 1.0f, 0, 0, 0};
  dev->SetPixelShaderConstantF(0, textured, 1);
  dev->SetVertexDeclaration(g_decl);
  dev->SetVertexShader(g_vs);
  dev->SetPixelShader(g_ps);
  dev->SetStreamSource(0, lock.buffer, lock.offset, sizeof(Vertex36));
  const gfx::Result r = dev->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, static_cast<std::uint32_t>(n - 2));
  if (r == gfx::kErrOutOfVideoMemory || r == gfx::kErrDriverInternal) SetRenderErrorBit(0);
  return !gfx::Failed(r);
}

void SetRenderErrorBit(int bit) {
  if (bit >= 0 && bit < 32) g_render_errors |= 1u << bit;
}
bool IsRenderErrorSet(int bit) { return bit == 0 && (g_render_errors & 1u); }
void ClearRenderErrorFlags() { g_render_errors = 0; }

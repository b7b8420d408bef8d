#include "graphics/effect_depth_copy.h"

#include "base/log.h"
#include "effect/fx_runtime.h"
#include "platform/gfx/device.h"

namespace {

using gfx::RenderState;

// The copy covers its target with a quad well past the edges (the device
// shifts positions by half a pixel), and each pixel fetches its own texel of
// the source, so neither filtering nor orientation can move a depth.
constexpr char kCopyVertexShader[] =
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy, 0.5, 1.0); }\n";
constexpr char kCopyPixelShader[] =
    "void main() { dx_Color = vec4(texelFetch(s0, ivec2(gl_FragCoord.xy), 0).r, 0.0, 0.0, 1.0); }\n";
constexpr float kQuad[4][2] = {{-3, 3}, {3, 3}, {-3, -3}, {3, -3}};
constexpr std::uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// States the copy sets and puts back as it found them.
struct StateValue {
  RenderState state;
  std::uint32_t value;
};
constexpr StateValue kCopyStates[] = {
    {RenderState::ZEnable, 0},
    {RenderState::ZWriteEnable, 0},
    {RenderState::StencilEnable, 0},
    {RenderState::AlphaBlendEnable, 0},
    {RenderState::AlphaTestEnable, 0},
    {RenderState::CullMode, static_cast<std::uint32_t>(gfx::Cull::None)},
    {RenderState::FillMode, static_cast<std::uint32_t>(gfx::Fill::Solid)},
    {RenderState::ColorWriteEnable, 0xF},
    {RenderState::ScissorTestEnable, 0},
};
constexpr int kCopyStateCount = static_cast<int>(sizeof kCopyStates / sizeof kCopyStates[0]);

// The copy's own programs beside the shared target.
struct DepthCopy final : EffectCopySlot {
  gfx::Shader* vertex_shader = nullptr;
  gfx::Shader* pixel_shader = nullptr;
  gfx::VertexDeclaration* declaration = nullptr;
  bool refused = false;  // the device refused the programs: no copy until the next Init

  void ReleaseOwnObjects() override {
    Release(vertex_shader);
    Release(pixel_shader);
    Release(declaration);
  }
  void ForgetDevice() override { refused = false; }
};
DepthCopy g_copy;

bool MakePrograms() {
  if (g_copy.vertex_shader && g_copy.pixel_shader && g_copy.declaration) return true;
  gfx::Device* d = g_copy.device();
  const gfx::VertexElement elements[] = {{0, 0, gfx::DeclType::Float2, 0, gfx::DeclUsage::Position, 0}, gfx::kDeclEnd};
  if (gfx::Failed(d->CreateVertexShader(kCopyVertexShader, sizeof kCopyVertexShader - 1, &g_copy.vertex_shader)) ||
      gfx::Failed(d->CreatePixelShader(kCopyPixelShader, sizeof kCopyPixelShader - 1, &g_copy.pixel_shader)) ||
      gfx::Failed(d->CreateVertexDeclaration(elements, &g_copy.declaration))) {
    LOG_ERROR("effect", "the programs of the soft effects' depth copy were refused");
    g_copy.refused = true;
    return false;
  }
  return true;
}

bool Copy(gfx::Texture* source) {
  gfx::Device* d = g_copy.device();
  gfx::Surface *target = nullptr, *depth = nullptr;
  // Without the scene's target to go back to, the effects would draw into
  // the copy.
  if (gfx::Failed(d->GetRenderTarget(0, &target)) || !target) {
    LOG_ERROR("effect", "no render target bound: the soft effects' depth copy is skipped");
    return false;
  }
  d->GetDepthStencilSurface(&depth);
  const gfx::Viewport viewport = d->GetViewport();
  std::uint32_t saved[kCopyStateCount];
  for (int i = 0; i < kCopyStateCount; ++i) {
    saved[i] = d->GetRenderState(kCopyStates[i].state);
    d->SetRenderState(kCopyStates[i].state, kCopyStates[i].value);
  }
  // The depth target is unbound before it is sampled and bound again only
  // after the stage lets go of it.
  d->SetRenderTarget(0, g_copy.surface());
  d->SetDepthStencilSurface(nullptr);
  d->SetVertexShader(g_copy.vertex_shader);
  d->SetPixelShader(g_copy.pixel_shader);
  d->SetVertexDeclaration(g_copy.declaration);
  d->SetTexture(0, source);
  d->SetSamplerState(0, gfx::SamplerState::MinFilter, static_cast<std::uint32_t>(gfx::TextureFilter::Point));
  d->SetSamplerState(0, gfx::SamplerState::MagFilter, static_cast<std::uint32_t>(gfx::TextureFilter::Point));
  d->SetSamplerState(0, gfx::SamplerState::MipFilter, static_cast<std::uint32_t>(gfx::TextureFilter::None));
  d->DrawIndexedPrimitiveUP(gfx::PrimitiveType::TriangleList, 0, 4, 2, kQuadIndices, gfx::Format::Index16, kQuad,
                            sizeof kQuad[0]);
  d->SetTexture(0, nullptr);
  d->SetRenderTarget(0, target);
  d->SetDepthStencilSurface(depth);
  d->SetViewport(viewport);
  for (int i = 0; i < kCopyStateCount; ++i) d->SetRenderState(kCopyStates[i].state, saved[i]);
  EffectCopySlot::Release(target);
  EffectCopySlot::Release(depth);
  return true;
}

// The texture of the bound depth-stencil surface: the depth the scene drew with.
gfx::Texture* BoundDepthTexture() {
  gfx::Surface* depth = nullptr;
  if (gfx::Failed(g_copy.device()->GetDepthStencilSurface(&depth)) || !depth) return nullptr;
  gfx::Texture* t = depth->texture();
  depth->Release();
  return t;
}

bool MakeCopy(FxSceneCopyRequest* request) {
  gfx::Texture* source = BoundDepthTexture();
  if (!source) source = request->texture;
  if (!source || g_copy.refused || !MakePrograms() ||
      !g_copy.MakeTarget(source->width(), source->height(), gfx::Format::R32F, "soft effects' depth copy") ||
      !Copy(source))
    return false;
  request->device_used = 1;
  return true;
}

}  // namespace

namespace EffectDepthCopy {

EffectCopySlot& Slot() { return g_copy; }

void Provide(FxSceneCopyRequest* request) { g_copy.Provide(request, MakeCopy); }

}  // namespace EffectDepthCopy

// The host's device side: the fixed-function set-up a portrait is drawn with
// and the user-memory draw of a host mesh, with the shaders and vertex format
// of whoever drew before suspended around it.
#include "base/log.h"
#include "platform/gfx/device.h"
#include "portrait/portrait_host.h"

namespace {

using gfx::RenderState;
using gfx::TextureStageState;

// One value shared by all hosts, and not owned here. While it is null the draw functions draw
// nothing.
TextureBox* g_current = nullptr;

// Treats a null host like one without a device, so the callers need a single test.
gfx::Device* DeviceOf(const FaceRenderHost* host) { return host ? host->device : nullptr; }

void Stage(gfx::Device* d, std::uint32_t stage, TextureStageState s, std::uint32_t v) {
  d->SetTextureStageState(stage, s, v);
}

std::uint32_t Op(gfx::TextureOp op) { return static_cast<std::uint32_t>(op); }

}  // namespace

TextureBox* HostCurrentTexture() { return g_current; }

// Records the box before looking for a device, so HostCurrentTexture answers on a host without one
// too. The draw functions test the box and not the texture inside it, so a box holding a null
// texture still counts as current.
void HostSetTexture(FaceRenderHost* host, TextureBox* box) {
  g_current = box;
  gfx::Device* d = DeviceOf(host);
  if (!d) return;
  d->SetTexture(0, box ? box->texture : nullptr);
  // The pictures are drawn smoothly and never repeat at their edges.
  d->SetSamplerState(0, gfx::SamplerState::AddressU, static_cast<std::uint32_t>(gfx::TextureAddress::Clamp));
  d->SetSamplerState(0, gfx::SamplerState::AddressV, static_cast<std::uint32_t>(gfx::TextureAddress::Clamp));
  d->SetSamplerState(0, gfx::SamplerState::MagFilter, static_cast<std::uint32_t>(gfx::TextureFilter::Linear));
  d->SetSamplerState(0, gfx::SamplerState::MinFilter, static_cast<std::uint32_t>(gfx::TextureFilter::Linear));
  d->SetSamplerState(0, gfx::SamplerState::MipFilter, static_cast<std::uint32_t>(gfx::TextureFilter::None));
}

void HostSetWorldMatrix(FaceRenderHost* host, const float matrix[16]) {
  if (gfx::Device* d = DeviceOf(host)) d->SetTransform(gfx::TransformState::World, matrix);
}

// Prepares the state that HostDrawMesh relies on and leaves it set afterwards. The world matrix,
// texture, blending and stencil come from their own functions. Without a device or with a screen
// size that is not positive, it returns before changing anything, which also keeps the divisions
// by W and H valid.
void HostBeginDraw(FaceRenderHost* host, int x, int y, int w, int h) {
  gfx::Device* d = DeviceOf(host);
  if (!d || host->screenWidth <= 0 || host->screenHeight <= 0) return;
  const float W = static_cast<float>(host->screenWidth), H = static_cast<float>(host->screenHeight);
  // Left-handed orthographic projection 4 x 4 wide, near -50, far 50.
  const float projection[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1.0f / 100.0f, 0, 0, 0, 0.5f, 1};
  // Scales the 4 x 4 area to the rectangle and moves it; x and y are the rectangle centre's
  // distance in pixels from the screen centre, y upwards. With W = 1280, w = 640 and x = 320 the
  // scale is 0.5 and the shift 1, so -2..2 becomes 0..2 and, after the projection's 0.5, 0..1: the
  // right half of the screen.
  const float view[16] = {w / W, 0, 0, 0, 0, h / H, 0, 0, 0, 0, 1, 0, 4 * x / W, 4 * y / H, 0, 1};
  d->SetTransform(gfx::TransformState::Projection, projection);
  d->SetTransform(gfx::TransformState::View, view);
  d->SetRenderState(RenderState::Clipping, 0);
  d->SetRenderState(RenderState::CullMode, static_cast<std::uint32_t>(gfx::Cull::None));
  // With depth neither tested nor written, a later draw covers an earlier one, so the order of the
  // calls decides what is in front.
  d->SetRenderState(RenderState::ZEnable, 0);
  d->SetRenderState(RenderState::ZWriteEnable, 0);
  d->SetRenderState(RenderState::Lighting, 0);
  // Stage 0 passes the texture's colour and alpha through, stage 1 multiplies both by its
  // constant, and stage 2 ends the chain. HostDrawMesh loads that constant with the mesh's tint
  // before each draw.
  Stage(d, 0, TextureStageState::ColorOp, Op(gfx::TextureOp::SelectArg1));
  Stage(d, 0, TextureStageState::ColorArg1, gfx::kTaTexture);
  Stage(d, 0, TextureStageState::ColorArg2, gfx::kTaCurrent);
  Stage(d, 0, TextureStageState::AlphaOp, Op(gfx::TextureOp::SelectArg1));
  Stage(d, 0, TextureStageState::AlphaArg1, gfx::kTaTexture);
  Stage(d, 0, TextureStageState::AlphaArg2, gfx::kTaCurrent);
  Stage(d, 0, TextureStageState::TexCoordIndex, 0);
  Stage(d, 1, TextureStageState::ColorOp, Op(gfx::TextureOp::Modulate));
  Stage(d, 1, TextureStageState::ColorArg1, gfx::kTaCurrent);
  Stage(d, 1, TextureStageState::ColorArg2, gfx::kTaConstant);
  Stage(d, 1, TextureStageState::AlphaOp, Op(gfx::TextureOp::Modulate));
  Stage(d, 1, TextureStageState::AlphaArg1, gfx::kTaCurrent);
  Stage(d, 1, TextureStageState::AlphaArg2, gfx::kTaConstant);
  Stage(d, 2, TextureStageState::ColorOp, Op(gfx::TextureOp::Disable));
  Stage(d, 2, TextureStageState::AlphaOp, Op(gfx::TextureOp::Disable));
}

void HostSetBlendMode(FaceRenderHost* host, int kind, float alphaRef) {
  gfx::Device* d = DeviceOf(host);
  if (!d) return;
  // Opaque drawing: the blend factors and alpha reference keep their old values, which have no
  // effect while both switches are off.
  if (kind == -1) {
    d->SetRenderState(RenderState::AlphaBlendEnable, 0);
    d->SetRenderState(RenderState::AlphaTestEnable, 0);
    return;
  }
  d->SetRenderState(RenderState::AlphaBlendEnable, 1);
  // Kind 2 multiplies what is already on the target by the drawn colour: white leaves it
  // unchanged, half grey halves it, black blackens it. Any other kind except -1 is ordinary
  // blending by source alpha.
  if (kind == 2) {
    d->SetRenderState(RenderState::SrcBlend, static_cast<std::uint32_t>(gfx::Blend::Zero));
    d->SetRenderState(RenderState::DestBlend, static_cast<std::uint32_t>(gfx::Blend::SrcColor));
  } else {
    d->SetRenderState(RenderState::SrcBlend, static_cast<std::uint32_t>(gfx::Blend::SrcAlpha));
    d->SetRenderState(RenderState::DestBlend, static_cast<std::uint32_t>(gfx::Blend::InvSrcAlpha));
  }
  d->SetRenderState(RenderState::AlphaTestEnable, 1);
  d->SetRenderState(RenderState::AlphaFunc, static_cast<std::uint32_t>(gfx::Cmp::Greater));
  // The fraction is cut off: 0.5 gives 127.5, stored as 127, and since the test is "greater",
  // alpha 128 and up is drawn. A reference of 0 still drops fully transparent pixels. Negative
  // values become 0, because converting them to unsigned would be undefined.
  const float scaled = 255.0f * alphaRef;
  d->SetRenderState(RenderState::AlphaRef, scaled > 0.0f ? static_cast<std::uint32_t>(scaled) : 0u);
}

// Mode 0 clears the mark where the mesh is drawn, mode 1 sets it, and mode 3 draws only where it
// is not set. Drawing a shape in mode 1 and then others in mode 3 keeps the later ones out of that
// shape. Any other mode, 2 included, turns the stencil off.
void HostSetStencilMode(FaceRenderHost* host, int mode) {
  gfx::Device* d = DeviceOf(host);
  if (!d) return;
  const auto op = [](gfx::StencilOp o) { return static_cast<std::uint32_t>(o); };
  const auto cmp = [](gfx::Cmp c) { return static_cast<std::uint32_t>(c); };
  switch (mode) {
    case 0:
      d->SetRenderState(RenderState::StencilEnable, 1);
      d->SetRenderState(RenderState::StencilFunc, cmp(gfx::Cmp::Always));
      d->SetRenderState(RenderState::StencilPass, op(gfx::StencilOp::Zero));
      break;
    case 1:
      d->SetRenderState(RenderState::StencilEnable, 1);
      d->SetRenderState(RenderState::StencilFunc, cmp(gfx::Cmp::Always));
      d->SetRenderState(RenderState::StencilPass, op(gfx::StencilOp::Replace));
      d->SetRenderState(RenderState::StencilRef, 1);
      break;
    case 3:
      d->SetRenderState(RenderState::StencilEnable, 1);
      d->SetRenderState(RenderState::StencilFunc, cmp(gfx::Cmp::Equal));
      d->SetRenderState(RenderState::StencilRef, 0);
      d->SetRenderState(RenderState::StencilPass, op(gfx::StencilOp::Keep));
      break;
    default: d->SetRenderState(RenderState::StencilEnable, 0); break;
  }
  // Both masks are 1, so a single stencil bit is compared and written and the remaining bits keep
  // their values.
  d->SetRenderState(RenderState::StencilMask, 1);
  d->SetRenderState(RenderState::StencilWriteMask, 1);
  d->SetRenderState(RenderState::StencilFail, op(gfx::StencilOp::Keep));
  d->SetRenderState(RenderState::StencilZFail, op(gfx::StencilOp::Keep));
}

// Draws with the state left by HostBeginDraw and the current texture. The caller's shaders and
// vertex format are saved and put back, but the colour-vertex states and the stage 1 constant stay
// as set here. Fewer than three indices make no triangle, so such a mesh is skipped.
void HostDrawMesh(FaceRenderHost* host, HostMesh* mesh) {
  gfx::Device* d = DeviceOf(host);
  if (!g_current || !mesh || !d || mesh->vertexCount <= 0 || mesh->indexCount < 3) return;
  gfx::Shader* vs = nullptr;
  gfx::Shader* ps = nullptr;
  std::uint32_t fvf = 0;
  d->GetVertexShader(&vs);
  d->GetPixelShader(&ps);
  d->GetFVF(&fvf);
  // Null shaders select the fixed-function path; with a shader bound, the transforms and texture
  // stages set up earlier would not take effect.
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  if (mesh->colourFlag) {
    d->SetRenderState(RenderState::ColorVertex, 1);
    d->SetRenderState(RenderState::DiffuseMaterialSource, static_cast<std::uint32_t>(gfx::MaterialSource::Color1));
  } else {
    d->SetRenderState(RenderState::ColorVertex, 0);
  }
  const float white[4] = {1, 1, 1, 1};
  // White times the tint is the tint itself in packed form: red 1, green 0.5, blue 0.5, alpha 1
  // gives 0xFFFF7F7F.
  Stage(d, 1, TextureStageState::Constant, HostPackColour(white, mesh->tint));
  // The format has to agree with the stride passed below, since both describe the same vertex
  // bytes.
  d->SetFVF(mesh->colourFlag ? kHostFvfColour : kHostFvfPlain);
  // The count passed is in whole triangles, so leftover indices are ignored: 7 indices draw 2
  // triangles.
  const gfx::Result r = d->DrawIndexedPrimitiveUP(
      gfx::PrimitiveType::TriangleList, 0, static_cast<std::uint32_t>(mesh->vertexCount),
      static_cast<std::uint32_t>(mesh->indexCount / 3), mesh->indices, gfx::Format::Index16, mesh->vertices,
      static_cast<std::uint32_t>(HostVertexStride(mesh)));
  if (gfx::Failed(r)) LOG_ERROR("portrait", "a portrait mesh draw was refused (0x%08x)", static_cast<unsigned>(r));
  // Reached after a refused draw as well, so whoever draws next finds the earlier format and
  // shaders either way.
  d->SetFVF(fvf);
  d->SetVertexShader(vs);
  d->SetPixelShader(ps);
}

void HostDrawMeshIfTextured(FaceRenderHost* host, HostMesh* mesh) {
  if (g_current) HostDrawMesh(host, mesh);
}

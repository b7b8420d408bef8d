// The device's OpenGL path against raw GL issuing the same draws on one
// thread. Each draw changes the source blend factor, the winding, the
// texture, one constant register and the vertex offset (one of two: the
// software driver builds vertex fetch code per distinct layout), then draws one
// zero-area triangle, so the rasteriser has next to nothing to do and the
// process CPU time per draw is what the calls cost. Compare the CPU columns.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_baseline.h"

namespace {

// A frame's worth of draws, then a present: the driver's command stream is
// flushed there, as in the game, and does not grow without bound.
constexpr std::int64_t kDrawsPerFrame = 1024;
constexpr std::uint32_t kTriangles = 1024;
constexpr std::int64_t kWarmUpDraws = 64;

void BM_GlDeviceDraws(benchmark::State& state) {
  gfx::DeviceDesc desc;
  desc.backend = gfx::BackendKind::GlSurfaceless;
  desc.present.back_buffer_width = 320;
  desc.present.back_buffer_height = 180;
  std::unique_ptr<gfx::Device> dev = gfx::Device::Create(desc);
  if (!dev) {
    state.SkipWithError("no GL device");
    return;
  }
  const char vs_code[] = "in vec3 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0, 1.0); }\n";
  const char ps_code[] = "void main() { dx_Color = pc[0] * texture(s0, vec2(0.5)); }\n";
  gfx::Shader *vs = nullptr, *ps = nullptr;
  dev->CreateVertexShader(vs_code, sizeof vs_code - 1, &vs);
  dev->CreatePixelShader(ps_code, sizeof ps_code - 1, &ps);
  const gfx::VertexElement elements[] = {{0, 0, gfx::DeclType::Float3, 0, gfx::DeclUsage::Position, 0}, gfx::kDeclEnd};
  gfx::VertexDeclaration* decl = nullptr;
  dev->CreateVertexDeclaration(elements, &decl);
  gfx::VertexBuffer* vb = nullptr;
  const std::uint32_t vb_size = kTriangles * 36 + 12;
  dev->CreateVertexBuffer(vb_size, 0, gfx::Pool::Managed, &vb);
  gfx::Texture* textures[2] = {};
  for (auto*& t : textures) dev->CreateTexture(16, 16, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t);
  if (!vs || !ps || !decl || !vb || !textures[0] || !textures[1]) {
    state.SkipWithError("no resources");
    return;
  }
  void* p = nullptr;
  vb->Lock(0, 0, &p, 0);
  std::memset(p, 0, vb_size);  // every triangle's corners at one point: nothing is rasterised
  vb->Unlock();
  for (gfx::Texture* t : textures) {
    gfx::LockedRect r{};
    t->LockRect(0, &r, 0);
    std::memset(r.bits, 0xFF, 16 * 16 * 4);
    t->UnlockRect(0);
  }
  dev->SetVertexShader(vs);
  dev->SetPixelShader(ps);
  dev->SetVertexDeclaration(decl);
  dev->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
  dev->SetRenderState(gfx::RenderState::DestBlend, static_cast<std::uint32_t>(gfx::Blend::InvSrcAlpha));
  dev->SetRenderState(gfx::RenderState::ZEnable, 0);
  gfx::Surface* back = nullptr;
  dev->GetRenderTarget(0, &back);
  std::vector<std::uint32_t> pixels;
  static const float kColours[2][4] = {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}};
  auto draw = [&](std::int64_t n) {
    const auto odd = static_cast<std::uint32_t>(n & 1);
    dev->SetRenderState(gfx::RenderState::SrcBlend,
                        static_cast<std::uint32_t>(odd ? gfx::Blend::SrcAlpha : gfx::Blend::One));
    dev->SetRenderState(gfx::RenderState::CullMode, static_cast<std::uint32_t>(odd ? gfx::Cull::CW : gfx::Cull::CCW));
    dev->SetTexture(0, textures[odd]);
    dev->SetPixelShaderConstantF(0, kColours[odd], 1);
    dev->SetStreamSource(0, vb, odd * 12u, 12);
    dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 1);
  };
  // The driver compiles its code for each state on first use: that is done
  // before the clock runs.
  for (std::int64_t i = 0; i < kWarmUpDraws; ++i) draw(i);
  dev->ReadSurface(back, &pixels);
  std::int64_t n = 0;
  for (auto _ : state) {
    draw(n);
    if (++n % kDrawsPerFrame == 0) dev->Present();
  }
  dev->ReadSurface(back, &pixels);  // the driver has done every draw
  state.SetItemsProcessed(n);
  back->Release();
  for (auto* t : textures) t->Release();
  vb->Release();
  decl->Release();
  vs->Release();
  ps->Release();
}

void BM_RawGlDraws(benchmark::State& state) {
  std::unique_ptr<gfx::RawGlDrawLoop> loop = gfx::RawGlDrawLoop::Create();
  if (!loop) {
    state.SkipWithError("no GL context");
    return;
  }
  for (std::int64_t i = 0; i < kWarmUpDraws; ++i) loop->Draw(i);
  loop->Finish();
  std::int64_t n = 0;
  for (auto _ : state) {
    loop->Draw(n);
    if (++n % kDrawsPerFrame == 0) loop->Present();
  }
  loop->Finish();
  state.SetItemsProcessed(n);
}

}  // namespace

BENCHMARK(BM_GlDeviceDraws)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RawGlDraws)->MeasureProcessCPUTime()->UseRealTime();

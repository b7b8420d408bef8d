// Cost of submitting draws through the device: state changes through the
// render-state cache plus a 4-vertex draw from the vertex ring, per call.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/graphics/demo_shader_bank.h"
#include "graphics/draw2d.h"
#include "graphics/render_state_cache.h"
#include "system/csystem.h"

namespace {

void Submit(benchmark::State& state, gfx::BackendKind kind) {
  SetRenderBackendForTest(kind);
  SetBackBufferSize(960, 544);
  if (CreateRenderDevice() != 0) {
    state.SkipWithError("no device");
    ClearRenderBackendForTest();
    return;
  }
  // Without the programs every draw would be skipped before it reaches the device.
  std::string error;
  if (!LoadDemoShaderBank(&error)) {
    state.SkipWithError(("no shader bank: " + error).c_str());
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    return;
  }
  gfx::Device* dev = GetRenderDevice();
  // Two plain textures with different sampler indexes, so that every call
  // changes texture and sampler states.
  DeviceTexture first, second;
  for (DeviceTexture* t : {&first, &second}) {
    dev->CreateTexture(64, 64, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t->texture);
    t->address_u = t->address_v = (t == &first) ? 0 : 2;
    t->mag_filter = t->min_filter = 2;
  }
  const Vertex36 quad[4] = {{0, 0, 0, 0, 0, 1, 1, 1, 1},
                            {0.1f, 0, 0, 1, 0, 1, 1, 1, 1},
                            {0, 0.1f, 0, 0, 1, 1, 1, 1, 1},
                            {0.1f, 0.1f, 0, 1, 1, 1, 1, 1, 1}};
  InvalidateRenderStateCache();
  dev->SetRenderTarget(0, GetGameColorSurface());
  std::int64_t n = 0;
  for (auto _ : state) {
    SetZFunc(static_cast<int>(n & 1) ? 3 : 7);
    SetCullMode(static_cast<int>(n & 1));
    SetTextureCached((n & 1) ? &first : &second, 0);
    if (!DrawVertices36(quad, 4, false)) {
      state.SkipWithError("draw refused");
      break;
    }
    if (++n % 4096 == 0) {
      // The executor keeps up: its work counts too (the recording log is emptied).
      if (kind == gfx::BackendKind::Recording)
        dev->TakeRecording();
      else
        dev->Finish();
      AdvanceVertexRing();
    }
  }
  dev->Finish();
  state.SetItemsProcessed(n);
  for (DeviceTexture* t : {&first, &second}) t->texture->Release();
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  ClearRenderBackendForTest();
}

void BM_DrawSubmitRecording(benchmark::State& s) { Submit(s, gfx::BackendKind::Recording); }
void BM_DrawSubmitGl(benchmark::State& s) { Submit(s, gfx::BackendKind::GlSurfaceless); }

}  // namespace

BENCHMARK(BM_DrawSubmitRecording)->UseRealTime();
BENCHMARK(BM_DrawSubmitGl)->UseRealTime();

// Replaying element passes: 1,000 passes a round, the material changing every
// pass (blend mode, alpha reference, texture and program alternate), through
// the demo effect shader pack, in passes per second. "Recording" measures the
// renderer and the device's command path; "Egl" adds Mesa llvmpipe drawing a
// small quad per pass (EGL surfaceless). Rates are by the wall clock: the
// device's executor thread does the drawing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/fx_data.h"
#include "effect/fx_draw.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_services.h"
#include "effect/fx_shader_pack.h"
#include "lib/fx_writer.h"
#include "lib/fxrt_pack.h"
#include "platform/gfx/device.h"

namespace {

// Times the replay of a prepared list of element passes through a render context. BenchReplay sets
// up the heap callbacks, device, shader pack, programs, texture, vertex buffer, materials and pass
// list in that order, since each later step uses earlier ones. The loop then replays the whole
// list once per iteration, and the teardown follows. The passes point into the local materials and
// programs, so these must stay in place until the loop ends. The two benchmarks differ only in the
// backend they ask for.
constexpr int kPasses = 1000;

void BenchReplay(benchmark::State& state, gfx::BackendKind backend) {
  FxHostServices& services = FxServices();
  // The services are shared state, so they are cleared first and hold only what is set here; the
  // last line of the function clears them again.
  services = FxHostServices{};
  services.heap_alloc[0] = [](std::uint32_t size, std::uint32_t alignment, void*) -> void* {
    return std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) / 16 * 16);
  };
  services.heap_free[0] = [](void* p, void*) { std::free(p); };

  gfx::DeviceDesc desc;
  desc.backend = backend;
  desc.present.back_buffer_width = 64;
  desc.present.back_buffer_height = 64;
  std::unique_ptr<gfx::Device> device = gfx::Device::Create(desc);
  // A backend that cannot be created on this machine ends as a reported error instead of a crash.
  if (!device) {
    state.SkipWithError("no device");
    return;
  }
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  fxrt_pack::Pack pack;
  std::string error;
  if (!fxrt_pack::BuildPack(std::string(root ? root : ".") + "/data_src/fxrt", &pack, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The file table below holds raw pointers into these two lists, so they live until the function
  // ends.
  const auto vertex_files = fxrt_pack::VertexCatFiles(pack);
  const auto pixel_files = fxrt_pack::PixelCatFiles(pack);
  FxShaderPackFiles files{};
  files.vertex_section = vertex_files[0].second.data();
  files.vertex_section_size = vertex_files[0].second.size();
  files.techniques = vertex_files[1].second.data();
  files.techniques_size = vertex_files[1].second.size();
  files.pixel_sections = pixel_files[0].second.data();
  files.pixel_sections_size = pixel_files[0].second.size();
  files.gpu_pass[0] = vertex_files[2].second.data();
  files.gpu_pass_size[0] = vertex_files[2].second.size();
  files.gpu_pass[1] = vertex_files[3].second.data();
  files.gpu_pass_size[1] = vertex_files[3].second.size();
  for (int k = 0; k < 3; ++k) {
    files.gpu_pass[2 + k] = pixel_files[1 + k].second.data();
    files.gpu_pass_size[2 + k] = pixel_files[1 + k].second.size();
  }
  FxShaderPackHolder* holder = FxGetShaderPackHolder();
  FxRenderContext* context = FxCreateRenderContext(&FxGetAllocator());
  if (!FxInstallShaderPack(holder, files) || !FxRenderContextAttach(context, device.get())) {
    state.SkipWithError("no pack");
    FxDestroyRenderContext(context);
    return;
  }

  // Two programs (untextured, textured) from node records of an oriented quad.
  fx_tools::Effect effect;
  fx_tools::Record plain, textured;
  plain.type = textured.type = 2;
  // This name is the only difference between the two records, and it is what leads to the textured
  // program. The child order matters below: request 0 is for the plain record, request 1 for the
  // textured one.
  textured.names[64] = "TEX";
  effect.root.children = {plain, textured};
  Bytes blob = fx_tools::WriteEffectData(effect);
  // Preparation comes before the root offset and the child records are looked up. The requests
  // keep pointers into the blob, so it must not be resized afterwards.
  FxPrepareEffectData(blob.data(), blob.size(), "bench");
  const std::uint32_t root_offset = FxEffectRootOffset(blob.data(), blob.size());
  FxProgramRequest requests[2] = {};
  for (int i = 0; i < 2; ++i) {
    requests[i].blob = blob.data();
    requests[i].blob_size = static_cast<std::uint32_t>(blob.size());
    requests[i].record = FxRecordChild(blob.data(), blob.size(), root_offset, i);
    FxAcquireProgram(holder, context, &requests[i]);
  }
  gfx::Texture* texture = nullptr;
  device->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &texture);
  FxGpuTextureRef* ref = FxCreateTextureRef(context, 1, texture);

  // One quad per pass in the layout of the textured program (40 bytes a vertex).
  const std::uint32_t stride = FxVertexLayoutStride(1);
  FxGpuBuffer* buffer = FxCreateDynamicVertexBuffer(context, 0, kPasses * 6 * stride);
  if (auto* p = static_cast<std::uint8_t*>(FxGpuBufferLock(buffer, 1))) {
    std::memset(p, 0, kPasses * 6 * stride);
    for (int v = 0; v < kPasses * 6; ++v) {
      // The vertex number modulo 3 picks the corner: 0 is the origin, 1 lies 0.05 along x and 2
      // lies 0.05 along y, all at depth 0.5. Vertex 4, for example, is at (0.05, 0, 0.5). The four
      // bytes after the position are filled with ones, and the rest of the vertex stays zero.
      float xyz[3] = {(v % 3 == 1) ? 0.05f : 0.0f, (v % 3 == 2) ? 0.05f : 0.0f, 0.5f};
      std::memcpy(p + v * stride, xyz, 12);
      std::memset(p + v * stride + 12, 0xFF, 4);
    }
    FxGpuBufferUnlock(buffer, 1);
  }
  // Sized once, because the passes store addresses of these elements and of their members.
  std::vector<FxMaterial> materials(4);
  for (int i = 0; i < 4; ++i) {
    FxMaterial& m = materials[i];
    m.primitive = 1;
    m.vertex_stride = stride;
    // The four materials get blend values 1, 2, 3 and 1 and alpha references 0, 0.1, 0.2 and 0.3,
    // so neighbouring passes differ in both.
    m.blend = 1 + i % 3;
    m.alpha_test = 1;
    m.alpha_function = 2;
    m.alpha_reference = 0.1f * i;
    m.fog_amount = 1;
    m.depth_function = 7;
    // Odd materials point at the local variable ref, which must stay in scope during the replay;
    // even ones carry the name with no texture.
    m.texture[0] = {"TEX", i % 2 ? &ref : nullptr, 1, 1, 0};
  }
  std::vector<FxElementPass> passes(kPasses);
  // Materials repeat every four passes and programs every two, so an odd pass pairs a textured
  // material with the textured program. Pass 7 uses material 3 and program 1 and starts at byte 7
  // x 6 x 40 = 1680.
  for (int i = 0; i < kPasses; ++i) {
    const FxMaterial& m = materials[i % 4];
    passes[i] = {&m,
                 1,
                 buffer,
                 static_cast<std::uint32_t>(i * 6 * stride),
                 stride,
                 6,
                 requests[i % 2].program,
                 &m.fog_amount,
                 &m.texture[0],
                 &m.texture[1]};
  }
  // A copy, so that the viewport height set for this run does not reach the shared scene
  // parameters.
  FxSceneParams scene = *FxGetSceneParams();
  scene.viewport_height = 64;
  float vertex_block[kFxVertexRegisters * 4] = {};
  float pixel_block[kFxPixelRegisters * 4] = {};
  // Writes two identity matrices, into registers 0 to 3 and 4 to 7: i = 2 sets elements 10 and 26.
  for (int i = 0; i < 4; ++i) vertex_block[i * 4 + i] = vertex_block[(4 + i) * 4 + i] = 1;
  for (auto _ : state) {
    FxRenderContextBeginFrame(context);
    for (const FxElementPass& pass : passes)
      FxReplayElementPass(&pass, {context, &scene, 0}, vertex_block, pixel_block);
    FxRenderContextEndFrame(context);
    // Finishing is part of the timed round, so the device's share of the work counts. Dropping the
    // recording afterwards keeps it from growing with each round.
    device->Finish();
    device->TakeRecording();
  }
  // One iteration is a full round, so both rates count 1,000 passes for it: a round of 2 ms gives
  // 500,000 passes per second.
  state.SetItemsProcessed(state.iterations() * kPasses);
  state.counters["passes/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kPasses),
                                                  benchmark::Counter::kIsRate);
  // The programs go before the context and the pack they were acquired from. The services are
  // reset last, so that the heap callbacks are still set while these objects are torn down.
  FxReleaseProgram(requests[0].program);
  FxReleaseProgram(requests[1].program);
  FxDestroyRenderContext(context);
  texture->Release();
  FxUninstallShaderPack(holder);
  FxResetFrameStats();
  services = FxHostServices{};
}

void BM_FxReplayElementPassesRecording(benchmark::State& state) { BenchReplay(state, gfx::BackendKind::Recording); }
void BM_FxReplayElementPassesEgl(benchmark::State& state) { BenchReplay(state, gfx::BackendKind::GlSurfaceless); }
BENCHMARK(BM_FxReplayElementPassesRecording)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FxReplayElementPassesEgl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Effect instances on the recording device. An effect of 10,000 live
// one-texture quads (kind B, 100 born a frame, each living 100 frames):
// "Update" steps it one frame, "Record" writes its draw requests, vertices and
// render passes, "Replay" sends the recorded passes to the device (the
// threaded option's draw, which only replays). The figure to read is
// "us_per_1000": microseconds per 1,000 live quads. "Create200" makes and
// releases an instance of 200 nodes (a group over 199 point-sprite emitters),
// in microseconds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effect/fx_data.h"
#include "effect/fx_instance.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "effect/fx_tree.h"
#include "effect/fx_tree_kinds.h"
#include "lib/fx_writer.h"
#include "lib/fxrt_pack.h"
#include "platform/gfx/device.h"

namespace {

// Measures stepping, recording, replaying and creating effect instances. A benchmark first starts
// a Runtime, then writes its effect into this map, then creates instances by name; the acquire
// callback looks the name up here and hands out pointers into the stored bytes. An entry must
// therefore stay unchanged while an instance made from it lives. Instances are released before the
// Runtime goes out of scope and shuts the effect runtime down.
std::map<std::string, Bytes> g_effects;

// Record words are integers keyed by byte offset, so the float goes in as its bit pattern.
void SetFloat(fx_tools::Record& r, std::uint32_t at, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  r.words[at] = u;
}

// An emitter of `count` elements every frame without end, each living `life`.
fx_tools::Record Emitter(std::uint32_t type, std::uint32_t count, std::int32_t life) {
  const FxEmissionFields& f = *FxFindEmissionFields(type);
  fx_tools::Record r;
  r.type = type;
  // The enable flag is a single byte inside a 32-bit word: the offset without its low two bits
  // names the word, and those two bits choose the byte. Offset 0x46 gives word 0x44 and a shift of
  // 16. The OR keeps the neighbouring bytes, and an offset of 0 means there is no flag to set.
  if (f.enable) r.words[f.enable & ~3u] |= 1u << (8 * (f.enable & 3));
  r.words[f.interval_endless & ~3u] |= 1u << (8 * (f.interval_endless & 3));
  r.words[f.life] = static_cast<std::uint32_t>(life);
  r.words[f.count] = count;
  r.words[f.burst_length] = 1;
  r.words[f.burst_count] = 1;
  SetFloat(r, f.interval, 1.0f);
  for (int i = 0; i < 3; ++i) r.words[f.link_modes + 4 * i] = 1;
  return r;
}

// The runtime started on a recording device with the demo shader pack.
class Runtime {
 public:
  // Each failing step returns early and leaves ok_ false, so callers must test ok() before they
  // use the device or create an instance. The callbacks are set before FxInit runs.
  explicit Runtime(bool threaded) {
    FxSetHeap0AllocCallback(Alloc);
    FxSetHeap0FreeCallback(Free);
    FxSetHeap1AllocCallback(Alloc);
    FxSetHeap1FreeCallback(Free);
    FxSetHeap2AllocCallback(Alloc);
    FxSetHeap2FreeCallback(Free);
    // An unknown name leaves the request as it came. The bytes are not copied here, and std::map
    // keeps its entries in place when other effects are added.
    FxSetEffectDataAcquireCallback([](FxDataRequest* r) {
      const auto f = g_effects.find(r->name);
      if (f == g_effects.end()) return;
      r->data = f->second.data();
      r->size = static_cast<std::uint32_t>(f->second.size());
    });
    FxSetInitHookCallback([](FxInitHookRequest* r) { r->address = FxGetShaderPackHolder(); });
    const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
    std::string error;
    if (!fxrt_pack::BuildPack(std::string(root ? root : ".") + "/data_src/fxrt", &pack_, &error)) return;
    vertex_ = fxrt_pack::VertexCatFiles(pack_);
    pixel_ = fxrt_pack::PixelCatFiles(pack_);
    FxShaderPackFiles files{};
    files.vertex_section = vertex_[0].second.data();
    files.vertex_section_size = vertex_[0].second.size();
    files.techniques = vertex_[1].second.data();
    files.techniques_size = vertex_[1].second.size();
    files.pixel_sections = pixel_[0].second.data();
    files.pixel_sections_size = pixel_[0].second.size();
    // The five GPU pass slots come from two lists: entries 2 and 3 of the vertex files fill slots
    // 0 and 1, and entries 1 to 3 of the pixel files fill slots 2 to 4.
    for (int k = 0; k < 2; ++k) {
      files.gpu_pass[k] = vertex_[2 + k].second.data();
      files.gpu_pass_size[k] = vertex_[2 + k].second.size();
    }
    for (int k = 0; k < 3; ++k) {
      files.gpu_pass[2 + k] = pixel_[1 + k].second.data();
      files.gpu_pass_size[2 + k] = pixel_[1 + k].second.size();
    }
    if (!FxInstallShaderPack(FxGetShaderPackHolder(), files)) return;
    gfx::DeviceDesc desc;
    desc.present.back_buffer_width = desc.present.back_buffer_height = 64;
    device_ = gfx::Device::Create(desc);
    FxSceneParams* s = FxGetSceneParams();
    s->view = Mat44Identity();
    s->view(3, 2) = 10.0f;
    s->projection = Mat44Identity();
    s->viewport_width = s->viewport_height = 64;
    ok_ = device_ && FxInit({16, static_cast<std::uint8_t>(threaded), device_.get()});
  }
  // This also runs after a constructor that stopped early. The members are destroyed after this
  // body, so the device and the pack's bytes still exist during the shutdown and the uninstall.
  ~Runtime() {
    FxShutdown();
    FxUninstallShaderPack(FxGetShaderPackHolder());
    FxSetDefaultSceneParams(FxGetSceneParams());
  }
  bool ok() const { return ok_; }
  // Taking the recording and dropping it keeps it from growing over the iterations. It needs a
  // device, so call it only when ok() is true.
  void Flush() {
    device_->Finish();
    device_->TakeRecording();
  }

 private:
  // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
  // up, and one more unit keeps a request of 0 from becoming an empty block. Size 100 with
  // alignment 8 uses 16 and allocates 112 + 16 = 128 bytes.
  static void Alloc(FxHeapAllocRequest* r) {
    const std::uint32_t a = r->alignment < 16 ? 16 : r->alignment;
    r->result = std::aligned_alloc(a, (r->size + a - 1) / a * a + a);
  }
  static void Free(FxHeapFreeRequest* r) { std::free(r->pointer); }

  fxrt_pack::Pack pack_;
  std::vector<std::pair<std::string, Bytes>> vertex_, pixel_;
  std::unique_ptr<gfx::Device> device_;
  bool ok_ = false;
};

// Must equal births per frame times life in TenThousandQuads (100 x 100), because PerThousand
// scales by it.
constexpr std::uint32_t kLive = 10000;

// An instance of the quad effect stepped until 10,000 quads live.
FxInstance* TenThousandQuads() {
  fx_tools::Effect e;
  fx_tools::Record quads = Emitter(kFxTypeKindB, 100, 100);
  quads.names[0x40] = "quad";
  e.root.children.push_back(quads);
  g_effects["quads"] = fx_tools::WriteEffectData(e);
  FxInstance* in = FxCreateInstance({"quads", nullptr});
  if (!in) return nullptr;
  // The population stops growing after about 100 frames, when deaths match births; the further
  // steps make sure the timed loop starts in that steady state.
  for (int i = 0; i < 120; ++i) FxUpdateInstance(in);
  return in;
}

// Call this after the timed loop. The counter is multiplied by the iterations, divided by the time
// and then inverted, which leaves seconds per iteration over 10 x 1e-6: an iteration of 1 ms
// reports 100. The scale uses kLive, while "live" is read from the runtime's statistics, so a
// wrong population shows up there.
void PerThousand(benchmark::State& state) {
  state.counters["live"] = static_cast<double>(FxGetFrameStats()->update[kFxResultKindB]);
  state.counters["us_per_1000"] = benchmark::Counter(
      static_cast<double>(kLive) / 1000.0 * 1e-6,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FxInstanceUpdate(benchmark::State& state) {
  Runtime runtime(false);
  FxInstance* in = runtime.ok() ? TenThousandQuads() : nullptr;
  if (!in) {
    state.SkipWithError("no instance");
    return;
  }
  for (auto _ : state) FxUpdateInstance(in);
  PerThousand(state);
  FxReleaseInstance(in);
}

void BM_FxInstanceRecord(benchmark::State& state) {
  Runtime runtime(false);
  FxInstance* in = runtime.ok() ? TenThousandQuads() : nullptr;
  if (!in) {
    state.SkipWithError("no instance");
    return;
  }
  FxInstanceInternal* internal = FxGetInstanceInternal(in);
  const FxSceneParams* s = FxGetSceneParams();
  for (auto _ : state) {
    FxRecordInstanceDraw(internal, s->view.data(), s->projection.data());
    // No update runs between the records, so the parity is flipped by hand and successive records
    // alternate between its two values.
    internal->parity ^= 1;
    // Emptying the device is kept out of the figure, which covers the recording alone.
    state.PauseTiming();
    runtime.Flush();
    state.ResumeTiming();
  }
  // An empty buffer would mean that the loop timed no real work, so the result is turned into an
  // error.
  if (internal->parse.buffers[0].count == 0) state.SkipWithError("nothing recorded");
  PerThousand(state);
  FxReleaseInstance(in);
  runtime.Flush();
}

void BM_FxInstanceReplay(benchmark::State& state) {
  Runtime runtime(true);
  FxInstance* in = runtime.ok() ? TenThousandQuads() : nullptr;
  if (!in) {
    state.SkipWithError("no instance");
    return;
  }
  // The last update recorded into buffer 0; after the swap every draw replays it.
  FxSwapSceneParams();
  for (auto _ : state) {
    FxBeginFrame();
    FxDrawInstance(in);
    FxEndFrame();
    state.PauseTiming();
    runtime.Flush();
    state.ResumeTiming();
  }
  if (FxGetFrameStats()->draw_calls == 0) state.SkipWithError("nothing drawn");
  PerThousand(state);
  FxReleaseInstance(in);
}

void BM_FxInstanceCreate200(benchmark::State& state) {
  Runtime runtime(false);
  if (!runtime.ok()) {
    state.SkipWithError("no runtime");
    return;
  }
  fx_tools::Effect e;
  fx_tools::Record group = Emitter(kFxTypeGroup, 1, 30);
  for (int i = 0; i < 199; ++i) {
    fx_tools::Record points = Emitter(kFxTypeKindD, 2, 10);
    points.names[0x40] = "point";
    group.children.push_back(points);
  }
  e.root.children.push_back(group);
  g_effects["nodes"] = fx_tools::WriteEffectData(e);
  // Its null check also covers the loop below, which passes each new instance straight to the
  // release.
  FxInstance* warm = FxCreateInstance({"nodes", nullptr});  // keeps the data acquired
  if (!warm) {
    state.SkipWithError("no instance");
    return;
  }
  for (auto _ : state) FxReleaseInstance(FxCreateInstance({"nodes", nullptr}));
  FxReleaseInstance(warm);
}

BENCHMARK(BM_FxInstanceUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FxInstanceRecord)->Unit(benchmark::kMicrosecond);
// With wall time chosen here, us_per_1000 is also based on it; the other three use the CPU time of
// the benchmark thread.
BENCHMARK(BM_FxInstanceReplay)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FxInstanceCreate200)->Unit(benchmark::kMicrosecond);

}  // namespace

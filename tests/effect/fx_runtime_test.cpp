// The runtime's interface as its host drives it: the callbacks, start-up and
// its failures, shutdown, the scene parameters with their double buffer, and
// the frame bracket on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effect/fx_render.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_services.h"
#include "platform/gfx/device.h"
#include "support/log_capture.h"

namespace {

// A host of plain callbacks: heap blocks counted per heap, an init hook that
// answers the runtime's holder, and a record of the shutdown hook's call.
struct Host {
  // One set per heap, indexed by heap number, so a block handed back to the wrong heap stays in
  // its own set and shows up at tear-down.
  std::set<void*> live[3];
  int allocations[3] = {};
  const void* shutdown_address = nullptr;
  int shutdowns = 0;
  bool answer_pack = true;
};
// The callbacks are plain functions and receive nothing but their request, so they find the
// current host through this pointer. It must be set before the runtime can call them and stay set
// until FxShutdown has returned.
Host* g_host = nullptr;

// The block is returned through the request's result field. std::aligned_alloc wants a size that
// is a multiple of the alignment, so the size is rounded up: 20 bytes at alignment 8 become 24.
// Alignments below that of a pointer are raised to it.
template <int kHeap>
void Alloc(FxHeapAllocRequest* r) {
  const std::size_t alignment = std::max<std::size_t>(r->alignment, sizeof(void*));
  r->result = std::aligned_alloc(alignment, (r->size + alignment - 1) / alignment * alignment);
  g_host->live[kHeap].insert(r->result);
  ++g_host->allocations[kHeap];
}
// Frees only a block that this heap handed out and still counts as live. A null pointer, a second
// free or a block of another heap is ignored here.
template <int kHeap>
void Free(FxHeapFreeRequest* r) {
  if (g_host->live[kHeap].erase(r->pointer)) std::free(r->pointer);
}
// Answers with the runtime's own shader pack holder. With answer_pack off it leaves the request
// untouched, which start-up has to treat as a missing pack.
void InitHook(FxInitHookRequest* r) {
  if (!g_host->answer_pack) return;
  r->address = FxGetShaderPackHolder();
  r->size = sizeof(FxShaderPackHolder);
}
void ShutdownHook(FxInitHookRequest* r) {
  g_host->shutdown_address = r->address;
  ++g_host->shutdowns;
}

// Installs a full set of callbacks around a recording device but leaves FxInit to each test, since
// some check the state before start-up or a start-up that fails.
class FxRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    g_host = &host_;
    gfx::DeviceDesc d;
    d.present.back_buffer_width = 64;
    d.present.back_buffer_height = 64;
    device_ = gfx::Device::Create(d);
    ASSERT_TRUE(device_);
    EXPECT_TRUE(FxSetHeap0AllocCallback(Alloc<0>));
    EXPECT_TRUE(FxSetHeap0FreeCallback(Free<0>));
    EXPECT_TRUE(FxSetHeap1AllocCallback(Alloc<1>));
    EXPECT_TRUE(FxSetHeap1FreeCallback(Free<1>));
    EXPECT_TRUE(FxSetHeap2AllocCallback(Alloc<2>));
    EXPECT_TRUE(FxSetHeap2FreeCallback(Free<2>));
    EXPECT_TRUE(FxSetInitHookCallback(InitHook));
    EXPECT_TRUE(FxSetShutdownHookCallback(ShutdownHook));
  }
  // Shuts down even if the test never started the runtime or already stopped it, as a further
  // shutdown does nothing. The heaps are checked afterwards, and g_host is cleared last because
  // the free callbacks need it.
  void TearDown() override {
    FxShutdown();
    for (const auto& heap : host_.live) EXPECT_TRUE(heap.empty()) << "every block handed back";
    g_host = nullptr;
  }
  FxInitRecord Record() { return FxInitRecord{2048, 0, device_.get()}; }
  std::vector<std::string> Calls() {
    device_->Finish();
    return device_->TakeRecording();
  }
  // Counts lines that contain the piece, so a line containing it twice still counts once.
  static int Count(const std::vector<std::string>& lines, const std::string& piece) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(piece) != std::string::npos; }));
  }

  Host host_;
  std::unique_ptr<gfx::Device> device_;
};

// The scene record can be read and written before FxInit, and start-up keeps what the host has put
// there instead of restoring the defaults.
TEST_F(FxRuntime, SceneParametersHaveTheirDefaultsBeforeStartUp) {
  ASSERT_FALSE(FxIsInitialised());
  const FxSceneParams* s = FxGetSceneParams();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->view(0, 0), 0.0f) << "zero matrices";
  EXPECT_EQ(s->projection(3, 3), 0.0f);
  EXPECT_EQ(s->viewport_width, 0u);
  EXPECT_EQ(s->near_plane, 1.0f);
  EXPECT_EQ(s->far_plane, 10000.0f);
  EXPECT_EQ(s->fov_degrees, 45.0f);
  EXPECT_EQ(s->light_direction[0], -1.0f);
  EXPECT_EQ(s->light_direction[2], 0.2f);
  EXPECT_EQ(s->light_colour[1], 0.6f);
  EXPECT_EQ(s->ambient_colour[2], 0.3f);
  EXPECT_EQ(s->fog_colour[0], 0.1f);
  EXPECT_EQ(s->fog[0], 0.0f);
  EXPECT_EQ(s->fog[1], 1.0f);
  EXPECT_EQ(s->global_scale, 1.0f);
  EXPECT_EQ(s->game_target, nullptr);
  EXPECT_EQ(s->game_depth, nullptr);

  // What the host writes before start-up stays.
  FxGetSceneParams()->far_plane = 500.0f;
  ASSERT_TRUE(FxInit(Record()));
  EXPECT_EQ(FxGetSceneParams()->far_plane, 500.0f);
}

TEST_F(FxRuntime, AFailedStartUpLeavesNothingBehind) {
  struct Case {
    const char* what;
    bool heap;
    bool device;
    bool hook;
    bool pack;
    const char* logged;
  };
  // Each row takes away one thing start-up needs and names the text it must log. A missing hook
  // and a hook without an answer end in the same message.
  const Case cases[] = {
      {"no heap 0", false, true, true, true, "heap 0 gives no memory"},
      {"no device", true, false, true, true, "no device"},
      {"no init hook", true, true, false, true, "no shader pack"},
      {"the hook answers no pack", true, true, true, false, "no shader pack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both callbacks and the answer flag are set again for every row, so nothing carries over from
    // the previous one. A null callback removes the one installed before.
    FxSetHeap0AllocCallback(c.heap ? Alloc<0> : nullptr);
    FxSetInitHookCallback(c.hook ? InitHook : nullptr);
    host_.answer_pack = c.pack;
    LogCapture log;
    FxInitRecord r = Record();
    if (!c.device) r.device = nullptr;
    EXPECT_FALSE(FxInit(r));
    EXPECT_FALSE(FxIsInitialised());
    EXPECT_TRUE(log.Has(LogLevel::Error, {c.logged})) << log.All();
    EXPECT_EQ(FxGetRenderContext(), nullptr);
    EXPECT_TRUE(host_.live[0].empty()) << "the render context and the probe went back";
  }
  // The shutdown hook pairs with a start-up that succeeded, so four failed attempts must not call
  // it.
  EXPECT_EQ(host_.shutdowns, 0);
}

TEST_F(FxRuntime, StartUpAndShutdownGoThroughTheHost) {
  ASSERT_TRUE(FxInit(Record()));
  EXPECT_TRUE(FxIsInitialised());
  ASSERT_NE(FxGetRenderContext(), nullptr);
  EXPECT_GE(host_.allocations[0], 2) << "the 8-byte probe, then the render context";
  // Two or more allocations but one live block: the probe was freed again during start-up.
  EXPECT_EQ(host_.live[0].size(), 1u) << "only the render context stays";

  // The renderer's allocator: kind 0 is heap 0, kind 1 heap 2, kind 2 heap 1.
  FxAllocator& allocator = FxGetAllocator();
  void* kinds[3];
  // One block per kind; looking each up in the live sets shows which heap served it. They are
  // freed below with the same kind, or they would fail the tear-down check.
  for (std::uint32_t k = 0; k < 3; ++k) kinds[k] = allocator.Alloc(k, 24, 8);
  EXPECT_TRUE(host_.live[0].count(kinds[0]));
  EXPECT_TRUE(host_.live[2].count(kinds[1]));
  EXPECT_TRUE(host_.live[1].count(kinds[2]));
  EXPECT_EQ(allocator.Alloc(3, 24, 8), nullptr);
  for (std::uint32_t k = 0; k < 3; ++k) allocator.Free(k, kinds[k]);

  FxShutdown();
  EXPECT_FALSE(FxIsInitialised());
  EXPECT_EQ(FxGetRenderContext(), nullptr);
  EXPECT_EQ(host_.shutdowns, 1);
  EXPECT_EQ(host_.shutdown_address, FxGetShaderPackHolder()) << "the init hook's answer comes back";
  FxShutdown();
  EXPECT_EQ(host_.shutdowns, 1) << "a second shutdown does nothing";
}

TEST_F(FxRuntime, TheFrameBracketNeverEndsTheGamesScene) {
  ASSERT_TRUE(FxInit(Record()));
  FxRenderContext* c = FxGetRenderContext();
  // Discards what start-up recorded, so the counts below cover only the frames.
  Calls();

  // On its own the bracket opens and closes a scene of its own.
  FxBeginFrame();
  // Set by hand inside the frame, so that the zero expected afterwards must come from the end of
  // the frame.
  c->applied_valid = 1;
  FxSetBlendMode(c, 4);
  FxEndFrame();
  auto calls = Calls();
  EXPECT_EQ(Count(calls, "BeginScene"), 1);
  EXPECT_EQ(Count(calls, "EndScene"), 1);
  EXPECT_EQ(c->applied_valid, 0);
  EXPECT_EQ(c->requested.blend, 0u) << "the end resets the per-pass state";

  // Inside the game's scene the passes draw in it and leave it open.
  ASSERT_FALSE(gfx::Failed(device_->BeginScene()));
  for (int pass = 0; pass < 2; ++pass) {
    FxBeginFrame();
    FxEndFrame();
  }
  EXPECT_FALSE(gfx::Failed(device_->EndScene())) << "the game's scene was still open";
  calls = Calls();
  EXPECT_EQ(Count(calls, "BeginScene"), 1);
  EXPECT_EQ(Count(calls, "EndScene"), 1);
}

// The host keeps writing through one live pointer. Each swap copies that record into one of two
// back copies and returns its index, first 1 and then 0, and draws read the copy filled last.
TEST_F(FxRuntime, TheThreadedOptionDrawsFromTheOtherBackCopy) {
  FxInitRecord r = Record();
  r.threaded = 1;
  ASSERT_TRUE(FxInit(r));
  FxSceneParams* live = FxGetSceneParams();
  live->far_plane = 100.0f;
  EXPECT_EQ(FxSwapSceneParams(), 1u);
  EXPECT_EQ(FxGetDrawSceneParams()->far_plane, 100.0f) << "frame N's copy";
  // Written after the swap, so the draw side must go on reading 100 until the next swap brings 200
  // across.
  live->far_plane = 200.0f;
  EXPECT_EQ(FxGetDrawSceneParams()->far_plane, 100.0f) << "the next update does not reach the draw";
  EXPECT_EQ(FxSwapSceneParams(), 0u);
  EXPECT_EQ(FxGetDrawSceneParams()->far_plane, 200.0f);

  // The option is read at start-up, so the runtime is stopped and started again to try it switched
  // off.
  FxShutdown();
  r.threaded = 0;
  ASSERT_TRUE(FxInit(r));
  EXPECT_EQ(FxGetDrawSceneParams(), FxGetSceneParams()) << "without the option draws read the live record";
}

}  // namespace

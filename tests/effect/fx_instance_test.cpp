// Instances through the runtime's interface on the recording device: creation
// by name through the effect-data cache and its failures, release and the
// cache sweeps, the placement an update hands the tree, stop and restart, and
// drawing (record and replay, the vertex copies, the per-instance constants).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effect/fx_cache.h"
#include "effect/fx_gpu_pass_fixture.h"
#include "effect/fx_instance.h"
#include "effect/fx_pack_fixture.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "effect/fx_tree.h"
#include "effect/fx_tree_fixture.h"
#include "lib/effect_set_writer.h"
#include "lib/fx_writer.h"
#include "platform/gfx/device.h"
#include "support/log_capture.h"

namespace {

using fx_tree_fixture::Emission;

// The host: heap 0 counted (and made to fail on request), effect data and
// models served by name from mutable copies, every data acquire and release
// logged by name.
struct Host {
  // Blocks handed out by Alloc and not yet given back through Free. TearDown expects this to be
  // empty, so a block the runtime forgets fails whichever test caused it.
  std::set<void*> live;
  int fail_after = -1;  // allocations left before they fail; -1 never
  // The runtime is given pointers into these byte vectors, so an entry must not be replaced or
  // erased while something acquired under its name is still in use.
  std::map<std::string, Bytes> effects, models;
  std::vector<std::string> log;
  int Count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }
};
// The callbacks are plain functions that receive only a request, so they reach the current test's
// Host through this pointer.
Host* g_host = nullptr;

// Once fail_after reaches 0 it stays there, and every further request gets null until the test
// sets it back to -1. With 1, the first request succeeds and the second fails.
void Alloc(FxHeapAllocRequest* r) {
  if (g_host->fail_after == 0) {
    r->result = nullptr;
    return;
  }
  if (g_host->fail_after > 0) --g_host->fail_after;
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 20
  // bytes at alignment 16 become (20 + 15) / 16 * 16 = 32. A request for 0 bytes counts as 1 and
  // still gets a block of its own. The arithmetic needs a nonzero alignment, which the
  // pointer-size minimum ensures.
  const std::size_t alignment = std::max<std::size_t>(r->alignment, sizeof(void*));
  r->result = std::aligned_alloc(alignment,
                                 (std::max<std::size_t>(r->size, 1) + alignment - 1) / alignment * alignment);
  g_host->live.insert(r->result);
}
void Free(FxHeapFreeRequest* r) {
  // Only pointers found in the live set are freed. Null or a pointer Alloc did not hand out erases
  // nothing and is ignored.
  if (g_host->live.erase(r->pointer)) std::free(r->pointer);
}
// The request is logged before the lookup, so an acquire that finds nothing is in the log too. For
// an unknown name the data and size fields are left as they came in.
void Serve(std::map<std::string, Bytes>& table, const char* what, FxDataRequest* r) {
  g_host->log.push_back(std::string("acquire ") + what + " " + r->name);
  const auto f = table.find(r->name);
  if (f == table.end()) return;
  r->data = f->second.data();
  r->size = static_cast<std::uint32_t>(f->second.size());
}
void EffectAcquire(FxDataRequest* r) { Serve(g_host->effects, "effect", r); }
void ModelAcquire(FxDataRequest* r) { Serve(g_host->models, "model", r); }
// A release is only noted: the bytes stay in the host's map and can be served again under the same
// name.
void EffectRelease(FxDataRequest* r) { g_host->log.push_back(std::string("release effect ") + r->name); }
void ModelRelease(FxDataRequest* r) { g_host->log.push_back(std::string("release model ") + r->name); }
void InitHook(FxInitHookRequest* r) { r->address = FxGetShaderPackHolder(); }

// Wraps one record as the only child of the root. The length is given in updates as the stop and
// restart test sees it: 5 lets five updates pass and ends on the sixth.
fx_tools::Effect OneNode(const fx_tools::Record& r, std::uint32_t length = 0) {
  fx_tools::Effect e;
  e.length = length;
  e.root.children.push_back(r);
  return e;
}

// A point-sprite node emitting `count` elements every unit without end.
fx_tools::Record Points(std::uint32_t count = 4) {
  Emission m;
  m.interval_endless = true;
  m.life = 30;
  m.count = count;
  fx_tools::Record r = fx_tree_fixture::Node(4, m);
  r.names[0x40] = "spark";
  return r;
}

// A file that cannot be opened reads as an empty string, without an error of its own.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test starts with an initialised runtime, counted memory and its own device. SetUp and
// TearDown bracket the process-wide state (callbacks, scene parameters, shader pack, cache and
// instance lists), and TearDown also checks that the test left nothing in it.
class FxInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This comes before any callback is installed, since Alloc and the others use g_host without
    // checking it.
    g_host = &host_;
    gfx::DeviceDesc d;
    d.present.back_buffer_width = 64;
    d.present.back_buffer_height = 64;
    device_ = gfx::Device::Create(d);
    ASSERT_TRUE(device_);
    // All three heaps go to the same pair of functions, so the live set and the fail_after
    // countdown cover allocations from any of them, in the order they arrive.
    FxSetHeap0AllocCallback(Alloc);
    FxSetHeap0FreeCallback(Free);
    FxSetHeap1AllocCallback(Alloc);
    FxSetHeap1FreeCallback(Free);
    FxSetHeap2AllocCallback(Alloc);
    FxSetHeap2FreeCallback(Free);
    FxSetEffectDataAcquireCallback(EffectAcquire);
    FxSetEffectDataReleaseCallback(EffectRelease);
    FxSetModelAcquireCallback(ModelAcquire);
    FxSetModelReleaseCallback(ModelRelease);
    FxSetTextureAcquireCallback(nullptr);
    FxSetTextureReleaseCallback(nullptr);
    FxSetInitHookCallback(InitHook);
    // The pack goes into the same holder that InitHook hands out, and it has to be there before
    // Start runs FxInit.
    ASSERT_TRUE(FxInstallShaderPack(FxGetShaderPackHolder(), pack_files_.View()));
    ASSERT_TRUE(Start(false));
  }
  void TearDown() override {
    // Shutdown goes first because the checks below look at what is left after it: caches and
    // instance list empty, every block returned. The data callbacks are cleared only afterwards,
    // so releases made during shutdown still reach the log.
    FxShutdown();
    // The scene parameters are global and Start changes them, so they go back to their defaults
    // for whatever runs next.
    FxSetDefaultSceneParams(FxGetSceneParams());
    FxUninstallShaderPack(FxGetShaderPackHolder());
    EXPECT_TRUE(FxRingEmpty(FxInstanceList())) << "every instance released";
    EXPECT_TRUE(FxRingEmpty(FxCacheList(FxCacheKind::Effect)));
    EXPECT_TRUE(FxRingEmpty(FxCacheList(FxCacheKind::Model)));
    EXPECT_TRUE(host_.live.empty()) << host_.live.size() << " blocks not handed back";
    FxSetEffectDataAcquireCallback(nullptr);
    FxSetEffectDataReleaseCallback(nullptr);
    FxSetModelAcquireCallback(nullptr);
    FxSetModelReleaseCallback(nullptr);
    g_host = nullptr;
  }
  // Shuts down first so that a test can start again with the other threading option after SetUp
  // has already started the runtime. Returns the result of FxInit.
  bool Start(bool threaded) {
    FxShutdown();
    FxSetDefaultSceneParams(FxGetSceneParams());
    FxSceneParams* s = FxGetSceneParams();
    s->view = Mat44Identity();
    // Translations sit in row 3, so a point at the world origin ends up at view z = 10, between
    // the near and far planes.
    s->view(3, 2) = 10.0f;
    // A left-handed perspective: near 1, far 100, w = view z.
    std::memset(static_cast<void*>(&s->projection), 0, sizeof s->projection);
    s->projection(0, 0) = s->projection(1, 1) = 2.0f;
    // Depth before the divide is (100 z - 100) / 99 with w = z: z = 1 gives 0 / 1 = 0, and z = 100
    // gives 100 / 100 = 1.
    s->projection(2, 2) = 100.0f / 99.0f;
    s->projection(3, 2) = -100.0f / 99.0f;
    s->projection(2, 3) = 1.0f;
    s->viewport_width = s->viewport_height = 64;
    return FxInit({16, static_cast<std::uint8_t>(threaded), device_.get()});
  }
  // The null data pointer makes the runtime look the effect up by name through its cache and the
  // acquire callback.
  FxInstance* Create(const char* name) { return FxCreateInstance({name, nullptr}); }
  // Replaces the host's bytes for this name before creating, so it must not be used for a name
  // that an instance is still playing.
  FxInstance* Create(const char* name, const fx_tools::Effect& e) {
    host_.effects[name] = fx_tools::WriteEffectData(e);
    return Create(name);
  }
  // Finishes the device's pending work and takes the lines recorded since the last call. Calling
  // it and dropping the result is how tests discard earlier calls.
  std::vector<std::string> Calls() {
    device_->Finish();
    return device_->TakeRecording();
  }
  // Counts lines that contain the piece anywhere, not only at the start; a line holding it twice
  // counts once.
  static int CountCalls(const std::vector<std::string>& lines, const std::string& piece) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(piece) != std::string::npos; }));
  }
  // Returns how many recorded lines mention a draw in one whole frame. Lines left over from
  // creation or updates are taken away first, so they do not count.
  int DrawOnce(FxInstance* in) {
    Calls();
    FxBeginFrame();
    FxDrawInstance(in);
    FxEndFrame();
    return CountCalls(Calls(), "Draw");
  }

  Host host_;
  // Held for the whole test because SetUp installs a view of these files and TearDown uninstalls
  // it only at the end.
  fx_pack_fixture::PackFiles pack_files_;
  std::unique_ptr<gfx::Device> device_;
};

TEST_F(FxInstanceTest, InstancesOfOneNameShareOneAcquire) {
  FxInstance* a = Create("sparks", OneNode(Points()));
  FxInstance* b = Create("sparks");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Two instances and a single acquire: the second creation found the node the first one had put
  // into the cache.
  EXPECT_EQ(host_.Count("acquire effect sparks"), 1);
  EXPECT_STREQ(FxGetInstanceName(a), "sparks");
  FxReleaseInstance(a);
  EXPECT_EQ(host_.Count("release effect sparks"), 0) << "the second instance still uses the data";
  FxReleaseInstance(b);
  EXPECT_EQ(host_.Count("release effect sparks"), 1);

  // Caller-given data takes no cache reference and gives none back, even
  // when its name is also played through the cache.
  FxInstance* cached = Create("sparks");
  // These bytes belong to the test and have to outlive the instance made from them.
  Bytes own = fx_tools::WriteEffectData(OneNode(Points()));
  FxInstance* given = FxCreateInstance({"sparks", own.data(), static_cast<std::uint32_t>(own.size())});
  ASSERT_NE(given, nullptr);
  FxReleaseInstance(given);
  EXPECT_EQ(host_.Count("release effect sparks"), 1) << "the cached instance keeps its node";
  FxReleaseInstance(cached);
  EXPECT_EQ(host_.Count("release effect sparks"), 2);
  // Two acquires in total: the first pair shared one, and the cached instance needed a second
  // because the last release had given the data back. The caller's own data added none.
  EXPECT_EQ(host_.Count("acquire effect sparks"), 2);

  // A name longer than the stored 127 characters releases its own node.
  const std::string long_name(200, 'x');
  host_.effects[long_name] = fx_tools::WriteEffectData(OneNode(Points()));
  FxInstance* l = FxCreateInstance({long_name.c_str(), nullptr});
  ASSERT_NE(l, nullptr);
  // The stored name is cut, yet the release below must be logged under the full 200 characters.
  // Finding the node again by the stored name would miss it and leave it in the cache.
  EXPECT_EQ(std::string(FxGetInstanceName(l)), long_name.substr(0, 127));
  FxReleaseInstance(l);
  EXPECT_EQ(host_.Count("release effect " + long_name), 1);
  // Releasing null is allowed and does nothing.
  FxReleaseInstance(nullptr);
}

TEST_F(FxInstanceTest, TheReferenceTableIsTheEffectDatas) {
  fx_tools::Effect e = OneNode(Points());
  e.references = {{"first", 0, {}}, {"second", 0, {}}};
  FxInstance* in = Create("referring", e);
  ASSERT_NE(in, nullptr);
  const FxReferenceTable* table = FxGetInstanceReferenceTable(in);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 2);
  const FxInstanceInternal* internal = FxGetInstanceInternal(in);
  const auto* blob = static_cast<const std::uint8_t*>(internal->parse.top.blob);
  // The table is not a copy: its address lies inside the effect data, at the offset the data
  // itself gives. It is therefore valid only as long as that data is.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(table),
            blob + FxEffectReferenceTableOffset(blob, internal->parse.top.size));
  FxReleaseInstance(in);
  EXPECT_EQ(FxGetInstanceReferenceTable(nullptr), nullptr);
}

TEST_F(FxInstanceTest, AFailedCreationLeavesTheCachesAsTheyWere) {
  host_.effects["garbage"] = Bytes(64, 0x5A);
  Emission keyed;
  keyed.keys = {{0, 0, 0, 2, 0.0f}};
  keyed.life = 0;  // key mode without a life cannot run
  host_.effects["untimed"] = fx_tools::WriteEffectData(OneNode(fx_tree_fixture::Node(3, keyed)));
  host_.effects["good"] = fx_tools::WriteEffectData(OneNode(Points()));
  struct Case {
    const char* what;
    const char* name;
    int fail_after;  // -1: memory never runs out
    const char* logged;
  };
  const Case cases[] = {
      {"no name", nullptr, -1, nullptr},
      {"no data", "missing", -1, "no data for effect \"missing\""},
      {"data refused by its check", "garbage", -1, "refused"},
      {"timing that cannot run", "untimed", -1, "cannot run"},
      {"no memory for the cache node", "good", 0, "no memory for the cache node"},
      {"no memory for the instance", "good", 1, "no memory for an instance"},
      {"no memory for the work block", "good", 2, "cannot be played"},
  };
  // The memory cases depend on the order of allocations during a creation: cache node, instance,
  // work block. A count of 0 fails the first, 1 lets the node through and fails the instance, and
  // 2 fails the work block. Another allocation in between would shift which message appears.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.log.clear();
    LogCapture log;
    host_.fail_after = c.fail_after;
    EXPECT_EQ(FxCreateInstance({c.name, nullptr}), nullptr);
    // Memory works again before the checks, so only the creation itself runs short.
    host_.fail_after = -1;
    if (c.logged) {
      EXPECT_TRUE(log.Has(LogLevel::Error, {c.logged})) << log.All();
    }
    EXPECT_TRUE(FxRingEmpty(FxCacheList(FxCacheKind::Effect)));
    EXPECT_TRUE(FxRingEmpty(FxInstanceList()));
    int acquired = 0, released = 0;
    for (const std::string& e : host_.log) {
      // The prefix "acquire effect " has 15 characters, so substr(15) is the name. Only names the
      // host has data for count as acquired: the request for "missing" is logged but handed
      // nothing over, so no release is due for it.
      acquired += e.rfind("acquire effect", 0) == 0 && host_.effects.count(e.substr(15));
      released += e.rfind("release effect", 0) == 0;
    }
    EXPECT_EQ(acquired, released) << "whatever was acquired went back";
  }
  // Checked once after all cases, so a block leaked by any of them would show up here.
  EXPECT_EQ(host_.live.size(), 1u) << "only the render context holds memory";
}

TEST_F(FxInstanceTest, PlacementFromAnglesOrAHostMatrix) {
  FxInstance* in = Create("sparks", OneNode(Points()));
  ASSERT_NE(in, nullptr);
  FxInstanceInternal* internal = FxGetInstanceInternal(in);
  ASSERT_NE(internal, nullptr);

  // Angles (0, pi/2, 0) turn the x axis into (0, 0, -1).
  in->placement[0] = 5.0f;
  // Slot 0 is the x position, slot 4 the angle about y and slot 6 the x scale, as the checks after
  // the update show. The angle is a rounded pi/2 whose cosine is not exactly 0, hence the
  // tolerance.
  in->placement[4] = 1.5707964f;
  in->placement[6] = 2.0f;
  FxUpdateInstance(in);
  EXPECT_NEAR(internal->placement[0], 0.0f, 1e-6f);
  EXPECT_NEAR(internal->placement[2], -1.0f, 1e-6f);
  EXPECT_EQ(internal->placement[12], 5.0f);
  EXPECT_EQ(internal->scale[0], 2.0f);
  const FxTreeRoot* root = FxTreeOf(&internal->parse);
  EXPECT_EQ(root->position[0], 5.0f);
  EXPECT_NEAR(root->placement.basis[0], 0.0f, 1e-6f) << "the tree's 3x3 is the rotation with its scale";
  EXPECT_NEAR(root->placement.basis[2], -1.0f, 1e-6f);

  // Axis rows of length 2 are made unit with a scale of 2; a row within
  // 0.000001 of unit length stays as it is.
  Mat44 m = Mat44Identity();
  m(0, 0) = 2.0f;
  m(1, 1) = 1.0000005f;
  // Row 2 becomes (0, 2, 1) with length sqrt(5) = 2.236, which normalises to (0, 0.894, 0.447).
  // Row 1 is off unit length by only 0.0000005, so it is kept, and its scale is reported as
  // 1.0000005 rather than 1.
  m(2, 1) = 2.0f;
  m(3, 0) = 3.0f;
  m(3, 1) = 4.0f;
  in->caller_matrix = &m;
  // With a matrix set, the position comes from its row 3: x is now 3, although placement[0] still
  // says 5.
  FxUpdateInstance(in);
  const float expect[3][3] = {{1, 0, 0}, {0, 1.0000005f, 0}, {0, 0.8944272f, 0.4472136f}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(internal->placement[4 * r + c], expect[r][c], 1e-6f) << r << "," << c;
  EXPECT_EQ(internal->scale[0], 2.0f);
  EXPECT_EQ(internal->scale[1], 1.0000005f);
  EXPECT_NEAR(internal->scale[2], std::sqrt(5.0f), 1e-6f);
  EXPECT_EQ(internal->placement[12], 3.0f);
  EXPECT_EQ(in->caller_matrix, &internal->host_matrix) << "the handle points at the instance's copy";
  EXPECT_EQ(internal->host_matrix(0, 0), 2.0f) << "copied unchanged";
  // After the first update the handle no longer refers to this local matrix, so changing it has no
  // effect. To move the instance, a host has to set caller_matrix again.
  m(3, 0) = 99.0f;
  FxUpdateInstance(in);
  EXPECT_EQ(internal->placement[12], 3.0f) << "the copy, not the host's matrix, places the next update";

  // The depth of the position seen through the camera.
  const FxSceneParams* s = FxGetSceneParams();
  const float z = 10.0f;  // the position (3, 4, 0) moved by the view
  const float w = z * s->projection(2, 3) + s->projection(3, 3);
  // With z = 10 and w = 10 this is (1000 - 100) / 99 / 10, about 0.909.
  EXPECT_NEAR(FxGetInstanceDepth(in), (z * s->projection(2, 2) + s->projection(3, 2)) / w, 1e-5f);
  FxReleaseInstance(in);
}

TEST_F(FxInstanceTest, StopRestartAndTheFinishedTest) {
  FxInstance* in = Create("timed", OneNode(Points(), 5));
  ASSERT_NE(in, nullptr);
  FxTreeRoot* root = FxTreeOf(&FxGetInstanceInternal(in)->parse);
  for (int i = 0; i < 5; ++i) {
    FxUpdateInstance(in);
    EXPECT_FALSE(FxIsInstanceFinished(in));
  }
  EXPECT_GT(FxGetFrameStats()->update[kFxResultKindD], 0u) << "the update's live counts reach the statistics";
  FxUpdateInstance(in);
  EXPECT_TRUE(FxIsInstanceFinished(in)) << "length 5 ends on update 6";

  // A restart plays again from 0 and clears the stop request.
  in->stop_request = 1;
  // The instance has already finished here, so the restart must also undo the finished state, not
  // just reset the time.
  FxRestartInstance(in);
  EXPECT_EQ(in->stop_request, 0);
  EXPECT_EQ(root->elapsed, 0);
  EXPECT_FALSE(FxIsInstanceFinished(in));

  // The stop request reaches the tree while set; cleared, the tree resumes once.
  in->stop_request = 1;
  FxUpdateInstance(in);
  EXPECT_EQ(root->stop, 1);
  // Sampled after the first stopping update and compared after the second. Elements live 30 units,
  // so none runs out in between and a higher count could only come from new emission.
  const std::uint32_t live = FxGetFrameStats()->update[kFxResultKindD];
  FxUpdateInstance(in);
  EXPECT_EQ(FxGetFrameStats()->update[kFxResultKindD], live) << "nothing new is emitted while stopping";
  in->stop_request = 0;
  FxUpdateInstance(in);
  EXPECT_EQ(root->stop, 0);
  EXPECT_GT(FxGetFrameStats()->update[kFxResultKindD], live) << "emission goes on";

  // A handle without an instance behind it is never finished and ignored.
  FxInstance empty = *in;
  // Only the local copy of the handle loses its instance; the original keeps its pointer and is
  // released normally at the end.
  empty.internal = nullptr;
  EXPECT_FALSE(FxIsInstanceFinished(&empty));
  FxUpdateInstance(&empty);
  FxRestartInstance(&empty);
  FxDrawInstance(&empty);
  FxReleaseInstance(in);
}

TEST_F(FxInstanceTest, TwoDrawsAfterOneUpdateAlternateTheVertexCopies) {
  FxInstance* in = Create("sparks", OneNode(Points()));
  ASSERT_NE(in, nullptr);
  FxInstanceInternal* internal = FxGetInstanceInternal(in);
  FxUpdateInstance(in);
  EXPECT_EQ(internal->parity, 0u);
  EXPECT_GT(DrawOnce(in), 0);
  EXPECT_EQ(internal->parity, 1u);
  // Kept to compare with the second draw: recording must start the buffer afresh, or the count
  // would grow with each draw.
  const std::uint32_t passes = internal->parse.buffers[0].count;
  EXPECT_GT(passes, 0u);
  EXPECT_GT(DrawOnce(in), 0);
  EXPECT_EQ(internal->parity, 0u) << "the second draw recorded into the other copy";
  EXPECT_EQ(internal->parse.buffers[0].count, passes) << "both draws recorded the same passes";
  // The replay reads the copy the recording just wrote.
  const FxElementPass* pass = internal->parse.buffers[0].element_passes;
  ASSERT_NE(pass, nullptr);
  EXPECT_NE(pass->vertex_buffer, nullptr);

  // A finished instance records nothing and draws nothing.
  in->stop_request = 1;
  // The bound keeps a node that never finishes from hanging the test; 40 updates are more than the
  // 30 units an element lives.
  for (int i = 0; i < 40 && !FxIsInstanceFinished(in); ++i) FxUpdateInstance(in);
  ASSERT_TRUE(FxIsInstanceFinished(in));
  EXPECT_EQ(DrawOnce(in), 0);
  EXPECT_EQ(internal->parse.buffers[0].count, 0u);
  FxReleaseInstance(in);
}

TEST_F(FxInstanceTest, TheThreadedOptionRecordsAtTheUpdateAndReplaysTheOtherBuffer) {
  // SetUp has started the runtime without threading, so it is started again before any instance
  // exists.
  ASSERT_TRUE(Start(true));
  FxInstance* in = Create("sparks", OneNode(Points()));
  ASSERT_NE(in, nullptr);
  FxInstanceInternal* internal = FxGetInstanceInternal(in);
  FxUpdateInstance(in);
  EXPECT_GT(internal->parse.buffers[0].count, 0u) << "recorded into the buffer of swap flag 0";
  EXPECT_EQ(internal->parse.buffers[1].count, 0u);
  // Updates record into the buffer of the current swap flag and draws replay the other one. With
  // the flag at 0 the draw looks at buffer 1, which is still empty.
  EXPECT_EQ(DrawOnce(in), 0) << "the other buffer holds nothing yet";
  // The swap returns the new flag. With 1, draws read buffer 0, filled by the update above, and
  // the next update records into buffer 1.
  EXPECT_EQ(FxSwapSceneParams(), 1u);
  EXPECT_GT(DrawOnce(in), 0) << "after the swap the draw replays what the update recorded";
  EXPECT_EQ(internal->parity, 1u);
  FxUpdateInstance(in);
  EXPECT_GT(internal->parse.buffers[1].count, 0u);
  FxReleaseInstance(in);
}

TEST_F(FxInstanceTest, PerInstanceConstants) {
  FxInstance* in = Create("sparks", OneNode(Points()));
  ASSERT_NE(in, nullptr);
  in->offset[1] = 2.0f;
  in->colour[0] = 0.5f;
  in->alpha = 0.25f;
  // A copy, so the changes below do not touch the runtime's own scene parameters.
  FxSceneParams s = *FxGetSceneParams();
  s.view = Mat44Identity();
  s.view(3, 0) = -4.0f;  // the camera stands at x = 4
  s.view(0, 1) = 0.0f;
  s.light_direction[0] = 0.0f;
  s.light_direction[1] = 3.0f;
  s.light_direction[2] = 4.0f;
  s.fog_colour[2] = 0.7f;
  float vb[kFxVertexRegisters * 4], pb[kFxPixelRegisters * 4];
  FxFillInstanceConstants(in, &s, vb, pb);
  const auto v = [&](int r, int c) { return vb[4 * r + c]; };
  // Pixel registers are numbered from 1 but their block starts at index 0, so register r begins at
  // float 4 * (r - 1). Vertex registers start at 0 and need no shift.
  const auto p = [&](int r, int c) { return pb[4 * (r - 1) + c]; };
  // The view's x translation, stored at row 3, column 0, arrives as the fourth component of the
  // first view register.
  EXPECT_EQ(v(kFxRegView + 0, 3), -4.0f) << "matrices go by columns";
  EXPECT_EQ(v(kFxRegProjection + 2, 3), s.projection(3, 2));
  EXPECT_EQ(v(kFxRegOffset, 1), 2.0f);
  EXPECT_EQ(v(kFxRegOffset, 3), 0.0f);
  // The direction is made unit length on the way: (0, 3, 4) has length 5 and becomes (0, 0.6,
  // 0.8).
  EXPECT_NEAR(v(kFxRegLightDir, 1), 0.6f, 1e-6f);
  EXPECT_NEAR(v(kFxRegLightDir, 2), 0.8f, 1e-6f);
  EXPECT_EQ(v(kFxRegLightDir, 3), 1.0f);
  EXPECT_EQ(v(kFxRegLightColour, 0), s.light_colour[0]);
  EXPECT_EQ(v(kFxRegAmbient, 2), s.ambient_colour[2]);
  EXPECT_EQ(v(kFxRegEmission, 0), 0.2f);
  EXPECT_EQ(v(kFxRegEmission, 3), 0.0f);
  EXPECT_NEAR(v(kFxRegFalloffParam, 0), 4.0f, 1e-6f) << "the camera position";
  EXPECT_EQ(p(kFxRegColourScale, 0), 0.5f);
  EXPECT_EQ(p(kFxRegColourScale, 1), 1.0f);
  EXPECT_EQ(p(kFxRegColourScale, 3), 0.25f);
  EXPECT_EQ(p(kFxRegFogColour, 2), 0.7f);
  EXPECT_EQ(p(kFxRegFogColour, 3), 1.0f);
  Mat44 product;
  Mat44 inverse;
  // Reads the registers back with row and column swapped, undoing the column order, so that the
  // product with the original projection should be the identity.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) inverse(r, c) = p(kFxRegInvProjection + c, r);
  Mat44Multiply(product, s.projection, inverse);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-4f);

  // Without a direction the light stays zero; a singular view puts the camera
  // at the origin and a singular projection inverts to the identity.
  s.light_direction[1] = s.light_direction[2] = 0.0f;
  std::memset(static_cast<void*>(&s.view), 0, sizeof s.view);
  std::memset(static_cast<void*>(&s.projection), 0, sizeof s.projection);
  // The same arrays are filled a second time. The light and camera entries held 0.6 and 4 before,
  // so the zeros below prove they were written again and not skipped.
  FxFillInstanceConstants(in, &s, vb, pb);
  EXPECT_EQ(v(kFxRegLightDir, 1), 0.0f);
  EXPECT_EQ(v(kFxRegFalloffParam, 0), 0.0f);
  EXPECT_EQ(p(kFxRegInvProjection + 1, 1), 1.0f);
  EXPECT_EQ(p(kFxRegInvProjection + 1, 0), 0.0f);
  FxReleaseInstance(in);
}

// Every demo effect set's effects, served by their set names, play and draw.
// A type-5 node draws through its GPU element pass: the first draw
// initialises, updates and draws its elements, a draw without an update only
// draws, a restart copies the first state back before the update, and the
// elements drawn go to the GPU-pass word of the frame statistics. The pass
// goes with the instance.
TEST_F(FxInstanceTest, GpuElementPassesDrawWithTheInstance) {
  // Taken before the instance exists, to be compared after its release.
  const std::uint32_t default_pool = device_->DefaultPoolCount();
  FxInstance* in = Create("gpu", fx_tools::ParseEffectText(fx_gpu_fixture::GpuEffect(
                                     std::string(fx_gpu_fixture::kFiveResting) + "    set draw_enable 1\n")));
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(FxGpuElementPassesListed(), 1u);
  // Matches the whole line for a draw of five points, so it counts how many of the pass's stages
  // ran, not how many elements were drawn.
  const auto points = [](const std::vector<std::string>& calls) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), "Draw 1 0 5"));
  };
  const auto draw = [&] {
    Calls();
    FxResetDrawCounters();
    FxBeginFrame();
    FxDrawInstance(in);
    FxEndFrame();
    return Calls();
  };
  struct Step {
    const char* what;
    bool update, restart;
    int points;
  };
  // The order matters, as each step continues from the state the previous one left. The restart
  // costs two draws, not three, because the first state is copied back instead of being
  // initialised again.
  const Step steps[] = {
      {"first draw: initialise, update, draw", true, false, 3},
      {"drawn again without an update", false, false, 1},
      {"updated", true, false, 2},
      {"restarted", true, true, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.restart) FxRestartInstance(in);
    if (step.update) FxUpdateInstance(in);
    const std::vector<std::string> calls = draw();
    EXPECT_EQ(points(calls), step.points);
    // Two copies, one for each map of a pair: they save the first state on the first draw and
    // bring it back on a restart.
    EXPECT_EQ(CountCalls(calls, "StretchRect"), step.points == 3 || step.restart ? 2 : 0)
        << "the first state kept, or copied back";
    // Five in every step, even when three stages each draw five points: elements are counted once
    // per node draw. The counters are reset before each draw, so steps do not add up.
    EXPECT_EQ(FxGetFrameStats()->update[3], 5u);
  }
  FxReleaseInstance(in);
  EXPECT_EQ(FxGpuElementPassesListed(), 0u);
  EXPECT_EQ(device_->DefaultPoolCount(), default_pool) << "targets and vertices went with the instance";
}

TEST_F(FxInstanceTest, EveryDemoEffectPlaysAndDraws) {
  // The test reads the effect sources from disk and needs this variable to name the source tree;
  // without it the test fails instead of being skipped.
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const std::string dir = std::string(root) + "/data_src/effect/";
  std::vector<std::string> names;
  for (const char* set : {"act.txt", "figure.txt"}) {
    const tools::EffectSetContent desc = tools::ParseEffectSetSource(ReadFile(dir + set), dir);
    for (const auto& e : desc.effects) {
      // The number is not padded: effect 7 is served as BM_EFF_7.
      const std::string name = "BM_EFF_" + std::to_string(e.number);
      host_.effects[name] = e.data;
      names.push_back(name);
    }
    for (const auto& m : desc.models) host_.models[m.name] = m.data;
  }
  // The sources no set lists play under their file names.
  std::set<std::string> listed;
  for (const char* set : {"act.txt", "figure.txt"}) {
    const std::string text = ReadFile(dir + set);
    // Collects the file names a set mentions. "../effects/" is 11 characters long, so
    // "../effects/smoke.fxt" found at 0 gives the text from 11 up to ".fxt" at 16: 5 characters,
    // "smoke".
    for (std::size_t at = text.find("../effects/"); at != std::string::npos; at = text.find("../effects/", at + 1))
      listed.insert(text.substr(at + 11, text.find(".fxt", at) - at - 11));
  }
  for (const auto& entry : std::filesystem::directory_iterator(std::string(root) + "/data_src/effects")) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() != ".fxt" || listed.count(stem)) continue;
    host_.effects[stem] = fx_tools::WriteEffectData(fx_tools::ParseEffectText(ReadFile(entry.path().string())));
    names.push_back(stem);
  }
  // Guards against passing with little or nothing to play, for example when the folders are nearly
  // empty.
  ASSERT_GE(names.size(), 20u);
  int drawn = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    LogCapture log;
    FxInstance* in = FxCreateInstance({name.c_str(), nullptr});
    EXPECT_NE(in, nullptr) << log.All();
    // One effect that cannot be created does not end the run; the others are still played, and the
    // final count comes out short.
    if (!in) continue;
    int draws = 0;
    for (int frame = 0; frame < 30; ++frame) {
      FxUpdateInstance(in);
      // Draws are summed over the 30 frames, so an effect may show nothing in some of them and
      // still pass.
      draws += DrawOnce(in);
    }
    EXPECT_GT(draws, 0);
    drawn += draws > 0;
    FxReleaseInstance(in);
    // Checked after the release, so errors logged while the instance is taken down count as well.
    EXPECT_FALSE(log.Has(LogLevel::Error, {""})) << log.All();
  }
  EXPECT_EQ(drawn, static_cast<int>(names.size())) << "every demo effect plays";
}

}  // namespace

#include "asset/load_queue.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "core/async_reader.h"
#include "core/memory_allocator.h"
#include "asset_test_util.h"
#include "graphics/ctexture.h"
#include "lib/cat_writer.h"
#include "lib/fnm_writer.h"
#include "../support/model_files.h"

namespace {

bool WaitIdle(int ms = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!LoaderIdle()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::atomic<int> g_calls{0};
std::atomic<bool> g_hold{false};
void CountCall() { ++g_calls; }
void HoldWhileAsked() {
  while (g_hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++g_calls;
}

class LoadQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = 0;
    g_hold = false;
    StartLoadThread();
  }
  void TearDown() override {
    StopLoadThread();
    SetLoadsBetweenFrames(false);
    SetLoadQueueHeld(false);
  }
  ScratchDir dir;
};

TEST_F(LoadQueueTest, IdleFlagFollowsThePushesAndPops) {
  g_hold = true;
  ASSERT_TRUE(QueueLoaderCall(HoldWhileAsked));
  EXPECT_FALSE(LoaderIdle());  // at once, before the thread ran anything
  g_hold = false;
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_calls, 1);

  // A kind without work leaves the queue empty; the flag is busy until the next pass.
  EXPECT_FALSE(QueueLoadRequestKind(5));
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(QueueLoadRequest(20, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(QueueLoadRequestKind(kLoadCall));  // kind 2 takes a parameter
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_calls, 1);
}

TEST_F(LoadQueueTest, RunsOnTheLoadThread) {
  // The thread names itself as it starts: look for it for a while.
  bool named = false;
  for (int tries = 0; !named && tries < 500; ++tries) {
    if (DIR* d = opendir("/proc/self/task")) {
      while (dirent* e = readdir(d)) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        named = named || name == "LoadThread";
      }
      closedir(d);
    }
    if (!named) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(named);
  EXPECT_TRUE(LoadThreadRunning());
}

TEST_F(LoadQueueTest, FailedRequestsEndAndTheQueueGoesOn) {
  const std::string good = dir / "good.bin", bad = dir / "missing.bin";
  WriteFile(good, {1, 2, 3});
  std::int32_t size = -1, badSize = -1;
  ErrorProbe probe;
  ASSERT_TRUE(QueueReadFile(bad.c_str(), nullptr, 0, &badSize));
  ASSERT_TRUE(QueueLoadCat(nullptr, nullptr, nullptr, nullptr) == false);
  AssetDirEntry missing{};
  std::snprintf(missing.fullPath, sizeof missing.fullPath, "%s", (dir / "missing.cat").c_str());
  CCatAsset pool;
  pool.MakeBuffDefault(1);
  ASSERT_TRUE(QueueLoadCatEntry(&missing, pool.GetCat("X"), "QUEUE_TEST", nullptr));
  ASSERT_TRUE(QueueReadFile(good.c_str(), nullptr, 0, &size));
  ASSERT_TRUE(QueueLoaderCall(CountCall));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(badSize, -1);  // a failed read writes nothing
  EXPECT_EQ(size, 3);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(LoaderFailureCount(), 2);
  EXPECT_GE(probe.errors(), 2);
  pool.ReleaseAll();
}

// The load thread holds the queue while it steps the head, so the queue is
// filled from inside the head's own step (the queue's lock is recursive): the
// head keeps its slot, every other slot takes a call, one more push is refused.
std::atomic<int> g_refused{0};
void FillTheQueueFromInside() {
  ++g_calls;
  for (int i = 1; i < kLoadQueueSize; ++i)
    if (!QueueLoaderCall(CountCall)) return;
  if (!QueueLoaderCall(CountCall)) ++g_refused;
}

TEST_F(LoadQueueTest, FullQueueRefusesThePushAndDrains) {
  g_refused = 0;
  ErrorProbe probe;
  ASSERT_TRUE(QueueLoaderCall(FillTheQueueFromInside));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_refused, 1);
  EXPECT_EQ(probe.errors(), 1);
  EXPECT_EQ(g_calls, kLoadQueueSize);
}

TEST_F(LoadQueueTest, StopQueueRunsEveryPendingRequestFirst) {
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(QueueLoaderCall(CountCall));
  StopLoadQueue();
  EXPECT_EQ(g_calls, 10);
  EXPECT_TRUE(LoaderIdle());
  EXPECT_FALSE(LoadThreadRunning());
}

// Loads that end between frames stay queued until the frame's call runs them
// all; a holder's queue waits through that call and runs only when the
// holder runs it; a stop still drains what is queued.
TEST_F(LoadQueueTest, LoadsBetweenFramesRunOnlyInTheFramesCallAndAHoldOutranksIt) {
  SetLoadsBetweenFrames(true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(QueueLoaderCall(CountCall));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_calls, 0) << "nothing runs between the frames' calls";
  EXPECT_FALSE(LoaderIdle());
  ASSERT_TRUE(RunLoadsBetweenFrames(10000));
  EXPECT_EQ(g_calls, 3);
  EXPECT_TRUE(LoaderIdle());

  SetLoadQueueHeld(true);
  ASSERT_TRUE(QueueLoaderCall(CountCall));
  EXPECT_TRUE(RunLoadsBetweenFrames(10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_calls, 3) << "the held request waits through the frame's call";
  ASSERT_TRUE(RunLoadsToIdle(10000));
  EXPECT_EQ(g_calls, 4);

  // Let go of the hold, the frames' rule still keeps requests queued.
  SetLoadQueueHeld(false);
  ASSERT_TRUE(QueueLoaderCall(CountCall));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_calls, 4);
  StopLoadQueue();
  EXPECT_EQ(g_calls, 5);
  EXPECT_TRUE(LoaderIdle());
}

// Without the rule the frames' call is no wait and the thread runs requests
// on its own.
TEST_F(LoadQueueTest, WithoutTheFrameRuleRequestsRunOnTheirOwn) {
  SetLoadsBetweenFrames(false);
  g_hold = true;
  ASSERT_TRUE(QueueLoaderCall(HoldWhileAsked));
  EXPECT_TRUE(RunLoadsBetweenFrames(0)) << "not waited for";
  EXPECT_FALSE(LoaderIdle());
  g_hold = false;
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_calls, 1);
}

// An owner about to free a buffer drops the reads into it that have not
// started; the rest run in their order, and a request under way is let end.
// The queue is filled and cancelled from inside the head's step, where the
// load thread holds the queue (its lock is recursive).
std::string g_readPath;
std::int32_t g_freed = -1, g_kept = -1;
int g_dropped = -1, g_droppedAgain = -1;
void QueueReadsAndCancelFromInside() {
  ++g_calls;
  QueueReadFile(g_readPath.c_str(), nullptr, 0, &g_freed);
  QueueLoaderCall(CountCall);
  QueueReadFile(g_readPath.c_str(), nullptr, 0, &g_freed);
  QueueReadFile(g_readPath.c_str(), nullptr, 0, &g_kept);
  g_dropped = CancelLoadRequestsFor(&g_freed);
  g_droppedAgain = CancelLoadRequestsFor(&g_freed);
}

TEST_F(LoadQueueTest, CancelDropsTheQueuedRequestsNamingTheTarget) {
  g_readPath = dir / "data.bin";
  WriteFile(g_readPath, {1, 2, 3, 4});
  g_freed = g_kept = -1;
  ASSERT_TRUE(QueueLoaderCall(QueueReadsAndCancelFromInside));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_dropped, 2);
  EXPECT_EQ(g_droppedAgain, 0);
  EXPECT_EQ(g_freed, -1);
  EXPECT_EQ(g_kept, 4);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(CancelLoadRequestsFor(nullptr), 0);

  // The head the thread is in is waited for, not dropped.
  g_hold = true;
  ASSERT_TRUE(QueueLoaderCall(HoldWhileAsked));
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_hold = false;
  });
  EXPECT_EQ(CancelLoadRequestsFor(reinterpret_cast<const void*>(&HoldWhileAsked)), 0);
  EXPECT_FALSE(g_hold.load());
  EXPECT_EQ(g_calls, 3);
  release.join();
  EXPECT_TRUE(WaitIdle());
}

// Without a running thread nothing is in flight: the head goes too.
TEST(LoadQueueStopped, CancelDropsEvenTheHead) {
  StartLoadThread();
  StopLoadThread();
  std::int32_t size = -1;
  ASSERT_TRUE(QueueReadFile("/nonexistent", nullptr, 0, &size));
  EXPECT_FALSE(LoaderIdle());
  EXPECT_EQ(CancelLoadRequestsFor(&size), 1);
  EXPECT_TRUE(LoaderIdle());
}

TEST_F(LoadQueueTest, IdleThreadDoesNotSpin) {
  ASSERT_TRUE(WaitIdle());
  timespec a{}, b{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  const double cpuMs = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
  EXPECT_LT(cpuMs, 200.0);  // a spinning thread alone would take about 400
}

TEST_F(LoadQueueTest, NameTablesAndCatsThroughTheQueue) {
  const std::string fnm = dir / "Fnames/base.fnm";
  FnmEntryDesc e;
  e.subKey[0] = "MAIN";
  e.fileName = "main";
  e.relativePath = "boot/main.cat";
  WriteFile(fnm, BuildFnm({{"QTEST", {e}}}));
  ASSERT_TRUE(QueueLoadRequest(kLoadNameTable, const_cast<char*>(fnm.c_str()), nullptr, nullptr, nullptr));
  ASSERT_TRUE(WaitIdle());
  const AssetDirEntry* entry = FindAssetEntryStr("QTEST", "MAIN", nullptr, nullptr, 0);
  ASSERT_NE(entry, nullptr);

  RecordingDevice device;
  ASSERT_TRUE(device.ok());
  CatWriter w;
  w.Add(kCatTextures, "TEX", GreyTexturePack({{4, 4}}));
  AssetDirEntry local = *entry;
  std::snprintf(local.fullPath, sizeof local.fullPath, "%s", (dir / "main.cat").c_str());
  WriteFile(local.fullPath, w.Build());
  CCatAsset pool;
  pool.MakeBuffDefault(1);
  CatSlot* slot = pool.GetCat("MAIN");
  ASSERT_TRUE(QueueLoadCatEntry(&local, slot, "QUEUE_TEST", nullptr));
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(CatIsLoaded(slot));
  EXPECT_TRUE(slot->bound);
  EXPECT_EQ(CatFindTexture(slot, "TEX", 0)->GetEntryWidth(0), 4);
  EXPECT_EQ(LoaderFailureCount(), 0);
  pool.ReleaseAll();
  GetMemoryAreaManager().DestroyArea("QUEUE_TEST");
}

// Kind 1: the file goes into a block of the caller's allocator, and the block
// and size come back; a file the allocator has no room for fails and takes nothing.
TEST_F(LoadQueueTest, ReadIntoABlockOfTheCallersAllocator) {
  std::vector<std::uint8_t> bytes(100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const std::string small = dir / "small.bin", large = dir / "large.bin";
  WriteFile(small, bytes);
  WriteFile(large, std::vector<std::uint8_t>(200, 1));
  alignas(16) static std::uint8_t store[256];
  SeekAllocator allocator;
  allocator.Attach(store, sizeof store);
  void* data = nullptr;
  std::int32_t size = 0;
  ASSERT_TRUE(QueueLoadKind1(small.c_str(), &allocator, &data, &size));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(data, store);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(std::vector<std::uint8_t>(store, store + 100), bytes);
  EXPECT_EQ(allocator.free_bytes(), 256 - 112);

  void* untouched = &size;
  void* data2 = untouched;
  std::int32_t size2 = -5;
  ASSERT_TRUE(QueueLoadKind1(large.c_str(), &allocator, &data2, &size2));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LoaderFailureCount(), 1);
  EXPECT_EQ(data2, untouched);
  EXPECT_EQ(size2, -5);
  EXPECT_EQ(allocator.free_bytes(), 256 - 112);
}

// Kind 19 loads a cat for UI use: bound, with every model drawn with shading
// kind 1; kind 4 binds with the models as they are.
TEST_F(LoadQueueTest, UiGroupCatsBindTheirModelsWithTheUiShading) {
  CatWriter w;
  w.SetNameTable(16, 0);
  w.Add(kCatModels, "M0", TriangleModel(0));
  w.Add(kCatModels, "M1", TriangleModel(1));
  AssetDirEntry entry{};
  std::snprintf(entry.fullPath, sizeof entry.fullPath, "%s", (dir / "ui.cat").c_str());
  WriteFile(entry.fullPath, w.Build());
  CCatAsset pool;
  pool.MakeBuffDefault(2);
  CatSlot* ui = pool.GetCat("UI");
  CatSlot* plain = pool.GetCat("PLAIN");
  ASSERT_TRUE(QueueLoadCatGroup(&entry, ui, "QUEUE_UI", nullptr));
  ASSERT_TRUE(QueueLoadCatEntry(&entry, plain, "QUEUE_PLAIN", nullptr));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LoaderFailureCount(), 0);
  for (CatSlot* slot : {ui, plain}) {
    ASSERT_TRUE(CatIsLoaded(slot));
    EXPECT_TRUE(slot->bound);
    EXPECT_TRUE(CatFindModel(slot, "M1", 0)->IsLoaded());
  }
  EXPECT_EQ(CatFindModel(ui, "M0", 0)->ShadeKind(), 1);
  EXPECT_EQ(CatFindModel(ui, "M1", 0)->ShadeKind(), 1);
  EXPECT_EQ(CatFindModel(plain, "M0", 0)->ShadeKind(), 0);
  EXPECT_EQ(ui->area, GetMemoryAreaManager().GetArea("QUEUE_UI"));
  pool.ReleaseAll();
  GetMemoryAreaManager().DestroyArea("QUEUE_UI");
  GetMemoryAreaManager().DestroyArea("QUEUE_PLAIN");
}

// A stop that gives up on the queue must not leave a file job writing into
// memory whose owner frees it next: the stop waits for the read under way.
std::atomic<bool> g_readEntered{false};
std::atomic<bool> g_readGate{false};
void HoldRead() {
  g_readEntered = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!g_readGate.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(LoadQueueTest, ForcedStopWaitsForTheFileJobUnderWay) {
  const std::string path = dir / "held.bin";
  WriteFile(path, std::vector<std::uint8_t>(4096, 0x5a));
  auto buffer = std::make_unique<std::uint8_t[]>(4096);
  std::int32_t size = 0;
  g_readEntered = false;
  g_readGate = false;
  SetAsyncReadHookForTest(HoldRead);
  SetLoadQueueDrainGraceForTest(100);
  ASSERT_TRUE(QueueReadFile(path.c_str(), buffer.get(), 4096, &size));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!g_readEntered.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(g_readEntered.load()) << "the read job never started";

  // The read is let go well after the grace period has run out.
  std::thread opener([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    g_readGate = true;
  });
  ErrorProbe probe;
  StopLoadQueue();
  const bool readLetGo = g_readGate.load();
  opener.join();
  EXPECT_TRUE(readLetGo) << "the stop returned while the read job could still write";
  EXPECT_EQ(probe.errors(), 1) << probe.last();  // the forced stop is logged
  EXPECT_EQ(AsyncReaderState(), 0);              // nothing open, nothing in flight
  if (!readLetGo) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SetAsyncReadHookForTest(nullptr);
  SetLoadQueueDrainGraceForTest(0);
  EXPECT_EQ(buffer[4095], 0x5a);
  buffer.reset();
}

// Kind 15: the set keeps its own copy of the file, so the loader's buffer can
// be reused; a file that is not a texture pack fails its request.
TEST_F(LoadQueueTest, TexturePacksIntoTextureSets) {
  RecordingDevice device;
  ASSERT_TRUE(device.ok());
  const std::string good = dir / "good.tex", bad = dir / "bad.tex";
  WriteFile(good, GreyTexturePack({{8, 8}, {2, 4}}));
  WriteFile(bad, {1, 2, 3, 4});
  CTexture set, refused;
  ErrorProbe probe;
  ASSERT_TRUE(QueueLoadTexture(good.c_str(), &set));
  ASSERT_TRUE(QueueLoadTexture(bad.c_str(), &refused));
  ASSERT_TRUE(QueueReadFile(bad.c_str(), nullptr, 0, nullptr));  // reuses the loader's buffer
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(set.GetCount(), 2);
  EXPECT_TRUE(set.owns_copy());
  EXPECT_EQ(set.GetEntryHeight(1), 4);
  EXPECT_EQ(refused.GetCount(), 0);
  EXPECT_EQ(LoaderFailureCount(), 1);
  EXPECT_EQ(probe.errors(), 1) << probe.last();
  set.Release();
}

}  // namespace

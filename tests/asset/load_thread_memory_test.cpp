// The load thread and the two frame threads share the engine heap and the named
// memory areas: while "LoadThread" loads cats (creating and destroying area heaps,
// looking its area up by name on every step of kind 14), "MainThread" and
// "DispThread" create areas, take and return heap blocks and look areas up. Run
// under the race detector (./x tsan) this shows any access without the lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "asset/asset_directory.h"
#include "flow/asset_groups.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "asset_test_util.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/task.h"
#include "lib/cat_writer.h"
#include "lib/fnm_writer.h"

namespace {

std::atomic<int> g_frameFailures{0};
std::atomic<int> g_frameRounds{0};

// Each frame pass creates a few areas of its own, gives them heaps, takes and
// returns blocks, looks the load thread's area up and destroys its areas again.
void ChurnAreas(const char* prefix) {
  for (int round = 0; round < 8; ++round) {
    char name[32];
    std::snprintf(name, sizeof name, "%s_%d", prefix, round);
    CreateAreaHeap(name, 1, 0x1000 + round * 0x100, 16);
    void* p = GetMemoryAreaManager().Alloc(name, 64, 1);
    if (!p) g_frameFailures.fetch_add(1);
    MemAllocInfo block;
    if (!CMemory::MemAlloc(&block, 0x800 * (round + 1), 1, 16, 0, 0, name)) g_frameFailures.fetch_add(1);
    FindAreaIndexByName("BOOTSTRAP_ACT");
    CMemory::MemFree(&block);
    AreaFree(GetArea(name), p, 1);
    if (round % 2) DestroyArea(name);
  }
  for (int round = 0; round < 8; ++round) {
    char name[32];
    std::snprintf(name, sizeof name, "%s_%d", prefix, round);
    if (FindAreaIndexByName(name) >= 0) DestroyArea(name);
  }
  g_frameRounds.fetch_add(1);
}

int32_t ChurnInUpdate(CTask*) {
  ChurnAreas("FRAME_UPDATE");
  return 0;
}
int32_t ChurnInDraw(CTask*) {
  ChurnAreas("FRAME_DRAW");
  return 0;
}
int32_t BuildChurners(CTask* root) {
  if (root->GetWork() == 0) {
    StartTask(root, nullptr, ChurnInUpdate, 1);
    StartTask(root, nullptr, nullptr, 2)->SetPreDraw(ChurnInDraw);
  }
  root->SetWork(1);
  return 0;
}

std::atomic<int> g_loadedRounds{0};
void NoteLoaded() {
  if (CatIsLoaded(GetActComCat()) && CatIsLoaded(GetActItemCat()) && CatIsLoaded(GetLoadTempCat()))
    g_loadedRounds.fetch_add(1);
}
void ReleaseActionCats() { ActionAssetsRelease(); }

FnmEntryDesc Entry(const std::string& key, const std::string& path) {
  FnmEntryDesc e;
  e.subKey[0] = key;
  e.fileName = key;
  e.relativePath = path;
  return e;
}

bool WaitIdle() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!LoaderIdle()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(LoadThreadMemory, LoadsWhileTheFrameThreadsUseTheHeapAndTheAreas) {
  ScratchDir dir;
  char oldDir[512] = {};
  ASSERT_EQ(getcwd(oldDir, sizeof oldDir), oldDir);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  WriteFile(
      dir / "data/Fnames/boot.fnm",
      BuildFnm({{"BOOTSTRAP",
                 {Entry("ACT", "act/act.cat"), Entry("ACTITEM", "act/item.cat"), Entry("FONT", "act/temp.cat")}}}));
  CatWriter act;
  act.Add(kCatParamTables, "COMMON_ATK", Bytes(64, 1));
  act.Add(kCatRawData, "R", Bytes(0x3000, 2));
  WriteFile(dir / "data/act/act.cat", act.Build());
  CatWriter item;
  item.Add(kCatModels, "ITEM", Bytes(0x2000, 3));
  WriteFile(dir / "data/act/item.cat", item.Build());
  WriteFile(dir / "data/act/temp.cat", item.Build());

  StartLoadThread();
  FolderListRun(".//data/Fnames/");
  ASSERT_EQ(FolderListCount(), 1);
  ASSERT_TRUE(QueueLoadRequest(kLoadNameTable, const_cast<char*>(FolderListPath(0)), nullptr, nullptr, nullptr));
  ASSERT_TRUE(WaitIdle());
  const AssetDirEntry* temp = FindAssetEntryStr("BOOTSTRAP", "FONT", nullptr, nullptr, 0);
  ASSERT_NE(temp, nullptr);
  BootAssetsInit();
  ActionAssetsInit();
  SceneAssetsInit();

  g_frameFailures = 0;
  g_frameRounds = 0;
  g_loadedRounds = 0;
  StartFrameThreads();
  SetFrameDrawEnabled(1);
  SetBootLoaded(1);
  CreateRootTask(BuildChurners);

  // The load thread runs its requests while the frames go on; the first thread
  // only pushes and hands frames over. Each round ends its loads before the next
  // one pushes, as the scenes do.
  constexpr int kRounds = 12;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(QueueLoadRequestKind(kLoadActionCats));
    ASSERT_TRUE(QueueLoadTemp(temp));
    ASSERT_TRUE(QueueLoaderCall(NoteLoaded));
    ASSERT_TRUE(QueueLoaderCall(ReleaseActionCats));
    ASSERT_TRUE(QueueLoaderCall(ReleaseLoadTemp));
    while (!LoaderIdle() && std::chrono::steady_clock::now() < until) RunFrame();
    ASSERT_TRUE(LoaderIdle()) << "the loads did not end within two minutes";
  }
  for (int i = 0; i < 3; ++i) RunFrame();
  EXPECT_EQ(LoaderFailureCount(), 0);
  EXPECT_EQ(g_loadedRounds.load(), kRounds);
  EXPECT_EQ(g_frameFailures.load(), 0);
  EXPECT_GE(g_frameRounds.load(), 2);

  GetRootTask()->Kill();
  StopFrameThreads();
  StopLoadThread();
  BootAssetsRelease();
  SceneAssetsRelease();
  for (const char* area : {"BOOTSTRAP_ACT", "BOOTSTRAP", "GAME_TEXT"}) DestroyArea(area);
  ASSERT_EQ(chdir(oldDir), 0);
}

}  // namespace

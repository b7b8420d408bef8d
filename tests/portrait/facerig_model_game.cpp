// The demo portrait's face rig in the running game: its asset comes through the
// load queue into the temporary load cat, and the "MODEL" entry found there
// builds a model that sets up and frees with its budget given back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "core/scene.h"
#include "flow/asset_groups.h"
#include "portrait/facerig/facerig.h"
#include "portrait/portrait_system.h"
#include "support/game_harness.h"

namespace {

struct ErrorLog {
  ErrorLog() { LogSetHook(&Hook, this); }
  ~ErrorLog() { LogSetHook(nullptr, nullptr); }
  static void Hook(LogLevel level, const char* tag, const char* message, void* user) {
    if (level != LogLevel::Error) return;
    auto* self = static_cast<ErrorLog*>(user);
    ++self->errors;
    self->last = std::string(tag) + ": " + message;
  }
  int errors = 0;
  std::string last;
};

std::int64_t g_accounted = 0;
int CountMemory(std::int32_t change) {
  g_accounted += change;
  return 0;
}

TEST(FaceRigModelGame, DemoPortraitModelLoadsThroughTheQueueBuildsAndFrees) {
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  ErrorLog log;
  ASSERT_TRUE(
      game.RunUntil("the title with the queue idle", [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));

  const AssetDirEntry* entry = FindAssetEntryStr("ADV", "MP02", "POSE00", nullptr, 0);
  ASSERT_NE(entry, nullptr);
  bool queued = false;
  ASSERT_TRUE(game.RunUntil(
      "the portrait asset in the temporary load cat",
      [&] { return queued && LoaderIdle() && CatIsLoaded(GetLoadTempCat()); },
      [&](int) {
        if (!queued) queued = QueueLoadTemp(entry);
      }));

  // Between passes the frame threads wait, as the portrait system's callers
  // do under the frame-data mutex.
  std::int32_t size = 0;
  const void* data = CatFindParamData(GetLoadTempCat(), "MODEL", 0, &size);
  ASSERT_NE(data, nullptr);
  // The portrait system started the engine on its 48 x 48 grid at start-up.
  ASSERT_EQ(GetFaceGrid().columns, 48);
  FaceRigSetMemoryCounter(CountMemory);
  FaceRigModel* model = LoadFaceRigModel(data, static_cast<std::size_t>(size));
  ASSERT_NE(model, nullptr) << "error code " << FaceRigGetError();
  EXPECT_EQ(model->version, 39);
  EXPECT_GE(model->expressionCount, 8);
  EXPECT_EQ(model->meshRecordCount, 1);
  EXPECT_EQ(model->meshRecords[0].vertexCount, 49 * 49);
  EXPECT_EQ(FaceRigSetup(model), 1);
  EXPECT_EQ(FaceRigGetError(), kFaceRigOk);
  FreeFaceRigModel(model);
  EXPECT_EQ(g_accounted, 0);
  FaceRigSetMemoryCounter(nullptr);

  // The animation clock follows the passes, not the wall clock: a second of
  // frames is a second of face animation however long the passes take.
  FaceAnimClockStart();
  ASSERT_TRUE(game.RunFrames(60));
  FaceAnimClockTick();
  EXPECT_EQ(FaceAnimClockTime(), 1000u);

  bool released = false;
  game.RunFrames(2, [&](int) {
    if (!released) released = QueueLoaderCall(ReleaseLoadTemp);
  });
  ASSERT_TRUE(game.RunUntil("the temporary load cat released", [] { return LoaderIdle(); }));
  EXPECT_EQ(log.errors, 0) << log.last;
  EXPECT_EQ(LoaderFailureCount(), 0);
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace

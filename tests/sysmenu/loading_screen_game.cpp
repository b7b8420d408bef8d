// The loading screen in the real main loop: a load the test holds busy shows
// it after ten busy frames, with the tips panel of the requested kind, and it
// goes once the queue is idle again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "asset/scene_loader_task.h"
#include "core/memory_allocator.h"
#include "core/scene.h"
#include "flow/addon_notice.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "sysmenu/now_loading_screen.h"

namespace {

TEST(LoadingScreenGame, ShowsAfterTenBusyFramesAndGoesWhenIdle) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  LoadCtrl::NowLoading* screen = GetNowLoadingScreen();
  ASSERT_TRUE(RunPastAddOnNotice(game));
  ASSERT_TRUE(game.RunUntil("the title settled with the loading screen off", [&] {
    return GetCurrentScene() == kSceneTitle && IsAddOnNoticeDone() && LoaderIdle() && !screen->IsActive() &&
           LoadingIconCounter() == 0;
  }));
  EXPECT_TRUE(screen->IsIconLoaded());

  // A load that cannot finish while the queue is held.
  const AssetDirEntry* entry = FindAssetEntryStr("MENU", "RECT", nullptr, nullptr, 0);
  ASSERT_NE(entry, nullptr);
  constexpr std::int32_t kBuffer = 1 << 20;
  auto buffer = std::make_unique<std::uint8_t[]>(kBuffer + 16);
  SeekAllocator allocator;
  allocator.Attach(buffer.get(), kBuffer);
  void* data = nullptr;
  std::int32_t size = 0;
  SetNowLoadingKind(kNowLoadingGeneralTip, 0);
  SetLoadQueueHeld(true);
  ASSERT_TRUE(QueueLoadKind1(entry->fullPath, &allocator, &data, &size));

  int busyFrames = 0;
  ASSERT_TRUE(game.RunUntil("the loading screen on", [&] {
    if (screen->IsActive()) return true;
    ++busyFrames;
    return false;
  }));
  EXPECT_GE(busyFrames, kLoadingIconFrames);
  EXPECT_LE(busyFrames, kLoadingIconFrames + 1);
  EXPECT_TRUE(screen->Icon().IsPulsing());
  EXPECT_TRUE(screen->Tips().IsShown());
  EXPECT_EQ(screen->Tips().GetMode(), 0);
  game.RunFrames(20);
  EXPECT_TRUE(screen->IsActive());
  EXPECT_EQ(screen->Tips().GetAlpha(), 1.0f);

  SetLoadQueueHeld(false);
  ASSERT_TRUE(game.RunUntil("the loading screen off", [&] { return LoaderIdle() && !screen->IsActive(); }));
  EXPECT_GT(size, 0);
  BeginNowLoading();
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace

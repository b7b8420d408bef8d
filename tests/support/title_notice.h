#pragma once
// At the first start on a save folder the title announces the demo add-on in
// a one-button window and waits for the player, then saves what it announced
// (the save icon shows meanwhile); the title fades in after that. Whole-game tests that are about something
// else close the window from the test between passes and wait for the save.
#include <gtest/gtest.h>

#include "asset/load_queue.h"
#include "flow/addon_notice.h"
#include "flow/save_requests.h"
#include "graphics/screen_fade.h"
#include "support/game_harness.h"
#include "sysmenu/title_scene.h"
#include "ui/common_ui.h"
#include "ui/notify_window.h"

inline ::testing::AssertionResult RunPastAddOnNotice(GameHarness& game, double seconds = GameHarness::kWaitSeconds) {
  // The title compares the announced list a frame after the notice is over,
  // so the quiet state has to last a few passes.
  int quiet = 0;
  return game.RunUntil(
      "the title's add-on notice over and saved",
      [&] {
        const bool still = IsAddOnNoticeDone() && NotifyWinIsIdle() && IsSysSaveWatchIdle() &&
                           !GetSaveIcon()->IsShown();
        quiet = still ? quiet + 1 : 0;
        return quiet > 3;
      },
      [](int) { NotifyWinDismiss(); }, seconds);
}

// Past the notice, until the title has faded in and its menu waits.
inline ::testing::AssertionResult RunToTitleMenu(GameHarness& game, double seconds = GameHarness::kWaitSeconds) {
  if (auto past = RunPastAddOnNotice(game, seconds); !past) return past;
  return game.RunUntil(
      "the title faded in with its menu waiting",
      [] { return GetTitleSceneStep() == kTitleStepMenuWait && IsScreenFadeClear() && LoaderIdle(); }, {}, seconds);
}

#pragma once
// At the first start on a save folder the title announces the demo add-on in
// a one-button window and waits for the player. Whole-game tests that are
// about something else close it from the test between passes.
#include <gtest/gtest.h>

#include "gamedata/addon_notice.h"
#include "support/game_harness.h"
#include "ui/notify_window.h"

inline ::testing::AssertionResult RunPastAddOnNotice(GameHarness& game) {
  return game.RunUntil(
      "the title's add-on notice over", [] { return IsAddOnNoticeDone() && NotifyWinIsIdle(); },
      [](int) { NotifyWinDismiss(); });
}

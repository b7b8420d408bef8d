#pragma once
// Until the story menu is built the story scene rests at its menu phase, and
// whole-game tests stand in for the menu by writing its state word. Leaving
// for the title is the menu's question answered yes with the keys (state 6),
// then state 7.
#include <gtest/gtest.h>

#include "core/scene.h"
#include "flow/story_scene.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "ui/notify_window.h"

// The story scene's menu task has loaded and runs the menu.
inline bool AtStoryMenu() {
  const StoryFlowView v = GetStoryFlowView();
  return GetCurrentScene() == kSceneStory && v.phase == kStoryMenuPhase && v.menuTask &&
         v.menuStep == kStoryMenuRunning;
}

inline ::testing::AssertionResult LeaveStoryForTheTitle(GameHarness& game, ScriptedInput& in) {
  if (auto r = game.RunUntil("the story menu running", AtStoryMenu); !r) return r;
  NotifyWinSetText("Back to the title?");
  NotifyWinSetDefault(true);
  NotifyWinOpen(kNotifyYesNo);
  GetStoryMenu()->state = kStoryMenuStateBackToTitle;
  if (auto r = game.RunUntil("the question open", [] { return NotifyWinGetView().state == 3; }); !r) return r;
  in.SetKey(kKeyK, true);
  if (!game.RunFrames(2)) return ::testing::AssertionFailure() << "the game ended at the question";
  in.SetKey(kKeyK, false);
  if (auto r = game.RunUntil("the answer yes seen by the flow",
                             [] { return NotifyWinIsIdle() && GetStoryFlowView().menuResult == -1; });
      !r)
    return r;
  GetStoryMenu()->state = kStoryMenuStateLeaving;
  return game.RunUntil("the story scene over", [] { return GetStoryFlowView().storyTask == nullptr; });
}

#pragma once
// Drives the story menu of a running game with the keys: into the story from
// the title's menu (a new game or a saved one), back to the title (circle,
// then yes to the question), and a quest chosen from the main bar through the
// scene list and the cut menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "adv/adv_scene.h"
#include "core/scene.h"
#include "flow/story_scene.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "ui/notify_window.h"

// The story scene's menu task has loaded and runs the menu.
inline bool AtStoryMenu() {
  const StoryFlowView v = GetStoryFlowView();
  return GetCurrentScene() == kSceneStory && v.phase == kStoryMenuPhase && v.menuTask &&
         v.menuStep == kStoryMenuRunning;
}

// The menu's main bar takes input.
inline bool AtStoryMenuBar() {
  StoryMenu* m = GetStoryMenu();
  return AtStoryMenu() && m->GetState() == kStoryMenuStateMain && m->Bar().GetSettle() == 2 &&
         m->Bar().GetResult() == StoryMenuBar::kNone;
}

// A key pressed for two passes and released for two.
inline ::testing::AssertionResult TapStoryKey(GameHarness& game, ScriptedInput& in, int key) {
  in.SetKey(key, true);
  if (!game.RunFrames(2)) return ::testing::AssertionFailure() << "the game ended at a key";
  in.SetKey(key, false);
  if (!game.RunFrames(2)) return ::testing::AssertionFailure() << "the game ended at a key";
  return ::testing::AssertionSuccess();
}

// Reads through any adventure scene on the way (the prologue of a new game)
// with confirm, two passes down and two up.
inline ::testing::AssertionResult RunToStoryMenuBar(GameHarness& game, ScriptedInput& in) {
  int pass = 0;
  auto r = game.RunUntil("the story menu's bar", AtStoryMenuBar, [&](int) {
    pass = IsAdvScenePlaying() ? pass + 1 : 0;
    in.SetKey(kKeyK, (pass & 2) != 0);
  });
  in.SetKey(kKeyK, false);
  return r;
}

// Runs until `done`, reading through the adventure scenes on the way (the
// scenes a quest opens with) as RunToStoryMenuBar does.
inline ::testing::AssertionResult RunUntilReading(GameHarness& game, ScriptedInput& in, const char* what,
                                                  const std::function<bool()>& done) {
  int pass = 0;
  auto r = game.RunUntil(what, done, [&](int) {
    pass = IsAdvScenePlaying() ? pass + 1 : 0;
    in.SetKey(kKeyK, (pass & 2) != 0);
  });
  in.SetKey(kKeyK, false);
  return r;
}

inline ::testing::AssertionResult LeaveStoryForTheTitle(GameHarness& game, ScriptedInput& in) {
  if (auto r = RunToStoryMenuBar(game, in); !r) return r;
  if (auto r = TapStoryKey(game, in, kKeyL); !r) return r;
  if (auto r = game.RunUntil("the question open", [] { return NotifyWinGetView().state == 3; }); !r) return r;
  // The question starts on "no".
  if (auto r = TapStoryKey(game, in, kKeyLeft); !r) return r;
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  return game.RunUntil("the story scene over", [] { return GetStoryFlowView().storyTask == nullptr; });
}

// From the main bar: scene `scene` (0-based) and its quest `cut`, confirmed.
inline ::testing::AssertionResult ChooseStoryQuest(GameHarness& game, ScriptedInput& in, int scene, int cut) {
  StoryMenu* m = GetStoryMenu();
  auto scenesReady = [m] {
    return m->GetState() == kStoryMenuStateSceneSelect && m->GetPhase() == kStoryPhaseRun &&
           m->Scenes().AllBarsSteady() && m->Scenes().GetSettle() >= 2;
  };
  auto cutsReady = [m] {
    return m->GetState() == kStoryMenuStateCutSelect && m->GetPhase() == kStoryPhaseRun && m->Cuts().AllBarsSteady() &&
           m->Cuts().GetSettle() == 2;
  };
  if (auto r = game.RunUntil("the story menu's bar", AtStoryMenuBar); !r) return r;
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  if (auto r = game.RunUntil("the scene list", scenesReady); !r) return r;
  for (int i = 0; i < scene; ++i) {
    if (auto r = TapStoryKey(game, in, kKeyDown); !r) return r;
    if (auto r = game.RunUntil("the scene list", scenesReady); !r) return r;
  }
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  if (auto r = game.RunUntil("the cut menu", cutsReady); !r) return r;
  for (int i = 0; i < cut; ++i) {
    if (auto r = TapStoryKey(game, in, kKeyDown); !r) return r;
    if (auto r = game.RunUntil("the cut menu", cutsReady); !r) return r;
  }
  return TapStoryKey(game, in, kKeyK);
}

// Yes to the open question: a side key moves the cursor from "no", confirm.
inline ::testing::AssertionResult AnswerYes(GameHarness& game, ScriptedInput& in) {
  if (NotifyWinGetView().defaultButton != 1)
    if (auto r = TapStoryKey(game, in, kKeyLeft); !r) return r;
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  if (auto r = game.RunUntil("the question answered", NotifyWinIsIdle); !r) return r;
  if (NotifyWinGetAnswer() != 1) return ::testing::AssertionFailure() << "the question was answered no";
  return ::testing::AssertionSuccess();
}

// The game on the demo data, drawn on OpenGL at 640 by 360, started where
// `place` (StartAt, StartInStory) puts it.
inline ::testing::AssertionResult StartDemoGame(GameHarness& game, const std::function<void()>& place) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  game.UseWindowDevice();
  game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
  place();
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult StartDemoGameAtTitle(GameHarness& game) {
  return StartDemoGame(game, [&] { game.StartAt(kSceneTitle); });
}

// A new game in the first story slot, without the title on the way.
inline ::testing::AssertionResult StartDemoGameInStory(GameHarness& game) {
  return StartDemoGame(game, [&] { game.StartInStory(0); });
}

// From the title's menu waiting (past its messages): STORY, the first slot,
// and yes to the question the slot asks (a new game in an empty slot, loading
// a saved one).
inline ::testing::AssertionResult EnterStoryFromTitle(GameHarness& game, ScriptedInput& in, bool saved) {
  auto question = [] {
    const NotifyWinView v = NotifyWinGetView();
    return v.kind == kNotifyYesNo && v.state == 3;
  };
  if (auto r = game.RunUntil("the title menu", [] { return GetTitleMenu()->GetState() == TitleMenu::kMain; }); !r)
    return r;
  // STORY is the first entry.
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  if (auto r = game.RunUntil("the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; });
      !r)
    return r;
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  if (auto r = game.RunUntil(saved ? "the load question" : "the new-game question", question); !r) return r;
  return AnswerYes(game, in);
}

#pragma once
// Drives the story menu of a running game with the keys: into the story from
// the title's menu (a new game or a saved one), back to the title (circle,
// then yes to the question), a quest chosen from the main bar through the
// scene list and the cut menu, and the slot saved through START's question.
// Story slots can be filled before the game starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "adv/adv_scene.h"
#include "core/scene.h"
#include "flow/save_files.h"
#include "flow/save_requests.h"
#include "flow/story_scene.h"
#include "graphics/screen_fade.h"
#include "hud/result_flow.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "ui/notify_window.h"

// The file of story slot `slot` in the game's save folder.
inline std::filesystem::path StorySlotPath(const GameHarness& game, int slot) {
  char name[64] = {};
  GetSaveFileName(slot, name, sizeof name);
  return std::filesystem::path(game.work_dir()) / "savedata" / name;
}

// Before Start: `bytes` as story slot `slot`'s file.
inline ::testing::AssertionResult PutStorySlot(GameHarness& game, int slot, const std::vector<char>& bytes) {
  const std::filesystem::path path = StorySlotPath(game, slot);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) return ::testing::AssertionFailure() << "cannot write " << path;
  return ::testing::AssertionSuccess();
}

// The bytes of story slot `slot`'s file; empty when there is none.
inline std::vector<char> ReadStorySlot(const GameHarness& game, int slot) {
  std::ifstream in(StorySlotPath(game, slot), std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Before Start, once the demo data is in place: the demo data's story under
// way as story slot `slot`.
inline ::testing::AssertionResult PutDemoStorySave(GameHarness& game, int slot) {
  std::ifstream in(std::filesystem::path(game.work_dir()) / "data" / "saves" / "story_cleared.dat", std::ios::binary);
  const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.empty()) return ::testing::AssertionFailure() << "the demo data holds no story save";
  return PutStorySlot(game, slot, bytes);
}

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

// A yes-or-no question stands open for an answer.
inline bool YesNoQuestionOpen() {
  const NotifyWinView v = NotifyWinGetView();
  return v.kind == kNotifyYesNo && v.state == 3;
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

// A game started in the story: from the menu's bar into the quest of
// `scene` and `cut`, until its play has begun with the screen clear.
inline ::testing::AssertionResult PlayStoryQuest(GameHarness& game, ScriptedInput& in, int scene, int cut) {
  if (auto r = RunToStoryMenuBar(game, in); !r) return r;
  if (auto r = ChooseStoryQuest(game, in, scene, cut); !r) return r;
  if (auto r = RunUntilReading(
          game, in, "the stage counting down",
          [] { return IsStageBuilt() && GetStageState() == kStageStateRunning && GetStagePhase() == kPhaseStart; });
      !r)
    return r;
  return game.RunUntil("play begun", [] {
    return GetStagePhase() == kPhasePlay && GetStageFade().IsIdle() && !GetNowLoadingScreen()->IsActive() &&
           IsScreenFadeClear();
  });
}

// A finished quest's result pages read through, confirm held two passes and
// let go two on every page and message, until the story scene's save
// question stands open with the stage gone.
inline ::testing::AssertionResult ReadResultsToSaveQuestion(GameHarness& game, ScriptedInput& in) {
  int pass = 0;
  auto r = game.RunUntil(
      "the save question", [] { return YesNoQuestionOpen() && !IsStageBuilt(); },
      [&](int) {
        pass = GetResultFlowState() != kResultFlowIdle ? pass + 1 : 0;
        in.SetKey(kKeyK, (pass & 2) != 0);
      });
  in.SetKey(kKeyK, false);
  return r;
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

// The game on the demo data with `slot0` as the first story slot's file,
// loaded as the title loads it, run to the story menu's bar.
inline ::testing::AssertionResult StartStoryOnSlot(GameHarness& game, ScriptedInput& in,
                                                   const std::vector<char>& slot0) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  if (auto r = PutStorySlot(game, 0, slot0); !r) return r;
  game.StartInStory(0);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  return RunToStoryMenuBar(game, in);
}

// From the main bar: START, yes to the save question, and the bar again once
// the slot is written.
inline ::testing::AssertionResult SaveFromStoryMenu(GameHarness& game, ScriptedInput& in) {
  if (auto r = game.RunUntil("the story menu's bar", AtStoryMenuBar); !r) return r;
  if (auto r = TapStoryKey(game, in, kKeyTab); !r) return r;
  if (auto r = game.RunUntil("the save question",
                             [] {
                               const NotifyWinView v = NotifyWinGetView();
                               return v.kind == kNotifyYesNo && v.state == 3;
                             });
      !r)
    return r;
  if (auto r = AnswerYes(game, in); !r) return r;
  if (auto r = game.RunUntil("the slot written and the bar again",
                             [] { return AtStoryMenuBar() && !IsGameSavePending(); });
      !r)
    return r;
  if (DidSaveRequestsFail()) return ::testing::AssertionFailure() << "the save was not written";
  return ::testing::AssertionSuccess();
}

// The game on the demo data, drawn on OpenGL at 640 by 360, to start at the
// title; with `demoSave` the first story slot holds the demo data's story.
inline ::testing::AssertionResult PrepareDemoGameAtTitle(GameHarness& game, bool demoSave = false) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  game.UseWindowDevice();
  game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
  if (demoSave)
    if (auto r = PutDemoStorySave(game, 0); !r) return r;
  game.StartAt(kSceneTitle);
  return ::testing::AssertionSuccess();
}

// As PrepareDemoGameAtTitle, and started.
inline ::testing::AssertionResult StartDemoGameAtTitle(GameHarness& game, bool demoSave = false) {
  if (auto r = PrepareDemoGameAtTitle(game, demoSave); !r) return r;
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  return ::testing::AssertionSuccess();
}

// As StartDemoGameAtTitle, but a new game in the first story slot, without
// the title on the way.
inline ::testing::AssertionResult StartDemoGameInStory(GameHarness& game) {
  if (auto r = PrepareDemoGameAtTitle(game); !r) return r;
  game.StartInStory(0);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  return ::testing::AssertionSuccess();
}

// A game started at the title: its messages (the add-on announcements)
// answered with a key, as a recording holds only input, until the title's
// menu waits.
inline ::testing::AssertionResult AnswerTitleMessages(GameHarness& game, ScriptedInput& in) {
  auto messageOpen = [] {
    const NotifyWinView v = NotifyWinGetView();
    return v.kind == kNotifyMessage && v.state == 3;
  };
  for (;;) {
    if (auto r = game.RunUntil(
            "a message or the title menu",
            [&] { return messageOpen() || GetTitleMenu()->GetState() == TitleMenu::kMain; }, {}, 120);
        !r)
      return r;
    if (!messageOpen()) return ::testing::AssertionSuccess();
    if (auto r = TapStoryKey(game, in, kKeyEnter); !r) return r;
  }
}

// From the title's menu waiting (past its messages): STORY, the first slot,
// and yes to the question the slot asks (a new game in an empty slot, loading
// a saved one).
inline ::testing::AssertionResult EnterStoryFromTitle(GameHarness& game, ScriptedInput& in, bool saved) {
  if (auto r = game.RunUntil("the title menu", [] { return GetTitleMenu()->GetState() == TitleMenu::kMain; }); !r)
    return r;
  // STORY is the first entry.
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  if (auto r = game.RunUntil("the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; });
      !r)
    return r;
  if (auto r = TapStoryKey(game, in, kKeyK); !r) return r;
  if (auto r = game.RunUntil(saved ? "the load question" : "the new-game question", YesNoQuestionOpen); !r) return r;
  return AnswerYes(game, in);
}

// A game on the demo data whose first story slot holds a copy of `save` (the
// cleared demo save when empty), started in the story scene on that slot;
// with `window` drawn on OpenGL at 640 by 360.
inline ::testing::AssertionResult StartInStoryOnSave(GameHarness& game, std::filesystem::path save = {},
                                                     bool window = true) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  if (window) {
    game.UseWindowDevice();
    game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
  }
  char name[64] = {};
  if (!GetSaveFileName(0, name, sizeof name)) return ::testing::AssertionFailure() << "no name for the first slot";
  if (save.empty()) save = std::filesystem::path(game.work_dir()) / "data" / "saves" / "story_cleared.dat";
  const std::filesystem::path saves = std::filesystem::path(game.work_dir()) / "savedata";
  std::error_code failed;
  std::filesystem::create_directories(saves, failed);
  if (!std::filesystem::copy_file(save, saves / name, failed))
    return ::testing::AssertionFailure() << "the save was not copied: " << failed.message();
  game.StartInStory(0);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  return ::testing::AssertionSuccess();
}

// The slot screen in the running game on the demo data: the game writes two
// story slots, the slot load opens the screen, the player deletes one slot
// with the keys, picks the other with the mouse and loads it, and a second
// slot load is cancelled. The test stands in for the scene that polls the
// save step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "asset/load_queue.h"
#include "core/scene.h"
#include "gamedata/game_record.h"
#include "gamedata/runtime_area.h"
#include "flow/save_files.h"
#include "input/mouse_view.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "sysmenu/save_load_screen.h"
#include "ui/notify_window.h"

namespace {

constexpr int kWrittenLevel = 42;

class SlotScreenGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(RunPastAddOnNotice(game_));
    ASSERT_TRUE(game_.RunUntil("the title with the loader idle",
                               [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

  // Runs passes, polling the save step before each, until `done` holds.
  ::testing::AssertionResult Until(const std::string& what, const std::function<bool()>& done) {
    return game_.RunUntil(what, done, [this](int) {
      if (polling_ && result_ == kSaveBusy) result_ = PollSaveStep();
    });
  }
  // Runs a save step to its end; its result.
  int RunStep() {
    polling_ = true;
    result_ = kSaveBusy;
    EXPECT_TRUE(Until("the save step ended", [this] { return result_ != kSaveBusy; }));
    polling_ = false;
    EndSaveStep();
    return result_;
  }
  // A key held for one pass, then let go.
  void Press(int key) {
    in_->SetKey(key, true);
    ASSERT_TRUE(Until("one pass", [n = 0]() mutable { return n++ == 1; }));
    in_->SetKey(key, false);
    ASSERT_TRUE(Until("one pass", [n = 0]() mutable { return n++ == 1; }));
  }
  // The pointer on the centre of UI point (x, y) (960 x 544 units, origin at
  // the centre, y up), which fills the window's client area.
  void PointAt(float x, float y) {
    const PointerView view = CurrentPointerView();
    ASSERT_GT(view.clientWidth, 0);
    game_.MoveMouse(static_cast<int>(view.clientWidth * (480.0f + x) / 960.0f),
                    static_cast<int>(view.clientHeight * (272.0f - y) / 544.0f));
  }
  void Click() {
    in_->SetMouseButton(0, true);
    ASSERT_TRUE(Until("one pass", [n = 0]() mutable { return n++ == 1; }));
    in_->SetMouseButton(0, false);
  }
  // Opens the slot screen through the slot load and waits for its list.
  void OpenSlotLoad() {
    StartSlotLoad(1);
    polling_ = true;
    result_ = kSaveBusy;
    ASSERT_TRUE(Until("the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; }));
  }
  // Answers the open yes/no question with yes: right, then cross.
  void AnswerYes() {
    ASSERT_TRUE(Until("the question open", [] { return NotifyWinGetView().state == 3; }));
    Press(kKeyRight);
    Press(kKeyK);
    ASSERT_TRUE(Until("the question answered", [] { return NotifyWinIsIdle(); }));
  }
  static bool SlotFileExists(const GameHarness& game, int slot) {
    char name[32] = {};
    return GetSaveFileName(slot, name, sizeof name) && std::filesystem::exists(game.work_dir() + "/savedata/" + name);
  }

  ScopedScriptedInput in_;
  GameHarness game_;
  bool polling_ = false;
  int result_ = kSaveBusy;
};

TEST_F(SlotScreenGame, DeletesBySquareLoadsAClickedSlotAndCancelsByCircle) {
  // The game writes slot 2 (its lead at level 42) and slot 4.
  InitGameRecord(false);
  for (const auto& [slot, level] : {std::pair{1, kWrittenLevel}, {3, 5}}) {
    GetCharaRecordAt(0)->level = level;
    SetCurrentSlot(slot);
    StartGameSave();
    ASSERT_EQ(RunStep(), kSaveDone) << slot;
    ASSERT_TRUE(SlotFileExists(game_, slot)) << slot;
  }
  GetCharaRecordAt(0)->level = 7;

  SaveLoadScreen* screen = GetSaveLoadScreen();
  OpenSlotLoad();
  EXPECT_TRUE(screen->IsNewGameAllowed());
  EXPECT_EQ(screen->GetRow(1).exists, 1);
  EXPECT_EQ(screen->GetRow(3).exists, 1);
  EXPECT_EQ(screen->GetRow(2).exists, 0);

  // Down to slot 4 and square: yes deletes its file, the cursor stays on it.
  for (int i = screen->GetCursor(); i < 3; ++i) Press(kKeyDown);
  ASSERT_EQ(screen->GetCursor(), 3);
  Press(kKeyI);
  ASSERT_EQ(screen->GetState(), SaveLoadScreen::kAskDelete);
  AnswerYes();
  ASSERT_TRUE(Until("back in the list", [&] { return screen->GetState() == SaveLoadScreen::kList; }));
  EXPECT_FALSE(SlotFileExists(game_, 3));
  EXPECT_EQ(screen->GetRow(3).exists, 0);
  EXPECT_NE(std::string(screen->GetRow(3).caption).find("NONE"), std::string::npos);
  EXPECT_EQ(screen->GetCursor(), 3);

  // The pointer over the second row puts the cursor there; a click on it asks
  // to load, and yes loads the slot.
  PointAt(0.0f, 130.0f);
  ASSERT_TRUE(Until("the cursor under the pointer", [&] { return screen->GetCursor() == 1; }));
  Click();
  ASSERT_TRUE(Until("the load question", [&] { return screen->GetState() == SaveLoadScreen::kAskLoad; }));
  AnswerYes();
  ASSERT_TRUE(Until("the slot loaded", [this] { return result_ != kSaveBusy; }));
  EXPECT_EQ(result_, kSaveDone);
  EndSaveStep();
  polling_ = false;
  EXPECT_TRUE(screen->IsClosed());
  EXPECT_EQ(GetCurrentSlot(), 1);
  EXPECT_EQ(GetCharaRecordAt(0)->level, kWrittenLevel);

  // Opened again, circle closes it: the slot load ends without a slot.
  GetCharaRecordAt(0)->level = 7;
  OpenSlotLoad();
  EXPECT_EQ(screen->GetRow(3).exists, 0);
  Press(kKeyL);
  ASSERT_TRUE(Until("the screen closed", [this] { return result_ != kSaveBusy; }));
  EXPECT_EQ(result_, kSaveFailed);
  EndSaveStep();
  polling_ = false;
  EXPECT_TRUE(screen->IsClosed());
  EXPECT_EQ(screen->GetResult(), 0);
  EXPECT_EQ(GetCharaRecordAt(0)->level, 7);
  EXPECT_TRUE(SlotFileExists(game_, 1));
}

}  // namespace

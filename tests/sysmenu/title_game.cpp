// The title on the demo data in the real main loop, played with scripted
// keys, pad and mouse: the menu with its music, the add-on menu and its
// switch, and the end entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/scene.h"
#include "gamedata/game_vars.h"
#include "graphics/bitmap_text.h"
#include "gamedata/system_record.h"
#include "graphics/screen_fade.h"
#include "input/mouse_view.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "sound/sound_engine.h"
#include "sound/sound_layer.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "support/title_notice.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "sysmenu/title_scene.h"
#include "ui/notify_window.h"

namespace {

bool AtTitleMenu() {
  return GetCurrentScene() == kSceneTitle && GetTitleSceneStep() == kTitleStepMenuWait &&
         GetTitleMenu()->GetState() == TitleMenu::kMain && IsScreenFadeClear();
}

// The text lines the frames draw, as glyph counts and the right end and middle
// of each line in UI units (960 by 544, origin top left); drawn on the draw
// thread.
class TextLineRecorder final : public TextDrawSink {
 public:
  struct Line {
    int glyphs;
    float right, middle;
  };
  void DrawGlyphQuads(const DeviceTexture*, const Vertex36* v, int n) override {
    if (n < 4) return;
    std::lock_guard lock(mutex_);
    lines_.push_back({n / 4, v[n - 1].x * 960.0f, (v[0].y + v[2].y) * 0.5f * 544.0f});
  }
  void DrawIcon(const DeviceTexture*, const Vertex36*) override {}
  std::vector<Line> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Line> lines_;
};

class TitleGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    SetTitleCursors(0, 0, 0);  // a new run of the program starts on the first entries
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(RunPastAddOnNotice(game_));
    ASSERT_TRUE(game_.RunUntil("the title menu waiting", AtTitleMenu));
  }

  // A key held for two passes, then released for two.
  void TapKey(int code) {
    in_->SetKey(code, true);
    ASSERT_TRUE(game_.RunFrames(2));
    in_->SetKey(code, false);
    ASSERT_TRUE(game_.RunFrames(2));
  }
  void TapPad(unsigned buttons) {
    PadDeviceState pad;
    pad.buttons = buttons;
    in_->ConnectPad(pad);
    ASSERT_TRUE(game_.RunFrames(2));
    in_->ConnectPad(PadDeviceState{});
    ASSERT_TRUE(game_.RunFrames(2));
  }
  // The mouse to UI point (x, y): the 960 x 544 screen fills the client area.
  void MoveTo(float x, float y) {
    const PointerView view = CurrentPointerView();
    ASSERT_GT(view.clientWidth, 0);
    game_.MoveMouse(static_cast<int>(view.clientWidth * (x + 480.0f) / 960.0f),
                    static_cast<int>(view.clientHeight * (272.0f - y) / 544.0f));
  }
  void PointAt(float x, float y) {
    MoveTo(x, y);
    ASSERT_TRUE(game_.RunFrames(3));
  }
  void Click() {
    in_->SetMouseButton(0, true);
    ASSERT_TRUE(game_.RunFrames(2));
    in_->SetMouseButton(0, false);
    ASSERT_TRUE(game_.RunFrames(2));
  }

  bool WaitSlotList() {
    return game_.RunUntil("the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; });
  }

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(TitleGame, ShowsWithItsMusicAndMovesByKeysPadAndPointer) {
  EXPECT_STREQ(GetCurrentBgmName(), "bgm001");
  // The version line "Ver. 1.09": nine glyphs ending at the top right.
  TextLineRecorder text;
  SetTextDrawSink(&text);
  const bool drawn = game_.RunFrames(3);
  SetTextDrawSink(nullptr);
  ASSERT_TRUE(drawn);
  int versionLines = 0;
  for (const TextLineRecorder::Line& l : text.Take())
    versionLines += l.glyphs == 9 && l.right > 950 && l.right < 965 && l.middle > 5 && l.middle < 15;
  EXPECT_GE(versionLines, 2) << "the version line in the frames of the waiting menu";
  EXPECT_EQ(GetTitleMainCursor(), 0);
  TapKey(kKeyDown);
  EXPECT_EQ(GetTitleMainCursor(), 1);
  TapPad(kPadDpadDown);
  EXPECT_EQ(GetTitleMainCursor(), 2);
  TapKey(kKeyUp);
  EXPECT_EQ(GetTitleMainCursor(), 1);

  // Hovering moves the cursor; a click on another entry only moves it there.
  PointAt(-300, -190);  // "top_exit"
  EXPECT_EQ(GetTitleMainCursor(), kTitleEntryEnd);
  // Pressed there, moved to "top_dlc" and released in the same pass.
  in_->SetMouseButton(0, true);
  ASSERT_TRUE(game_.RunFrames(2));
  MoveTo(-300, -106);
  in_->SetMouseButton(0, false);
  ASSERT_TRUE(game_.RunFrames(3));
  EXPECT_EQ(GetTitleMainCursor(), kTitleEntryAddOns);
  EXPECT_EQ(GetTitleMenu()->GetState(), TitleMenu::kMain);
  // A click on the entry under the cursor confirms it.
  Click();
  CDlcMenuUi& addOns = GetTitleMenu()->AddOnMenu();
  ASSERT_TRUE(game_.RunUntil("the add-on menu", [&] { return addOns.GetMotionState() == CDlcMenuUi::kIdle; }));
  // Its entries answer the pointer too: hover, then the OFF and ON buttons.
  PointAt(180 - 110, 0);  // "menu_03"
  EXPECT_EQ(GetTitleAddOnCursor(), 1);
  PointAt(180 + 200, 50);  // "btn_off02"
  Click();
  EXPECT_EQ(GetTitleAddOnCursor(), 0);
  EXPECT_EQ(GetAddOnSwitch(0), 0);
  PointAt(180 + 110, 50);  // "btn_on02"
  Click();
  EXPECT_EQ(GetAddOnSwitch(0), 1);
  TapKey(kKeyL);
  ASSERT_TRUE(game_.RunUntil("back at the main menu", AtTitleMenu));
  EXPECT_EQ(GetTitleMainCursor(), kTitleEntryAddOns);
  EXPECT_EQ(game_.Finish(), 0);
}

TEST_F(TitleGame, TheAddOnSwitchSetsItsVariableWhenTheTitleEndsAndTheEndEntryQuits) {
  for (int i = 0; i < 3; ++i) TapKey(kKeyDown);
  TapKey(kKeyK);
  CDlcMenuUi& addOns = GetTitleMenu()->AddOnMenu();
  ASSERT_TRUE(game_.RunUntil("the add-on menu", [&] { return addOns.GetMotionState() == CDlcMenuUi::kIdle; }));
  EXPECT_TRUE(addOns.IsAvailable(0)) << "the demo add-on 5 is mounted";
  EXPECT_FALSE(addOns.IsAvailable(1));
  // Left and right turn the switch over; it ends ON.
  const int before = GetAddOnSwitch(0);
  TapKey(kKeyRight);
  EXPECT_EQ(GetAddOnSwitch(0), 1 - before);
  TapKey(kKeyLeft);
  EXPECT_EQ(GetAddOnSwitch(0), before);
  if (before == 0) TapKey(kKeyRight);
  ASSERT_EQ(GetAddOnSwitch(0), 1);
  TapKey(kKeyL);
  ASSERT_TRUE(game_.RunUntil("back at the main menu", AtTitleMenu));
  EXPECT_EQ(GetGameVar("n02Cos02_03"), 0) << "set only when the title ends";
  TapKey(kKeyDown);
  TapKey(kKeyDown);
  ASSERT_EQ(GetTitleMainCursor(), kTitleEntryEnd);
  TapKey(kKeyK);
  ASSERT_TRUE(game_.RunUntilLoopEnds("the game ended from the title"));
  EXPECT_EQ(GetTitleResultScene(), kSceneGameEnd);
  EXPECT_EQ(GetGameVar("n02Cos02_03"), 1);
  EXPECT_EQ(game_.Finish(), 0);
}

TEST_F(TitleGame, StoryThroughTheSlotScreenIntoAnEmptySlotSavesAndReturnsFromTheStory) {
  const std::filesystem::path file = std::filesystem::path(game_.work_dir()) / "savedata" / "qlo_story01.dat";
  ASSERT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(GetTitleMainCursor(), kTitleEntryStory);
  TapKey(kKeyK);
  ASSERT_TRUE(WaitSlotList());
  EXPECT_TRUE(GetSaveLoadScreen()->IsNewGameAllowed());
  TapKey(kKeyK);  // slot 1 is empty: a new game there?
  ASSERT_TRUE(game_.RunUntil("the new-game question", [] {
    const NotifyWinView v = NotifyWinGetView();
    return v.kind == kNotifyYesNo && v.state == 3;
  }));
  TapKey(kKeyRight);
  TapKey(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the story scene", [] { return GetCurrentScene() == kSceneStory; }));
  const int chosen = GetTitleResultScene();
  ASSERT_TRUE(LeaveStoryForTheTitle(game_, *in_));
  ASSERT_TRUE(game_.RunUntil("back at the title", AtTitleMenu));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(chosen, kSceneStory);
  EXPECT_EQ(game_.Finish(), 0);
}

TEST_F(TitleGame, TheGalleryRefusesAnEmptySlotWithTheBuzzer) {
  TapKey(kKeyDown);
  TapKey(kKeyDown);
  ASSERT_EQ(GetTitleMainCursor(), kTitleEntryGallery);
  TapKey(kKeyK);
  ASSERT_TRUE(WaitSlotList());
  EXPECT_FALSE(GetSaveLoadScreen()->IsNewGameAllowed());
  const SoundCueId buzzer = MakeSoundCueId(1, 12);
  ASSERT_FALSE(IsCuePlaying(buzzer));
  in_->SetKey(kKeyK, true);
  ASSERT_TRUE(game_.RunUntil(
      "the buzzer for the refused slot", [&] { return IsCuePlaying(buzzer); }, {}, 30.0));
  in_->SetKey(kKeyK, false);
  ASSERT_TRUE(game_.RunFrames(10));
  EXPECT_EQ(GetSaveLoadScreen()->GetState(), SaveLoadScreen::kList) << "no question for an empty slot";
  EXPECT_TRUE(NotifyWinIsIdle());
  TapKey(kKeyL);
  ASSERT_TRUE(game_.RunUntil("back at the main menu", AtTitleMenu));
  EXPECT_EQ(GetCurrentScene(), kSceneTitle);
  EXPECT_EQ(game_.Finish(), 0);
}

TEST_F(TitleGame, EnterAndSpaceConfirmEscapeAndBackspaceGoBack) {
  TapKey(kKeyDown);
  TapKey(kKeyDown);
  ASSERT_EQ(GetTitleMainCursor(), kTitleEntryGallery);
  for (const auto& [confirm, back] : {std::pair{kKeyEnter, kKeyEscape}, std::pair{kKeySpace, kKeyBackspace}}) {
    SCOPED_TRACE(std::to_string(confirm) + " then " + std::to_string(back));
    TapKey(confirm);
    ASSERT_TRUE(WaitSlotList());
    TapKey(back);
    ASSERT_TRUE(game_.RunUntil("back at the main menu", AtTitleMenu));
  }
  EXPECT_EQ(GetTitleMainCursor(), kTitleEntryGallery);
  EXPECT_EQ(game_.Finish(), 0);
}

}  // namespace

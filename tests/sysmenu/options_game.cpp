// The options screen in the whole game on the demo data, opened from the
// title's menu and driven by scripted keys: a volume goes down, a binding
// moves to a key another action holds (answered yes), the window size
// changes at once, and closing writes the system file and "config.ini" and
// gives the menu back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/config.h"
#include "core/scene.h"
#include "cwindow.h"
#include "gamedata/key_bindings.h"
#include "flow/save_files.h"
#include "gamedata/system_record.h"
#include "graphics/screen_fade.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "sysmenu/options_screen.h"
#include "sysmenu/title_menu.h"
#include "sysmenu/title_scene.h"
#include "system/csystem.h"

namespace fs = std::filesystem;

namespace {

bool AtTitleMenu() {
  return GetCurrentScene() == kSceneTitle && GetTitleSceneStep() == kTitleStepMenuWait &&
         GetTitleMenu()->GetState() == TitleMenu::kMain && IsScreenFadeClear();
}

ConfigScreen* Screen() { return GetConfigScreen(); }

// The keys of the menus' confirm and cancel once the system settings have
// rebuilt the key table from the bindings.
constexpr int kKeyConfirm = kKeyK, kKeyCancel = kKeyL;

class OptionsGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    SetTitleCursors(kTitleEntryOptions, 0, 0);  // the menu starts on the options entry
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(RunPastAddOnNotice(game_));
    ASSERT_TRUE(game_.RunUntil("the title menu waiting", AtTitleMenu));
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }
  ::testing::AssertionResult WaitFor(const std::string& what, const std::function<bool()>& done) {
    return game_.RunUntil(what, done);
  }
  // A key held for one pass, then let go for one.
  void Press(int key) {
    in_->SetKey(key, true);
    ASSERT_TRUE(WaitFor("one pass", [n = 0]() mutable { return n++ == 1; }));
    in_->SetKey(key, false);
    ASSERT_TRUE(WaitFor("one pass", [n = 0]() mutable { return n++ == 1; }));
  }
  // Moves the list cursor down to `item`.
  void CursorTo(int item) {
    for (int i = 0; i < kConfigItemCount && Screen()->GetRowItem(Screen()->GetCursor()) != item; ++i) {
      const int before = Screen()->GetCursor();
      Press(kKeyDown);
      ASSERT_TRUE(WaitFor("the cursor one row down", [before] { return Screen()->GetCursor() != before; }));
    }
    ASSERT_EQ(Screen()->GetRowItem(Screen()->GetCursor()), item);
  }

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(OptionsGame, VolumeBindingAndWindowSizeChangeAndClosingSaves) {
  ASSERT_EQ(GetTitleMainCursor(), kTitleEntryOptions);
  Press(kKeyConfirm);
  ASSERT_TRUE(WaitFor("the options list", [] { return ConfigScreenIsOpen() && Screen()->GetState() == kConfigList; }));
  ASSERT_EQ(Screen()->GetRowCount(), 9) << "opened from the title: every row";

  // Volumes: the music volume steps down twice.
  const int bgm = GetBgmVolumeSetting();
  ASSERT_GT(bgm, 2);
  Press(kKeyConfirm);
  ASSERT_TRUE(WaitFor("the volume page",
                      [] { return Screen()->GetState() == kConfigPage && Screen()->GetPage() == kConfigVolume; }));
  Press(kKeyLeft);
  Press(kKeyLeft);
  ASSERT_TRUE(WaitFor("the music volume two lower", [bgm] { return GetBgmVolumeSetting() == bgm - 2; }));
  Press(kKeyCancel);
  ASSERT_TRUE(WaitFor("back on the list", [] { return Screen()->GetState() == kConfigList; }));

  // Bindings: the first row's action takes S, which the second action holds;
  // the question is answered yes, so the two exchange their keys.
  const int first = ConfigScreen::KeyRowToAction(0), second = ConfigScreen::KeyRowToAction(1);
  ASSERT_EQ(GetBinding(first, 0, kBindKeyboard), kKeyW);
  ASSERT_EQ(GetBinding(second, 0, kBindKeyboard), kKeyS);
  CursorTo(kConfigBindings);
  Press(kKeyConfirm);
  ASSERT_TRUE(WaitFor("the binding page",
                      [] { return Screen()->GetState() == kConfigPage && Screen()->GetPage() == kConfigBindings; }));
  Press(kKeyConfirm);
  ASSERT_TRUE(WaitFor("the key prompt open", [] {
    return Screen()->GetPage() == kConfigPageKeyWait && Screen()->MessageWindow().IsFullyOpen();
  }));
  Press(kKeyS);
  ASSERT_TRUE(WaitFor("the duplicate question", [] {
    return Screen()->GetPage() == kConfigPageKeyDuplicate && Screen()->MessageWindow().IsFullyOpen();
  }));
  EXPECT_EQ(Screen()->GetConflictKey(), kKeyS);
  EXPECT_EQ(Screen()->GetConflictAction(), second);
  // The answer is taken once both buttons have come in (their loops play).
  ASSERT_TRUE(WaitFor("the buttons in", [] {
    CConfMsgWin& w = Screen()->MessageWindow();
    return (w.Button(0).IsMotion(1) || w.Button(0).IsMotion(2)) && (w.Button(1).IsMotion(1) || w.Button(1).IsMotion(2));
  }));
  Press(kKeyLeft);
  ASSERT_TRUE(WaitFor("yes selected", [] { return Screen()->MessageWindow().GetAnswer() == 1; }));
  Press(kKeyConfirm);
  ASSERT_TRUE(WaitFor("back on the binding page", [] { return Screen()->GetPage() == kConfigBindings; }));
  EXPECT_EQ(GetBinding(first, 0, kBindKeyboard), kKeyS);
  EXPECT_EQ(GetBinding(second, 0, kBindKeyboard), kKeyW);
  Press(kKeyCancel);
  ASSERT_TRUE(WaitFor("back on the list", [] { return Screen()->GetState() == kConfigList; }));

  // Screen: one window size smaller, applied as the page is left.
  CursorTo(kConfigScreen);
  Press(kKeyConfirm);
  ASSERT_TRUE(WaitFor("the screen page",
                      [] { return Screen()->GetState() == kConfigPage && Screen()->GetPage() == kConfigScreen; }));
  ASSERT_EQ(GetScreenType(), kScreenTypeWindow);
  const int size = GetScreenSizeIndex();
  ASSERT_GT(size, 0);
  Press(kKeyDown);
  Press(kKeyLeft);
  ASSERT_TRUE(WaitFor("the size one smaller", [size] { return GetScreenSizeIndex() == size - 1; }));
  Press(kKeyCancel);
  ASSERT_TRUE(WaitFor("the mode applied and the list back",
                      [] { return Screen()->GetState() == kConfigList && !IsDisplayModeChanging(); }));
  EXPECT_EQ(GetScreenWidth(), kWindowSizes[size - 1].width);
  EXPECT_EQ(GetScreenHeight(), kWindowSizes[size - 1].height);

  // Closing writes the system file and the changed screen settings.
  char name[32];
  ASSERT_TRUE(GetSaveFileName(kSystemFileIndex, name, sizeof name));
  const fs::path systemFile = fs::path(game_.work_dir()) / "savedata" / name;
  fs::remove(systemFile);
  Press(kKeyCancel);
  ASSERT_TRUE(WaitFor("the options closed", [] { return !ConfigScreenIsOpen(); }));
  EXPECT_TRUE(fs::exists(systemFile));
  EXPECT_NE(game_.ReadFile("config.ini").find("screen_size=" + std::to_string(size - 1)), std::string::npos);
  // The title's menu is back on the options entry.
  ASSERT_TRUE(WaitFor("the title menu again", AtTitleMenu));
  EXPECT_EQ(GetTitleMainCursor(), kTitleEntryOptions);
}

}  // namespace

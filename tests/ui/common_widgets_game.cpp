// The shared menus in the running game on the demo data: the boot loads the
// boot-time UI groups and the rectangle file and builds the common widgets;
// a damaged system file is told in a one-button window that a click on its
// button, or cross, closes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "core/scene.h"
#include "flow/save_files.h"
#include "gamedata/text_tables.h"
#include "graphics/ctexture.h"
#include "input/input.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/deadline.h"
#include "support/game_harness.h"
#include "sysmenu/title_scene.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "input/mouse_view.h"
#include "ui/ui_asset_groups.h"

namespace {

bool AtTheTitle() { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }

TEST(CommonWidgetsGame, TheBootLoadsTheGroupsAndRectanglesAndBuildsTheWidgets) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  ASSERT_TRUE(game.RunUntil("the title with the loader idle", AtTheTitle));

  for (const CatSlot* slot : {GetCommonUiAsset(), GetComTexCharaAsset(), GetLoadingIconAsset(), GetLoadTipsAsset(),
                              GetSetupUiAsset(), GetQuestUiAsset()})
    EXPECT_TRUE(CatIsLoaded(slot));
  for (UiGroupId id :
       {UiGroupId::kCommon, UiGroupId::kLoadingIcon, UiGroupId::kLoadTips, UiGroupId::kSetup, UiGroupId::kQuest})
    EXPECT_TRUE(IsUiGroupRequested(id)) << static_cast<int>(id);
  // The title sets were built from the common archive's title cells.
  const CTexture* cells = CatFindTexture(GetCommonUiAsset(), "MENU_TITLE", 0);
  ASSERT_NE(cells, nullptr);
  for (int i : {0, 21}) {
    ASSERT_NE(GetCommonTitleSet(i), nullptr);
    EXPECT_EQ(GetCommonTitleSet(i)->GetTexture(0), cells->GetTexture(i)) << i;
    EXPECT_EQ(GetCommonTitleSet(i)->GetTexture(1), cells->GetTexture(22)) << i;
  }
  // The rectangles of the notify window and of the setup pages are in.
  MenuRectTable* rects = GetNamedRectTable();
  EXPECT_TRUE(rects->HasImage());
  EXPECT_EQ(rects->GetRectCount(16), 3);
  EXPECT_NE(rects->FindRect(6, "cmd_arrow_u"), nullptr);
  // The common widgets and the notify windows were built.
  EXPECT_TRUE(GetCommonUi()->IsLoaded());
  EXPECT_TRUE(NotifyWinIsLoaded());
  for (const CMenuBaseUi* w :
       {static_cast<const CMenuBaseUi*>(GetHelpWinUi()), static_cast<const CMenuBaseUi*>(GetMenuTitleUi()),
        static_cast<const CMenuBaseUi*>(GetSlideBUi()), static_cast<const CMenuBaseUi*>(GetSaveIcon()),
        static_cast<const CMenuBaseUi*>(GetSaveLoadUi())})
    EXPECT_EQ(w->GetLayoutCount(), 1);
  EXPECT_EQ(game.Finish(), 0);
}

// A system file too short to hold a record: the boot keeps it and tells the
// player in a one-button window.
void WriteDamagedSystemFile(const GameHarness& game) {
  char name[64] = {};
  ASSERT_TRUE(GetSaveFileName(kSystemFileIndex, name, sizeof name));
  ASSERT_STREQ(name, "qlo_sys01.dat");
  const std::string path = game.work_dir() + "/savedata/" + name;
  std::filesystem::create_directories(game.work_dir() + "/savedata");
  std::ofstream(path, std::ios::binary) << std::string(100, 'Z');
}

bool MessageOpen() {
  const NotifyWinView v = NotifyWinGetView();
  return v.kind == kNotifyMessage && v.state == 3;
}

enum class Answer { kClickOk, kCross };

void DamagedSystemFileShowsTheMessage(Answer answer) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  WriteDamagedSystemFile(game);
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  ASSERT_TRUE(game.RunUntil("the message is open at the title", [] { return AtTheTitle() && MessageOpen(); }));
  ASSERT_NE(SystemMessageByKey("SYSTEM_LOAD_FAILED", 0), nullptr);
  EXPECT_STREQ(NotifyWinLastText(), SystemMessageByKey("SYSTEM_LOAD_FAILED", 0));
  // It stays until answered: through the title's wait on the add-on check,
  // which would otherwise put its own text in the window and close it.
  bool closed = false;
  ASSERT_TRUE(game.RunUntil(
      "the title waiting on the add-on check", [] { return GetTitleSceneStep() == kTitleStepAddOnsDone; },
      [&](int) { closed = closed || !MessageOpen(); }));
  const Deadline watch(3.0);
  while (!watch.Passed() && !closed) {
    ASSERT_TRUE(game.RunFrames(1));
    closed = !MessageOpen();
  }
  EXPECT_FALSE(closed) << "the message closed without an answer";
  EXPECT_STREQ(NotifyWinLastText(), SystemMessageByKey("SYSTEM_LOAD_FAILED", 0));

  if (answer == Answer::kClickOk) {
    // The button "sel_ok" sits 48 units below the centre of the 960 x 544
    // screen, which fills the window's client area.
    const PointerView view = CurrentPointerView();
    ASSERT_GT(view.clientWidth, 0);
    game.MoveMouse(view.clientWidth / 2, static_cast<int>(view.clientHeight * (272.0f + 48.0f) / 544.0f));
    ASSERT_TRUE(game.RunFrames(3));
    in->SetMouseButton(0, true);
    ASSERT_TRUE(game.RunFrames(2));
    in->SetMouseButton(0, false);
  } else {
    in->SetKey(kKeyK, true);  // K is cross in the default key configuration
    ASSERT_TRUE(game.RunFrames(2));
    in->SetKey(kKeyK, false);
  }
  ASSERT_TRUE(game.RunUntil(
      "the message closed", [] { return NotifyWinIsIdle(); }, {}, 60.0));
  EXPECT_EQ(NotifyWinGetAnswer(), -1);
  EXPECT_EQ(game.Finish(), 0);
}

TEST(CommonWidgetsGame, ADamagedSystemFileIsToldAndAClickOnTheButtonClosesIt) {
  DamagedSystemFileShowsTheMessage(Answer::kClickOk);
}

TEST(CommonWidgetsGame, ADamagedSystemFileIsToldAndCrossClosesIt) { DamagedSystemFileShowsTheMessage(Answer::kCross); }

}  // namespace

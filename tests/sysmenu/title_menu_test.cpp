// The title menu's state machine: voices, keys, the sub-menu, the add-on menu
// and the slot load behind story, multiplayer and gallery.
#include "sysmenu/title_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/game_record.h"
#include "gamedata/system_record.h"
#include "title_fixture.h"
#include "ui/common_ui.h"
#include "ui/notify_window.h"

namespace {

using Log = TitleSoundLog;

TEST_F(TitleTest, OpensOnlyWhenClosedAndReachesTheMainMenuOnceTheWindowIsIn) {
  menu_.Init();
  menu_.Load(nullptr);
  EXPECT_EQ(menu_.GetState(), TitleMenu::kClosed);
  EXPECT_FALSE(menu_.IsActive());
  ASSERT_TRUE(menu_.Open());
  EXPECT_FALSE(menu_.Open());
  EXPECT_EQ(menu_.GetState(), TitleMenu::kOpening);
  EXPECT_STREQ(menu_.Window().GetMotionKey(), "TITLE_MAIN_IN");
  Frame();
  EXPECT_EQ(menu_.Window().GetMotionState(), CTitleUiZV::kIdle);
  Frame();
  EXPECT_EQ(menu_.GetState(), TitleMenu::kMain);
  EXPECT_STREQ(menu_.Window().GetMotionKey(), "TITLE_MAIN_MENU_LP");
  EXPECT_EQ(menu_.Window().GetMotionOccurrence(), 0);
  // Closed without motions, it opens again.
  menu_.Close();
  EXPECT_FALSE(menu_.IsActive());
  EXPECT_TRUE(menu_.Open());
}

// The title call 25 frames after the opening; entry voices only once it has
// finished and 60 frames have passed; entries 3 and 5 have none.
TEST_F(TitleTest, TitleCallAtFrame25AndEntryVoicesOnlyAfterItAndFrame60) {
  menu_.Init();
  menu_.Load(nullptr);
  ASSERT_TRUE(menu_.Open());
  Log::voiceFinished = false;
  int callFrame = -1;
  for (int f = 1; f <= 24; ++f) Frame();
  EXPECT_EQ(Log::Count("voice 0"), 0);
  Frame();
  if (Log::Count("voice 0") == 1) callFrame = 25;
  EXPECT_EQ(callFrame, 25);
  // A move before the entry voices are on plays only the cursor sound.
  Frame(0, kButtonDown);
  EXPECT_EQ(GetTitleMainCursor(), 1);
  EXPECT_EQ(Log::Count("voice 2"), 0);
  EXPECT_EQ(Log::Count("se 32"), 1);
  for (int f = 0; f < 60; ++f) Frame();
  EXPECT_FALSE(menu_.AreMenuVoicesOn()) << "the title call is still playing";
  EXPECT_EQ(menu_.GetCounter(), 60);
  Log::voiceFinished = true;
  Frame();
  EXPECT_TRUE(menu_.AreMenuVoicesOn());
  EXPECT_EQ(Log::Count("voice 0"), 1);

  struct Move {
    ButtonMask repeat;
    int cursor;
    std::vector<std::string> sounds;  // while the previous voice still plays
  };
  const Move moves[] = {
      {kButtonDown, 2, {"stop voice", "voice 3", "se 32"}}, {kButtonDown, 3, {"stop voice", "se 32"}},
      {kButtonDown, 4, {"stop voice", "voice 4", "se 32"}}, {kButtonDown, 5, {"stop voice", "se 32"}},
      {kButtonDown, 0, {"stop voice", "voice 1", "se 32"}}, {kButtonUp, 5, {"stop voice", "se 32"}},
      {kButtonUp, 4, {"stop voice", "voice 4", "se 32"}},
  };
  for (const Move& m : moves) {
    Log::events.clear();
    Log::voiceFinished = false;
    Frame(0, m.repeat);
    EXPECT_EQ(GetTitleMainCursor(), m.cursor);
    EXPECT_EQ(Log::events, m.sounds) << "to " << m.cursor;
    EXPECT_EQ(menu_.Window().GetMotionOccurrence(), m.cursor);
  }
  // A finished voice is not stopped again.
  Log::events.clear();
  Log::voiceFinished = true;
  Frame(0, kButtonUp);
  Frame(0, kButtonUp);
  EXPECT_EQ(Log::events, (std::vector<std::string>{"se 32", "voice 3", "se 32"}));
}

// Each entry confirmed: the window's confirm motion, the confirm sound, then
// what the entry leads to once the window is idle again.
TEST_F(TitleTest, ConfirmedEntriesLeadToTheirStates) {
  struct Case {
    int entry;
    int state;     // once the confirm motion has ended
    int choice;    // GetChoice when finished
    int slotMode;  // the slot screen's mode (-1: not opened)
  };
  const Case cases[] = {
      {kTitleEntryStory, TitleMenu::kLoadStep, 0, 1},    {kTitleEntryMulti, TitleMenu::kLoadStep, -1, 1},
      {kTitleEntryGallery, TitleMenu::kLoadStep, 2, 0},  {kTitleEntryAddOns, TitleMenu::kAddOnMenu, 3, -1},
      {kTitleEntryOptions, TitleMenu::kFinished, 4, -1}, {kTitleEntryEnd, TitleMenu::kFinished, 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    SetTitleCursors(c.entry, 0, 0);
    TitleSlotChooser::mode = -1;
    OpenToMain();
    Log::events.clear();
    // The confirm motion starts in the step; the update ends it at once here.
    GetPadState()->pressed = kButtonCross;
    menu_.Step();
    GetPadState()->pressed = 0;
    EXPECT_EQ(menu_.GetState(), TitleMenu::kMainConfirmed);
    EXPECT_EQ(Log::events, (std::vector<std::string>{"se 36"}));
    EXPECT_STREQ(menu_.Window().GetMotionKey(), "TITLE_MAIN_MENU_ON");
    EXPECT_EQ(menu_.Window().GetMotionOccurrence(), c.entry);
    EXPECT_EQ(menu_.Window().GetMotionState(), CTitleUiZV::kConfirmed);
    menu_.Update(1.0f);
    Frame();
    Frame();
    EXPECT_EQ(menu_.GetState(), c.state);
    EXPECT_EQ(TitleSlotChooser::mode, c.slotMode);
    EXPECT_EQ(menu_.GetChoice(), c.choice);
    if (c.state == TitleMenu::kFinished) {
      EXPECT_TRUE(menu_.IsFinished());
      EXPECT_STREQ(GetHelpWinUi()->GetText(1), "");
    }
    EndSaveStep();
    menu_.Release();
  }
}

// There is no cancel in the main menu; the sub-menu's cancel goes back to it.
TEST_F(TitleTest, SubMenuWrapsCancelsAndConfirms) {
  SaveIntoSlot(3);
  SetTitleCursors(kTitleEntryMulti, 0, 0);
  OpenToMain();
  Frame(kButtonCircle);
  EXPECT_EQ(menu_.GetState(), TitleMenu::kMain);
  Frame(kButtonCross);
  TitleSlotChooser::chosen = 3;
  ASSERT_TRUE(RunWhile(TitleMenu::kMainConfirmed));
  ASSERT_TRUE(RunWhile(TitleMenu::kLoadStep));
  ASSERT_EQ(menu_.GetState(), TitleMenu::kMulti);
  EXPECT_EQ(GetCurrentSlot(), 3);
  EXPECT_EQ(menu_.Window().GetMotionState(), CTitleUiZV::kIdle);
  EXPECT_STREQ(menu_.Window().GetMotionKey(), "TITLE_MAIN_MULTI_LP");
  EXPECT_EQ(menu_.Window().GetMotionOccurrence(), 1);

  Log::events.clear();
  Frame(0, kButtonDown);
  EXPECT_EQ(GetTitleMultiCursor(), 1);
  EXPECT_EQ(menu_.Window().GetMotionOccurrence(), 2);
  Frame(0, kButtonDown);
  EXPECT_EQ(GetTitleMultiCursor(), 0);
  Frame(0, kButtonUp);
  EXPECT_EQ(GetTitleMultiCursor(), 1);
  EXPECT_EQ(Log::events, (std::vector<std::string>{"se 32", "se 32", "se 32"})) << "no voices in the sub-menu";

  Log::events.clear();
  Frame(kButtonCircle);
  EXPECT_EQ(menu_.GetState(), TitleMenu::kMain);
  EXPECT_EQ(GetTitleMainCursor(), kTitleEntryMulti);
  EXPECT_STREQ(menu_.Window().GetMotionKey(), "TITLE_MAIN_MENU_LP");
  EXPECT_EQ(menu_.Window().GetMotionOccurrence(), kTitleEntryMulti);
  EXPECT_EQ(Log::events, (std::vector<std::string>{"se 29"}));
  EXPECT_EQ(menu_.GetMultiChoice(), 1);

  // Through the slot screen again; this time the ranking is confirmed.
  Frame(kButtonCross);
  ASSERT_TRUE(RunWhile(TitleMenu::kMainConfirmed));
  ASSERT_TRUE(RunWhile(TitleMenu::kLoadStep));
  ASSERT_EQ(menu_.GetState(), TitleMenu::kMulti);
  Frame(kButtonCross);
  EXPECT_EQ(menu_.GetState(), TitleMenu::kSubConfirmed);
  EXPECT_STREQ(menu_.Window().GetMotionKey(), "TITLE_MAIN_MULTI_ON");
  EXPECT_EQ(menu_.Window().GetMotionOccurrence(), 2);
  ASSERT_TRUE(RunWhile(TitleMenu::kSubConfirmed));
  ASSERT_TRUE(RunWhile(TitleMenu::kFinishing));
  EXPECT_TRUE(menu_.IsFinished());
  EXPECT_EQ(menu_.GetChoice(), -1);
  EXPECT_EQ(menu_.GetMultiChoice(), 1);
}

// The slot load's results: a loaded slot leads on, a cancelled screen returns
// to the main menu, an empty slot starts a new game where new games are
// allowed, and a file that exists but cannot be read is never written over.
TEST_F(TitleTest, SlotLoadResultsWithAndWithoutAFile) {
  enum Slot { kSaved, kEmpty, kDamaged, kCancelled };
  struct Case {
    const char* what;
    int entry;
    Slot slot;
    int state;  // after the load (and the new-game save)
    bool told;  // "LOAD_FAILED" shown
  };
  const Case cases[] = {
      {"story, saved slot", kTitleEntryStory, kSaved, TitleMenu::kFinished, false},
      {"story, empty slot: new game", kTitleEntryStory, kEmpty, TitleMenu::kFinished, false},
      {"story, damaged file", kTitleEntryStory, kDamaged, TitleMenu::kMain, true},
      {"story, cancelled", kTitleEntryStory, kCancelled, TitleMenu::kMain, false},
      {"multiplayer, empty slot: new game", kTitleEntryMulti, kEmpty, TitleMenu::kMulti, false},
      {"multiplayer, damaged file", kTitleEntryMulti, kDamaged, TitleMenu::kMain, true},
      {"gallery, saved slot", kTitleEntryGallery, kSaved, TitleMenu::kFinished, false},
      {"gallery, empty slot", kTitleEntryGallery, kEmpty, TitleMenu::kMain, true},
      {"gallery, damaged file", kTitleEntryGallery, kDamaged, TitleMenu::kMain, true},
  };
  const std::string damaged(600, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(SlotPath(7));
    InitGameRecord(false);
    GetGameRecord()->money = 77;
    if (c.slot == kSaved) SaveIntoSlot(7);
    if (c.slot == kDamaged) WriteBytes(7, damaged);
    GetGameRecord()->money = 5;
    SetTitleCursors(c.entry, 0, 0);
    TitleSlotChooser::chosen = c.slot == kCancelled ? -1 : 7;
    OpenToMain();
    Frame(kButtonCross);
    ASSERT_TRUE(RunWhile(TitleMenu::kMainConfirmed));
    ASSERT_TRUE(RunWhile(TitleMenu::kLoadStep));
    ASSERT_TRUE(RunWhile(TitleMenu::kNewGameSave));
    if (c.told) {
      EXPECT_EQ(menu_.GetState(), TitleMenu::kLoadFailed);
      EXPECT_EQ(std::string(NotifyWinLastText()), "The save data could not be read.");
      EXPECT_EQ(GetCurrentSlot(), -1);
      // The menu waits until the player has closed the message.
      for (int i = 0; i < 10; ++i) Frame();
      EXPECT_EQ(menu_.GetState(), TitleMenu::kLoadFailed);
      notifyButtons_ = kButtonCross;
      ASSERT_TRUE(RunWhile(TitleMenu::kLoadFailed, 100));
      notifyButtons_ = 0;
    }
    if (menu_.GetState() == TitleMenu::kFinishing) Frame();
    EXPECT_EQ(menu_.GetState(), c.state);
    switch (c.slot) {
      case kSaved: EXPECT_EQ(GetGameRecord()->money, 77); break;
      case kEmpty:
        // A new game only where new games are allowed, saved into the slot.
        EXPECT_EQ(std::filesystem::exists(SlotPath(7)), c.entry != kTitleEntryGallery);
        EXPECT_EQ(GetGameRecord()->money, c.entry != kTitleEntryGallery ? 0 : 5);
        break;
      case kDamaged:
        EXPECT_EQ(ReadBytes(7), damaged);
        EXPECT_EQ(GetGameRecord()->money, 5);
        break;
      case kCancelled: EXPECT_EQ(GetGameRecord()->money, 5); break;
    }
    menu_.Release();
  }
}

TEST_F(TitleTest, AddOnMenuSwitchesOnlyMountedEntries) {
  MarkAddOnMounted("ACTIONPALORINA05");  // entry 0 only
  SetAddOnSwitch(0, 0);
  const int switch1 = GetAddOnSwitch(1);
  SetTitleCursors(kTitleEntryAddOns, 0, 0);
  OpenToMain();
  Frame(kButtonCross);
  ASSERT_TRUE(RunWhile(TitleMenu::kMainConfirmed));
  ASSERT_EQ(menu_.GetState(), TitleMenu::kAddOnMenu);
  CDlcMenuUi& addOns = menu_.AddOnMenu();
  EXPECT_TRUE(addOns.IsAvailable(0));
  EXPECT_FALSE(addOns.IsAvailable(1));
  EXPECT_FALSE(addOns.IsAvailable(2));
  EXPECT_EQ(addOns.GetShownSwitch(0), 0.0f);
  Frame();
  ASSERT_EQ(addOns.GetMotionState(), CDlcMenuUi::kIdle);

  struct Step {
    ButtonMask repeat;
    int cursor;
    int switch0;
    std::vector<std::string> sounds;
  };
  const Step steps[] = {
      {kButtonRight, 0, 1, {"se 32"}}, {kButtonLeft, 0, 0, {"se 32"}}, {kButtonLeft, 0, 1, {"se 32"}},
      {kButtonDown, 1, 1, {"se 32"}},  {kButtonRight, 1, 1, {}},  // not mounted: nothing, not even a sound
      {kButtonDown, 2, 1, {"se 32"}},  {kButtonDown, 0, 1, {"se 32"}}, {kButtonUp, 2, 1, {"se 32"}},
  };
  for (const Step& s : steps) {
    Log::events.clear();
    const int before = GetTitleAddOnCursor();
    Frame(0, s.repeat);
    SCOPED_TRACE(testing::Message() << "from " << before);
    EXPECT_EQ(GetTitleAddOnCursor(), s.cursor);
    EXPECT_EQ(GetAddOnSwitch(0), s.switch0);
    EXPECT_EQ(addOns.GetShownSwitch(0), static_cast<float>(s.switch0));
    EXPECT_EQ(Log::events, s.sounds);
  }
  EXPECT_EQ(GetAddOnSwitch(1), switch1);
  EXPECT_EQ(addOns.GetShownSwitch(1), -1.0f);
  // The contents text follows the cursor; unavailable entries show occurrence 3.
  EXPECT_STREQ(addOns.Window().GetContentsText(), "not installed");
  Frame(0, kButtonDown);
  EXPECT_STREQ(addOns.Window().GetContentsText(), "costume");

  Log::events.clear();
  Frame(kButtonCircle);
  EXPECT_NE(addOns.GetMotionState(), CDlcMenuUi::kIdle);
  EXPECT_STREQ(addOns.Window().GetContentsText(), "costume");
  EXPECT_EQ(Log::events, (std::vector<std::string>{"se 29"}));
  ASSERT_TRUE(RunWhile(TitleMenu::kAddOnMenu));
  ASSERT_TRUE(RunWhile(TitleMenu::kAddOnSaveCheck));
  EXPECT_EQ(menu_.GetState(), TitleMenu::kMain);
  // The cursors stay for the next visit.
  EXPECT_EQ(GetTitleAddOnCursor(), 0);
  EXPECT_EQ(GetTitleMainCursor(), kTitleEntryAddOns);
}

}  // namespace

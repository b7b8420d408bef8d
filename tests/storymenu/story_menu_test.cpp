// The story menu on the demo layouts: the state machine from the main bar
// through the scene list, the cut menu and the character select to the quest
// start, the title question, the bar's input, the cut rows, the quest panel
// and the backstage list; the multiplayer quest list.
#include <cstring>
#include <string>

#include "gamedata/game_vars.h"
#include "story_menu_fixture.h"
#include "storymenu/quest_list_screen.h"
#include "sysmenu/tutorial_pages.h"

namespace story_menu_test {
namespace {

TEST_F(StoryMenuTest, TheTitleQuestionLeavesOnYesAndReturnsToTheBarOnNo) {
  struct Case {
    const char* what;
    ButtonMask beforeConfirm;  // the notify window starts on "no"
    int stateAfter;
  };
  const Case cases[] = {{"no", 0, kStoryMenuStateMain}, {"yes", kButtonLeft, kStoryMenuStateFinished}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu_->Reset();
    menu_->LoadAssets();
    ASSERT_TRUE(AtMain());
    // The bar takes the key in one frame, the state machine acts in the next.
    Frame(kButtonCircle);
    Frame();
    ASSERT_EQ(menu_->GetState(), kStoryMenuStateBackToTitle);
    ASSERT_TRUE(RunUntil([] { return NotifyWinGetView().state == 3; }));
    if (c.beforeConfirm) {
      notifyButtons_ = c.beforeConfirm;
      Frame();
    }
    notifyButtons_ = kButtonCross;
    ASSERT_TRUE(RunUntil([&] { return menu_->GetState() != kStoryMenuStateBackToTitle; }));
    if (c.stateAfter == kStoryMenuStateFinished) {
      EXPECT_EQ(menu_->GetState(), kStoryMenuStateLeaving);
      Frame();
      Frame();
    }
    EXPECT_EQ(menu_->GetState(), c.stateAfter);
    if (c.stateAfter == kStoryMenuStateMain) {
      EXPECT_EQ(menu_->Bar().GetResult(), StoryMenuBar::kNone);
    }
  }
}

TEST_F(StoryMenuTest, TheBarWrapsWaitsForItsSettleCounterAndFollowsThePointer) {
  ASSERT_TRUE(AtMain());
  ASSERT_EQ(menu_->Bar().GetCursor(), 0);
  Frame(0, kButtonUp);
  EXPECT_EQ(menu_->Bar().GetCursor(), 5) << "up on the first bar wraps to the last";
  Frame(0, kButtonUp);
  EXPECT_EQ(menu_->Bar().GetCursor(), 5) << "no input before the settle counter is 2 again";
  Frame(0, kButtonDown);
  EXPECT_EQ(menu_->Bar().GetCursor(), 0) << "down on the last wraps to the first";
  EXPECT_TRUE(menu_->Bar().Bar(0).IsSelected());
  EXPECT_FALSE(menu_->Bar().Bar(5).IsSelected());
  // The pointer over the third bar moves the cursor there; a click on it
  // confirms it; backing out of the treasure screen returns to the bar.
  Frame();
  Frame();
  PointAt(-236, 150 - 2 * 52);
  Frame();
  EXPECT_EQ(menu_->Bar().GetCursor(), 2);
  ASSERT_TRUE(AtMain());
  Click(-236, 150 - 2 * 52);
  Frame();
  EXPECT_EQ(menu_->GetState(), kStoryMenuStateTreasure);
  ASSERT_TRUE(RunUntil([&] { return menu_->Treasure().Main().IsSteady(); }));
  Frame(kButtonCircle);
  ASSERT_TRUE(AtMain());
  EXPECT_EQ(menu_->Bar().GetResult(), StoryMenuBar::kNone);
}

// START asks to save, the last bar asks to end the game and SELECT opens the
// tutorials; declining either question or closing the tutorials returns to
// the bar, which takes input again.
TEST_F(StoryMenuTest, TheSaveQuestionGameEndQuestionAndTutorialsReturnToTheBar) {
  struct Case {
    const char* what;
    int ups;  // bar moves before the key (up from the first wraps to the last)
    ButtonMask key;
    int state;
  };
  const Case cases[] = {{"save", 0, kButtonStart, kStoryMenuStateSave},
                        {"game end", 1, kButtonCross, kStoryMenuStateGameEnd},
                        {"tutorials", 0, kButtonSelect, kStoryMenuStateTutorials}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(AtMain());
    for (int i = 0; i < c.ups; ++i) {
      Frame(0, kButtonUp);
      ASSERT_TRUE(AtMain());
    }
    Frame(c.key);
    ASSERT_TRUE(RunUntil([&] { return menu_->GetState() == c.state; }));
    if (c.state == kStoryMenuStateTutorials) {
      // The viewer leafs until circle closes it.
      ASSERT_TRUE(RunUntil([&] { return menu_->GetPhase() == kStoryPhaseRun && !GetTutorialViewer()->IsClosed(); }));
      for (int i = 0; i < 60; ++i) Frame();
      Frame(kButtonCircle);
      ASSERT_TRUE(RunUntil([&] { return menu_->GetState() == kStoryMenuStateMain; }));
    } else {
      ASSERT_TRUE(RunUntil([] { return NotifyWinGetView().state == 3; }));
      EXPECT_EQ(menu_->GetPhase(), kStoryPhaseRun);
      notifyButtons_ = kButtonCircle;
    }
    ASSERT_TRUE(AtMain());
    EXPECT_EQ(menu_->Bar().GetResult(), StoryMenuBar::kNone);
  }
}

TEST_F(StoryMenuTest, APresetPartySkipsTheCharacterSelectAndTheQuestStarts) {
  ASSERT_TRUE(OpenCuts(0));
  EXPECT_EQ(GetGameVar("SelectScene"), 1);
  EXPECT_EQ(menu_->Cuts().GetVisibleCount(), 3);
  EXPECT_FALSE(GetQuestInfoCtrl()->IsClosed());
  Frame(0, kButtonDown);
  EXPECT_EQ(menu_->Cuts().GetCursor(), 1);
  EXPECT_EQ(GetQuestInfoCtrl()->GetQuest(), 1) << "the panel follows the cursor";
  ASSERT_TRUE(CutsReady());
  Frame(kButtonCross);
  EXPECT_EQ(menu_->GetState(), kStoryMenuStateQuestChosen);
  EXPECT_EQ(GetQuestId(), 1);
  EXPECT_EQ(GetQuestIndex(), 1);
  EXPECT_EQ(GetPartyCount(), 2);
  EXPECT_EQ(GetPartySlotChara(0), 0);
  EXPECT_EQ(GetPartySlotForm(1), 15) << "bit 15: character 1 in its other form";
  // The story scene closes the panel when it sees the menu leave.
  ASSERT_TRUE(RunUntil([&] { return menu_->GetState() == kStoryMenuStateFinished; }));
}

TEST_F(StoryMenuTest, TheCharacterSelectCancelsGoesAloneOrPicksAPair) {
  struct Case {
    const char* what;
    int opensOn;  // party slot 0's character, the last leader
    // Leader: right steps from there, then confirm (cross) or START.
    int leaderSteps;
    ButtonMask leaderKey;
    int partnerSteps;  // -1: none (solo, or cancelled)
    bool cancel;
    int party;
    int slot0, slot1;
  };
  const Case cases[] = {
      {"cancel", 0, 0, 0, -1, true, 0, -1, -1},
      {"alone with START", 0, 1, kButtonStart, -1, false, 1, 1, -1},
      // Character 2 is locked: the partner's cursor passes it on to 3.
      {"a pair", 1, 0, kButtonCross, 2, false, 2, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu_->Reset();
    menu_->LoadAssets();
    ASSERT_TRUE(OpenCuts(0));
    Frame(0, kButtonDown);
    ASSERT_TRUE(CutsReady());
    Frame(0, kButtonDown);
    ASSERT_TRUE(CutsReady());
    ASSERT_EQ(menu_->Cuts().GetCursor(), 2);
    Frame(kButtonCross);
    CharaSelectScreen* select = GetStoryCharaSelect();
    auto picking = [&](int state) {
      return RunUntil([&] {
        return select->GetState() == state && select->Window().GetState() == CChaslUI_Win::kInput &&
               !select->Stand().IsChanging();
      });
    };
    ASSERT_TRUE(picking(1));
    EXPECT_EQ(GetCharaSelectState()->cursorChara, c.opensOn);
    if (c.cancel) {
      Frame(kButtonCircle);
      ASSERT_TRUE(CutsReady());
      EXPECT_EQ(menu_->Cuts().GetCursor(), 2) << "the same scene keeps its cut cursor";
      continue;
    }
    for (int i = 0; i < c.leaderSteps; ++i) {
      Frame(0, kButtonRight);
      ASSERT_TRUE(picking(1));
    }
    Frame(c.leaderKey);
    if (c.partnerSteps >= 0) {
      ASSERT_TRUE(picking(5));
      // The leader again is refused.
      Frame(kButtonCross);
      EXPECT_EQ(select->Window().GetState(), CChaslUI_Win::kInput);
      for (int i = 0; i < c.partnerSteps; ++i) {
        Frame(0, kButtonRight);
        ASSERT_TRUE(picking(5));
      }
      Frame(kButtonCross);
    }
    ASSERT_TRUE(RunUntil([] { return NotifyWinGetView().state == 3; }));
    EXPECT_EQ(NotifyWinGetView().defaultButton, 1) << "the question starts on yes";
    notifyButtons_ = kButtonCross;
    ASSERT_TRUE(RunUntil([&] { return menu_->GetState() == kStoryMenuStateFinished; }));
    EXPECT_EQ(GetPartyCount(), c.party);
    EXPECT_EQ(GetPartySlotChara(0), c.slot0);
    if (c.slot1 >= 0) {
      EXPECT_EQ(GetPartySlotChara(1), c.slot1);
    }
    EXPECT_EQ(GetQuestIndex(), 2);
  }
}

TEST_F(StoryMenuTest, LockedCharactersAreRefusedInTheStoryAndOpenInTheRoom) {
  CharaSelectScreen* room = GetRoomCharaSelect();
  room->Init();
  room->LoadAssets();
  SetSelectedCharaId(0);
  room->Open(true);
  EXPECT_TRUE(IsCharaSelectable(5)) << "every character is open in the room";
  room->Release();
  CharaSelectScreen* story = GetStoryCharaSelect();
  story->Init();
  story->LoadAssets();
  ResetPlayParty();
  story->OpenStory();
  EXPECT_FALSE(IsCharaSelectable(2));
  EXPECT_TRUE(IsCharaSelectable(14));
  EXPECT_FALSE(IsCharaSelectable(-1));
  // Tile 4 is the column; the others wrap around the fourteen characters,
  // locked ones showing nobody.
  const int tiles[9] = {-1, -1, -1, -1, 0, 1, -1, 3, -1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(story->Window().TileChara(i), tiles[i]) << "tile " << i;
  story->Release();
  // Without a leader yet and character 0 locked, it opens on the first open one.
  SetGameVar("OPEN_CHR_00", 0);
  story->Init();
  story->LoadAssets();
  story->OpenStory();
  EXPECT_EQ(GetCharaSelectState()->cursorChara, 1);
}

TEST_F(StoryMenuTest, CutRowsShowTheirRanksAndAtMostNineQuests) {
  SetGameVar("q03", 4);
  SetGameVar("q05", 6);
  ASSERT_TRUE(OpenCuts(1));
  CutMenu& cuts = menu_->Cuts();
  EXPECT_EQ(cuts.GetTotal(), 9) << "eleven open quests, nine rows";
  EXPECT_EQ(cuts.Row(0).GetRank(), 4);
  EXPECT_TRUE(cuts.Row(0).ShowsEmblem());
  EXPECT_EQ(cuts.Row(2).Emblem().GetCurrentMotion(), 0) << "rank 6 plays emblem motion 0";
  EXPECT_FALSE(cuts.Row(1).ShowsEmblem()) << "a quest never cleared shows no emblem";
  Frame(0, kButtonUp);
  EXPECT_EQ(cuts.GetCursor(), 8) << "up on the first row wraps to the last row, not past it";
  ASSERT_TRUE(CutsReady());
  Frame(0, kButtonDown);
  EXPECT_EQ(cuts.GetCursor(), 0);
  // Back to the scene list, and into the first scene: a rank-0 quest on a row
  // that showed an emblem shows none.
  Frame(kButtonCircle);
  ASSERT_TRUE(ScenesReady());
  Frame(0, kButtonUp);
  ASSERT_TRUE(ScenesReady());
  EXPECT_EQ(menu_->Scenes().GetCursor(), 0);
  Frame(kButtonCross);
  ASSERT_TRUE(CutsReady());
  EXPECT_EQ(cuts.GetScene(), 0);
  EXPECT_EQ(cuts.GetCursor(), 0) << "another scene starts on its first quest";
  EXPECT_FALSE(cuts.Row(0).ShowsEmblem());
}

TEST_F(StoryMenuTest, TheQuestPanelFormatsItsTimeCapsItsRewardsAndPairsTheInputLock) {
  // A quest paying credits with six rewards: the credits and four rewards fit.
  std::vector<QuestRecord> quests = {Quest("q00", 1)};
  quests[0].credits = 500;
  quests[0].rewardTotal = 6;
  std::snprintf(reinterpret_cast<char*>(quests[0].infoData), sizeof quests[0].infoData, "Clear the harbour.");
  quests_ = BuildQuestTable(quests);
  ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
  CQuestInfoCtrl* panel = GetQuestInfoCtrl();
  SetInputLock(true);
  panel->Open(0, false);
  EXPECT_FALSE(IsInputLocked()) << "the panel takes input while open";
  EXPECT_STREQ(panel->GetInfoText(), "Clear the harbour.");
  char time[32];
  panel->FormatTime(time, sizeof time);
  EXPECT_STREQ(time, "15:00");
  const char* lines[CQuestInfoCtrl::kRewardLines] = {};
  char credits[64];
  EXPECT_EQ(panel->RewardLines(lines, credits, sizeof credits), 5);
  EXPECT_EQ(std::string(credits).rfind("500", 0), 0u);
  EXPECT_EQ(lines[0], credits);
  panel->Close();
  EXPECT_TRUE(IsInputLocked()) << "closing restores the lock";
  SetInputLock(false);
  panel->Close();
  EXPECT_FALSE(IsInputLocked()) << "a second close leaves the lock alone";
  panel->Open(0, true);
  panel->SetRemainingSeconds(754);
  panel->FormatTime(time, sizeof time);
  EXPECT_STREQ(time, "12:34/15:00");
  panel->SetQuest(0);
  panel->FormatTime(time, sizeof time);
  EXPECT_STREQ(time, "15:00/15:00") << "a new quest starts its time again";
  // An info text that fills its field without an end is not shown.
  std::memset(quests[0].infoData, 'x', sizeof quests[0].infoData);
  quests_ = BuildQuestTable(quests);
  ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
  panel->SetQuest(0);
  EXPECT_EQ(panel->GetInfoText(), nullptr);
  panel->Close();
}

TEST_F(StoryMenuTest, TheBackstageButtonOpensTheListAndAConfirmedTalkIsRequested) {
  // Without an unseen talk the button does nothing and the bar takes input again.
  ASSERT_TRUE(AtMain());
  EXPECT_FALSE(menu_->BackstageButton().IsVisible());
  Frame(kButtonTriangle);
  Frame();
  EXPECT_EQ(menu_->GetState(), kStoryMenuStateMain);
  EXPECT_EQ(menu_->Bar().GetResult(), StoryMenuBar::kNone);

  SetGameVar("adv_gakuya_01", 1);
  SetGameVar("adv_gakuya_04", 1);
  menu_->Reset();
  menu_->LoadAssets();
  ASSERT_TRUE(AtMain());
  EXPECT_TRUE(menu_->BackstageButton().IsVisible());
  Frame(kButtonTriangle);
  Frame();
  EXPECT_EQ(menu_->GetState(), kStoryMenuStateBackstage);
  CStoryMenuGakuyaWin& list = menu_->BackstageList();
  ASSERT_TRUE(RunUntil([&] { return list.IsOpen() && list.IsActive(); }));
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetVisibleRows(), 2);
  Frame(0, kButtonDown);
  EXPECT_EQ(list.GetCursor(), 1);
  Frame(kButtonCross);
  Frame();
  EXPECT_EQ(menu_->GetAdvRequest(), 1);
  EXPECT_STREQ(GetAdvRequestName(), "adv_g004");
  // More talks later: the list shows as many rows as it holds again.
  SetGameVar("adv_gakuya_06", 1);
  SetGameVar("adv_gakuya_07", 1);
  list.OpenList();
  EXPECT_EQ(list.GetVisibleRows(), 4);
  // A row whose talk has been seen meanwhile names no scene: nothing is requested.
  menu_->SetAdvRequest(0);
  ClearAdvRequests();
  ASSERT_TRUE(RunUntil([&] { return list.IsOpen() && list.IsActive(); }));
  for (const char* seen : {"adv_g001", "adv_g004", "adv_g006", "adv_g007"}) SetGameVar(seen, 1);
  Frame(kButtonCross);
  Frame();
  EXPECT_EQ(menu_->GetAdvRequest(), 0);
  EXPECT_STREQ(GetAdvRequestName(), "");
}

}  // namespace
}  // namespace story_menu_test

namespace story_menu_test {
namespace {

// The multiplayer room's quest list: twelve quests of category 1, one of
// category 4.
class QuestListTest : public StoryMenuTest {
 protected:
  void SetUp() override {
    StoryMenuTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<QuestRecord> quests;
    for (int i = 0; i < 13; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "q%02d", i);
      quests.push_back(Quest(name, i < 12 ? 2 : 5));
      quests.back().kind = 1;
    }
    quests_ = BuildQuestTable(quests);
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    list_ = GetQuestListScreen();
    list_->Init();
    list_->LoadAssets();
  }
  void TearDown() override {
    list_->Release();
    StoryMenuTest::TearDown();
  }
  void ListFrame(ButtonMask pressed = 0, ButtonMask repeat = 0) {
    PollFrameInput(1.0f);
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    list_->Animate();
    list_->Logic();
    GetPadState()->pressed = 0;
    GetPadState()->repeat = 0;
    GetCommonUi()->Update(1.0f);
    GetCommonUi()->Animate();
    GetNamedRectTable()->TrackPointer();
  }
  template <class Fn>
  bool ListUntil(Fn done) {
    for (int i = 0; i < 600 && !done(); ++i) ListFrame();
    return done();
  }
  bool RowsReady() {
    return ListUntil(
        [&] { return list_->GetPhase() == 1 && list_->Rows().AllSteady() && list_->Rows().GetSettle() == 2; });
  }
  bool TabsReady() {
    return ListUntil(
        [&] { return list_->GetPhase() == 0 && list_->Tabs().AllBarsSteady() && list_->Tabs().GetSettle() >= 2; });
  }

  QuestListScreen* list_ = nullptr;
};

TEST_F(QuestListTest, TabsForPresentCategoriesAndNineRowsThatScroll) {
  list_->Open();
  ASSERT_EQ(list_->GetPresentCount(), 2);
  EXPECT_EQ(list_->Slot(0).category, 1);
  EXPECT_EQ(list_->Slot(1).category, 4);
  EXPECT_EQ(list_->Tabs().Row(1).GetMode(), 4) << "each tab shows its own category's label";
  EXPECT_TRUE(list_->Slot(0).isNew);
  ASSERT_TRUE(TabsReady());
  ListFrame(kButtonCross);
  ASSERT_TRUE(RowsReady());
  EXPECT_EQ(list_->GetQuestCount(), 12);
  EXPECT_EQ(list_->Rows().GetVisible(), 9);
  EXPECT_TRUE(list_->Rows().ArrowsEnabled());
  EXPECT_FALSE(GetQuestInfoCtrl()->IsClosed());
  ListFrame(0, kButtonUp);
  EXPECT_EQ(list_->Rows().GetCursor(), 11) << "up on the first quest selects the twelfth";
  EXPECT_EQ(list_->Rows().GetTop(), 3) << "and shows quests 4 to 12";
  ASSERT_TRUE(RowsReady());
  ListFrame(0, kButtonDown);
  EXPECT_EQ(list_->Rows().GetCursor(), 0);
  EXPECT_EQ(list_->Rows().GetTop(), 0);
  ASSERT_TRUE(RowsReady());
  ListFrame(0, kButtonDown);
  ASSERT_TRUE(RowsReady());
  EXPECT_EQ(GetQuestInfoCtrl()->GetQuest(), 1) << "the panel follows the row cursor";
  // Back to the tabs, then the same category keeps its row cursor.
  ListFrame(kButtonCircle);
  ASSERT_TRUE(TabsReady());
  EXPECT_TRUE(GetQuestInfoCtrl()->IsClosed());
  ListFrame(kButtonCross);
  ASSERT_TRUE(RowsReady());
  EXPECT_EQ(list_->Rows().GetCursor(), 1);
  ListFrame(kButtonCross);
  EXPECT_EQ(GetQuestId(), 1);
  EXPECT_EQ(list_->GetChosenQuest(), 1);
  ASSERT_TRUE(ListUntil([&] { return list_->IsClosed(); }));
}

TEST_F(QuestListTest, AnEmptyTabColumnRefusesTheConfirm) {
  SetGameVar("Op_q00", 0);
  for (int i = 0; i < 13; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Op_q%02d", i);
    SetGameVar(name, 0);
  }
  list_->Open();
  EXPECT_EQ(list_->GetPresentCount(), 0);
  ASSERT_TRUE(TabsReady());
  SetGameVar("SelectScene", 0);
  ListFrame(kButtonCross);
  ListFrame();
  EXPECT_EQ(list_->GetPhase(), 0);
  EXPECT_EQ(GetGameVar("SelectScene"), 0);
  EXPECT_FALSE(list_->IsClosed());
}

}  // namespace
}  // namespace story_menu_test

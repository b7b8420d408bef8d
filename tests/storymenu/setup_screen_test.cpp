// The equipment setup screen on the demo data's UI archives with a stand-in
// preview character and played character: opening and closing in both modes,
// the hand-back of the placement pages, the character steps, the
// preview left out after a pose or character change, the panel slides, the
// top-page rows, the save-record write with its stats, and the help line.
#include "storymenu/setup_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/achievements.h"
#include "gamedata/chara_params.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "lib/database_writer.h"
#include "storymenu/command_list.h"
#include "setup_screen_fixture.h"
#include "ui/command_menu.h"

namespace story_menu_test {
namespace {

TEST_F(SetupScreenTest, FullModeOpensOnceAndClosesOnlyAfterEveryOutMotion) {
  screen_->Init(false);
  screen_->LoadAssets();
  EXPECT_TRUE(screen_->IsClosed());
  ASSERT_TRUE(screen_->Open(false, true, 0, false));
  EXPECT_FALSE(screen_->Open(false, true, 3, false)) << "a second open while open is refused";
  EXPECT_EQ(screen_->GetCurrentChara(), 0);
  EXPECT_EQ(screen_->GetTopRowCount(), 7);
  EXPECT_TRUE(screen_->MainWindow().IsAbilityRowShown());
  EXPECT_EQ(screen_->GetTopRow(), 1);
  EXPECT_EQ(screen_->GetSlideX(), 0.0f);
  EXPECT_EQ(screen_->GetAffinitySlideX(), 940.0f);
  EXPECT_EQ(screen_->GetCommandSlideX(), -940.0f);
  EXPECT_EQ(g_fake.loads, 1) << "the preview starts loading";
  EXPECT_EQ(screen_->GetPhase(), kSetupOpening);
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPhase() == kSetupRunning; }));
  ASSERT_TRUE(StepUntil([&] { return !screen_->MainWindow().IsBusy() && !screen_->Cursor().IsBusy(); }));
  for (C2DModelkeeper* w :
       {static_cast<C2DModelkeeper*>(&screen_->MainWindow()), static_cast<C2DModelkeeper*>(&screen_->Cursor()),
        static_cast<C2DModelkeeper*>(&screen_->SupportWindow())}) {
    ASSERT_NE(w->GetLayoutModel(0), nullptr);
    EXPECT_TRUE(w->IsLayoutVisible(0)) << "an opened window shows its layout";
  }

  // Back with the preview still loading does not close.
  g_fake.ready = false;
  Step(kButtonCircle);
  EXPECT_EQ(screen_->GetPhase(), kSetupRunning);
  g_fake.ready = true;
  Step(kButtonCircle);
  EXPECT_EQ(screen_->GetPhase(), kSetupClosing);
  int frames = 0;
  while (!screen_->IsClosed() && frames < 300) {
    const bool allOut = screen_->MainWindow().IsClosedState() && screen_->Cursor().IsHidden() &&
                        screen_->SupportWindow().IsHidden();
    Step();
    ++frames;
    if (screen_->IsClosed()) {
      EXPECT_TRUE(allOut) << "closed before every window had gone";
    }
  }
  ASSERT_TRUE(screen_->IsClosed());
  EXPECT_GT(frames, 1) << "the close waits for the Out motions";
  EXPECT_TRUE(screen_->IsClosedDone());
  EXPECT_EQ(screen_->GetPhase(), kSetupClosed);
}

TEST_F(SetupScreenTest, ReducedModeFollowsThePlayedCharacterAndTakesNoEquipmentInput) {
  g_fake.played = true;
  g_fake.playedChara = {K("n03"), 250.7f, 1100.0f};
  OpenReduced(3);
  EXPECT_EQ(screen_->GetTopRowCount(), 6);
  EXPECT_FALSE(screen_->MainWindow().IsAbilityRowShown());
  EXPECT_EQ(g_fake.loads + g_fake.releases + g_fake.applies, 0) << "no preview in a quest";
  EXPECT_EQ(screen_->GetStatus().hp, 250);
  EXPECT_EQ(screen_->GetStatus().maxHp, 1100);
  EXPECT_EQ(screen_->MainWindow().GetHp(), 250);

  g_fake.playedChara.hp = -20.0f;
  Step();
  EXPECT_EQ(screen_->GetStatus().hp, 0) << "hit points below zero show as 0";

  // The equipment, panel and character buttons do nothing in a quest.
  for (ButtonMask b : {kButtonL1, kButtonR1, kButtonTriangle, kButtonLeft, kButtonRight, kButtonSelect}) {
    Step(b);
    EXPECT_EQ(screen_->GetPage(), kSetupPageTop) << b;
    EXPECT_EQ(screen_->GetCurrentChara(), 3) << b;
  }
  // Rows wrap over the five rows without the support row.
  Step(0, kButtonUp);
  EXPECT_EQ(screen_->GetTopRow(), 5);
  Step(0, kButtonDown);
  EXPECT_EQ(screen_->GetTopRow(), 1);

  Step(kButtonCircle);
  EXPECT_EQ(screen_->GetPhase(), kSetupClosing) << "back closes at once in a quest";
}

TEST_F(SetupScreenTest, ReducedModeKeepsTheSaveRecordForAnUnknownPlayedCharacter) {
  OpenReduced(3);
  const SetupStatusRecord fromRecord = screen_->GetStatus();
  EXPECT_EQ(fromRecord.hp, 1100);
  g_fake.played = true;
  g_fake.playedChara = {K("no such character"), 5.0f, 10.0f};
  Step();
  EXPECT_EQ(screen_->GetCurrentChara(), 3);
  EXPECT_EQ(screen_->GetStatus().hp, fromRecord.hp);
  EXPECT_EQ(screen_->GetStatus().maxHp, fromRecord.maxHp);
}

TEST_F(SetupScreenTest, ReducedModeWaitsForTheLoadJobsLayouts) {
  // In a quest the layouts are built by the stage's load job: until then the
  // frame passes leave the screen alone, even when it was opened.
  screen_->Init(true);
  ASSERT_TRUE(screen_->Open(true, false, 3, false));
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(screen_->GetPhase(), kSetupOpening);
  EXPECT_FALSE(screen_->AreAssetsReady());
  screen_->LoadAssets();
  EXPECT_TRUE(screen_->AreAssetsReady());
  EXPECT_TRUE(StepUntil([&] { return screen_->GetPhase() == kSetupRunning; }));
  screen_->Release();
  EXPECT_FALSE(screen_->AreAssetsReady()) << "released layouts are not used again";
}

TEST_F(SetupScreenTest, AbilityRowBringsThePointWindowWhoseCellsFollowTheRecord) {
  CharaSaveRecord r = *GetCharaSaveRecord(0);
  const std::uint8_t counts[4] = {18, 0, 0, 9};
  std::memcpy(r.abilities, counts, sizeof counts);
  SetCharaSaveRecord(0, &r);
  OpenFull();
  screen_->SetTopRow(6);
  Step(kButtonCross);
  ASSERT_EQ(screen_->GetPage(), kSetupPagePoints);
  EXPECT_EQ(screen_->PointWindow().GetState(), CHuriwakeWin::kIn);
  EXPECT_EQ(screen_->PointCursor().GetState(), CHuriwakeCursor::kIn);
  EXPECT_FALSE(screen_->IsPointEditing());

  // Invested cells are 1; the pending steps of the point row follow them as
  // 2 and never spill into the next bar.
  struct Case {
    int row, pending;
    std::vector<int> pendingCells;
  };
  const Case cases[] = {
      {0, 0, {}}, {0, 2, {18, 19}}, {0, 5, {18, 19}}, {1, 1, {20}}, {3, 3, {69}},
  };
  for (const Case& c : cases) {
    screen_->SetListRow(c.row);
    screen_->SetSecondRow(c.pending);
    screen_->BuildPointCells();
    const CHuriwakeWin& win = screen_->PointWindow();
    std::vector<int> pending;
    int invested = 0;
    for (int i = 0; i < CHuriwakeWin::kCells; ++i) {
      if (win.GetCellState(i) == 2) pending.push_back(i);
      if (win.GetCellState(i) == 1) ++invested;
    }
    EXPECT_EQ(pending, c.pendingCells) << "row " << c.row << ", " << c.pending << " pending";
    EXPECT_EQ(invested, 18 + 9);
    EXPECT_EQ(win.GetCellState(17), 1);
    EXPECT_EQ(win.GetCellState(60 + 8), 1);
  }

  // Back to the top page: the point window leaves with the page.
  ASSERT_TRUE(StepUntil([&] { return !screen_->Cursor().IsBusy() && !screen_->MainWindow().IsBusy(); }));
  Step(kButtonCircle);
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageTop; }));
  EXPECT_TRUE(StepUntil([&] { return screen_->PointWindow().GetState() == CHuriwakeWin::kHidden; }));
}

// Opening the screen checks the collection achievements: every part owned
// (10), 20 accessories (12) and 50 weapons (11) recorded; one short of each
// unlocks nothing.
TEST_F(SetupScreenTest, OpeningChecksTheCollectionAchievements) {
  for (const bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "complete" : "one short");
    MemoryAchievementTable::Reset();
    MemoryAchievementTable::exists = true;
    std::string vars = Vars();
    for (int i = 0; i < kPartListSize; ++i)
      vars += std::string("bit 1 ") + GetPartName(i) + (complete || i > 0 ? " 1\n" : " 0\n");
    InstallVars(vars);
    for (int bank = 0; bank < 4; ++bank) ResetGameVarBank(bank, false);
    for (int n = 0; n < (complete ? 20 : 19); ++n) SetAccessoryOwnedBit(n);
    for (int n = 0; n < (complete ? 50 : 49); ++n) SetWeaponOwnedBit(n);
    screen_->Init(false);
    screen_->LoadAssets();
    ASSERT_TRUE(screen_->Open(false, true, 0, false));
    EXPECT_EQ(MemoryAchievementTable::unlocked[10], complete);
    EXPECT_EQ(MemoryAchievementTable::unlocked[11], complete);
    EXPECT_EQ(MemoryAchievementTable::unlocked[12], complete);
    screen_->ResetWindows();
  }
}

TEST_F(SetupScreenTest, ResetWindowsClosesAtOnceFromAnyPhase) {
  OpenReduced(3);
  screen_->ResetWindows();
  EXPECT_TRUE(screen_->IsClosed());
  EXPECT_TRUE(screen_->IsClosedDone());
  EXPECT_TRUE(screen_->MainWindow().IsClosedState());
  EXPECT_TRUE(screen_->Cursor().IsHidden());
  EXPECT_TRUE(screen_->Open(true, false, 3, false)) << "the pause menu opens it again";
}

TEST_F(SetupScreenTest, CharacterStepsWalkTheSelectableNormalForms) {
  // Selectable in the fixture: 0, 1, 3 and the transformed 14.
  struct Case {
    int from;
    bool forward;
    int to;
  };
  const Case cases[] = {
      {0, true, 1}, {1, true, 3}, {3, true, 0}, {0, false, 3}, {14, true, 1}, {14, false, 3},
  };
  OpenFull();
  for (const Case& c : cases) {
    screen_->Init(false);
    ASSERT_TRUE(screen_->Open(false, true, c.from, false));
    EXPECT_EQ(screen_->GetCurrentChara(), c.from);
    const int releases = g_fake.releases;
    if (c.forward)
      screen_->NextChara();
    else
      screen_->PrevChara();
    EXPECT_EQ(screen_->GetCurrentChara(), c.to) << c.from << (c.forward ? " next" : " previous");
    EXPECT_FALSE(screen_->IsTransformed());
    EXPECT_EQ(screen_->CurrentCharaKey(), GetCharaKey(c.to));
    EXPECT_EQ(g_fake.releases, releases + 1) << "the preview reloads";
    screen_->Release();
  }
}

TEST_F(SetupScreenTest, OneSelectableCharacterReloadsItselfAndFormsToggle14Apart) {
  SetGameVar("OPEN_CHR_00", 0);
  SetGameVar("OPEN_CHR_01", 0);
  SetGameVar("OPEN_CHR_14", 0);
  OpenFull(3);
  const int releases = g_fake.releases;
  screen_->NextChara();
  EXPECT_EQ(screen_->GetCurrentChara(), 3);
  EXPECT_EQ(g_fake.releases, releases + 1);
  screen_->PrevChara();
  EXPECT_EQ(screen_->GetCurrentChara(), 3);

  screen_->Release();
  // The room lets every character be chosen.
  screen_->Init(false);
  ASSERT_TRUE(screen_->Open(false, false, 13, true));
  EXPECT_EQ(screen_->GetCurrentChara(), 13);
  screen_->ToggleTransform();
  EXPECT_EQ(screen_->GetCurrentChara(), 27);
  EXPECT_TRUE(screen_->IsTransformed());
  screen_->ToggleTransform();
  EXPECT_EQ(screen_->GetCurrentChara(), 13);
  EXPECT_FALSE(screen_->IsTransformed());
}

TEST_F(SetupScreenTest, PreviewIsLeftOutAfterAPoseOrCharacterChange) {
  OpenFull();
  // Opening set up the camera: the character is left out of the first draw.
  const int draws = g_fake.draws;
  screen_->Draw();
  EXPECT_EQ(g_fake.draws, draws + 1);
  EXPECT_EQ(g_fake.drawsWithChara, 0);
  screen_->Draw();
  EXPECT_EQ(g_fake.drawsWithChara, 1);

  screen_->TogglePreviewPose();
  EXPECT_EQ(screen_->GetPreviewPose(), 1);
  EXPECT_EQ(g_fake.poses, 1);
  screen_->TogglePreviewPose();
  EXPECT_EQ(g_fake.poses, 1) << "no second pose change while the first settles";
  const int before = g_fake.draws;
  for (int i = 0; i < SetupScreen::kPoseHideDraws; ++i) screen_->Draw();
  EXPECT_EQ(g_fake.draws, before) << "five draws without the preview";
  screen_->Draw();
  EXPECT_EQ(g_fake.draws, before + 1);

  screen_->NextChara();
  const int withChara = g_fake.drawsWithChara;
  screen_->Draw();
  EXPECT_EQ(g_fake.drawsWithChara, withChara) << "the reloaded character skips its first draw";
  screen_->Draw();
  EXPECT_EQ(g_fake.drawsWithChara, withChara + 1);
}

TEST_F(SetupScreenTest, PanelsSlide188UnitsAFrameAroundTheRing) {
  OpenFull();
  struct Expect {
    int page;
    float status, affinity, command;
  };
  auto Check = [&](const Expect& e, int frame) {
    EXPECT_EQ(screen_->GetPage(), e.page) << frame;
    EXPECT_FLOAT_EQ(screen_->GetSlideX(), e.status) << frame;
    EXPECT_FLOAT_EQ(screen_->GetAffinitySlideX(), e.affinity) << frame;
    EXPECT_FLOAT_EQ(screen_->GetCommandSlideX(), e.command) << frame;
  };

  // R1: the affinity panel comes in from the right with the status panel.
  Step(kButtonR1);
  Check({kSetupPageAffinityIn, 0.0f, 940.0f, -940.0f}, 0);
  const Expect in[] = {
      {16, -188, 752, -940}, {16, -376, 564, -940}, {16, -564, 376, -940}, {16, -752, 188, -940}, {17, -940, 0, -940}};
  for (int i = 0; i < 5; ++i) {
    Step();
    Check(in[i], i + 1);
  }
  // L1 on the affinity page leaves it toward the status panel; the page takes
  // the button in this frame, the screen sees it ended in the next.
  ASSERT_TRUE(StepUntil([&] { return screen_->Affinity().GetState() == AffinityPage::kInput; }));
  Step(kButtonL1);
  EXPECT_TRUE(screen_->Affinity().IsFinished());
  EXPECT_EQ(screen_->Affinity().GetExitDirection(), 0);
  Step();
  Check({18, -940, 0, -940}, 6);
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageTop; }, 20));
  Check({0, 0, 940, -940}, 7);

  // L1: the command menu comes in from the left.
  Step(kButtonL1);
  Check({kSetupPageCommandIn, 0.0f, 940.0f, -940.0f}, 8);
  for (int i = 1; i <= 5; ++i) Step();
  Check({21, 940, 940, 0}, 13);
  ASSERT_TRUE(StepUntil([&] { return GetCommandMenu()->GetState() == CommandMenu::kInput; }));
  EXPECT_EQ(screen_->GetPage(), kSetupPageCommand);
  // R1 in the command menu: back to the status panel on its right. The menu
  // takes the button in this frame; the screen sees it ended in the next.
  Step(kButtonR1);
  Step();
  Check({22, 940, 940, 0}, 14);
  Step();
  Check({22, 752, 940, -188}, 15);
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageTop; }, 20));
  Check({0, 0, 940, -940}, 16);
  EXPECT_TRUE(GetCommandMenu()->IsClosed());

  // L1 in the command menu goes on to the affinity panel on its left.
  Step(kButtonL1);
  ASSERT_TRUE(StepUntil(
      [&] { return screen_->GetPage() == kSetupPageCommand && GetCommandMenu()->GetState() == CommandMenu::kInput; }));
  Step(kButtonL1);
  Step();
  Check({23, 9999, -940, 0}, 17);
  Step();
  Check({23, 9999, -752, 188}, 18);
}

TEST_F(SetupScreenTest, TopPageRowsWrapThroughTheSupportRow) {
  OpenFull(0, true);
  ASSERT_TRUE(screen_->SupportWindow().HasSupport());
  // Down from the last row reaches the support row, whose page stays until
  // the cursor moves on.
  screen_->SetTopRow(6);
  Step(0, kButtonDown);
  EXPECT_EQ(screen_->GetTopRow(), 0);
  EXPECT_EQ(screen_->GetPage(), kSetupPageSupport);
  Step();
  EXPECT_EQ(screen_->GetPage(), kSetupPageSupport);
  Step(0, kButtonDown);
  EXPECT_EQ(screen_->GetPage(), kSetupPageTop);
  EXPECT_EQ(screen_->GetTopRow(), 1);
  Step(0, kButtonUp);
  EXPECT_EQ(screen_->GetTopRow(), 0);
  screen_->Release();

  // Without support slots the support row is skipped.
  OpenFull(0, false);
  ASSERT_FALSE(screen_->SupportWindow().HasSupport());
  Step(0, kButtonUp);
  EXPECT_EQ(screen_->GetTopRow(), 6);
  Step(0, kButtonDown);
  EXPECT_EQ(screen_->GetTopRow(), 1);
}

TEST_F(SetupScreenTest, CharacterSwitchSettlesHalfASecondAfterTheLastPress) {
  OpenFull();
  const int loads = g_fake.loads;
  Step(kButtonLeft);
  EXPECT_EQ(screen_->GetPage(), kSetupPageCharaSwitch);
  EXPECT_EQ(screen_->GetCurrentChara(), 3);
  Step(kButtonLeft);
  Step(kButtonLeft);
  EXPECT_EQ(screen_->GetCurrentChara(), 0) << "three steps back: 3, 1, 0";
  EXPECT_EQ(g_fake.loads, loads) << "nothing reloads while the switch settles";
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageTop; }, 60));
  EXPECT_EQ(g_fake.loads, loads + 1) << "one reload for the three presses";
  EXPECT_EQ(screen_->CurrentCharaKey(), K("n00"));
}

TEST_F(SetupScreenTest, EquipmentWritesGoThroughACopyAndRecomputeTheStats) {
  OpenFull();
  EXPECT_EQ(screen_->GetStats().level, 1);
  EXPECT_FLOAT_EQ(screen_->GetStats().hp, screen_->GetStatus().hp);

  CharaSaveRecord copy = *screen_->CurrentSaveRecord();
  copy.level = 2;
  copy.experience = 150;
  screen_->WriteSaveRecord(copy);
  EXPECT_EQ(GetCharaSaveRecord(0)->level, 2);
  EXPECT_EQ(screen_->GetStats().level, 2) << "the stats follow the written record";

  // Square on the parts row takes the parts off, writes and publishes.
  SetSelectedCharaId(5);
  screen_->SetTopRow(4);
  Step(kButtonSquare);
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.processorKey, 0);
  EXPECT_EQ(screen_->GetEquipment().parts, 0u);
  EXPECT_EQ(GetSelectedCharaId(), 0);
  // Square elsewhere, or with no parts, changes nothing.
  const CharaSaveRecord before = *GetCharaSaveRecord(0);
  Step(kButtonSquare);
  screen_->SetTopRow(2);
  Step(kButtonSquare);
  EXPECT_EQ(std::memcmp(&before, GetCharaSaveRecord(0), sizeof before), 0);
}

TEST_F(SetupScreenTest, HelpTextKeepsWholeCharactersWithinItsBuffer) {
  // 126 single bytes then a two-byte character: it would end at 128.
  std::string longText(126, 'a');
  longText += "\x82\xa0";
  longText += "tail";
  const std::string exact(127, 'b');
  help_ = BuildTextTable({{"SETUP_MENU_BASE", "rows"}, {"LONG_HELP", longText}, {"EXACT_HELP", exact}});
  ASSERT_TRUE(InstallTextTable(kTextHelp, help_.data(), static_cast<int>(help_.size())));
  OpenFull();
  struct Case {
    const char* key;
    std::string expected;
  };
  const Case cases[] = {{"LONG_HELP", std::string(126, 'a')}, {"EXACT_HELP", exact}, {"NO_SUCH_HELP", exact}};
  for (const Case& c : cases) {
    screen_->SetHelpText(c.key, 0);
    EXPECT_EQ(std::string(screen_->GetHelpText()), c.expected) << c.key;
  }
}

}  // namespace
}  // namespace story_menu_test

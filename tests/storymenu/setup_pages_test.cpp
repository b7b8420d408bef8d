// The setup screen's equipment lists, support page and ability-point page on
// the demo data's UI archives: which entries a list offers and how its rows
// move and scroll, equipping through a copy of the save record, the weapon
// that is already worn, the support types each slot may take, the points
// spent, refused, confirmed and refunded, and the item list's carried counts
// in the ten quest item slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/program_slots.h"
#include "hud/action_hud.h"
#include "ui/notify_window.h"
#include "setup_screen_fixture.h"

namespace story_menu_test {
namespace {

int32_t W(const char* s) { return static_cast<int32_t>(K(s)); }

class SetupPagesTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    if (HasFatalFailure()) return;
    // Ownership and unlock variables of character 0's equipment; costume 1
    // is open by its definition's default but not unlocked.
    std::string vars = Vars();
    for (int i = 0; i < 4; ++i) vars += "bit 1 n00Wep0" + std::to_string(i) + "_00 0\n";
    for (int i = 0; i < 15; ++i) {
      char line[40];
      std::snprintf(line, sizeof line, "bit 1 n00Parts%02d_00 0\n", i);
      vars += line;
    }
    vars += "bit 1 n00Cos00 1\nbit 1 n00Cos01 1\nbit 1 n00Cos02 1\nbit 1 supchr06 0\n";
    // The support types' unlock flags and the two slots' stored bits.
    vars +=
        "bit 1 supchr00 1\nbit 1 supchr01 1\nbit 1 supchr02 0\nbit 1 supchr03 0\n"
        "bit 1 supchr04 0\nbit 1 supchr05 0\n";
    for (int i = 7; i <= 12; ++i) vars += "bit 1 bgm0" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " 0\n";
    for (int i = 0; i < 70; ++i) {
      char line[40];
      std::snprintf(line, sizeof line, "bit 1 GET_ACCE%03d 0\n", i);
      vars += line;
    }
    InstallVars(vars);
    for (int bank = 0; bank < 4; ++bank) ResetGameVarBank(bank, false);
    for (const char* w : {"n00Wep00_00", "n00Wep01_00", "n00Wep03_00"}) SetGameVar(w, 1);
    SetGameVar("n00Cos01", 0);

    std::vector<Bytes> weapons;
    for (int i = 0; i < 4; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "n00Wep%02d_00", i);
      // Weapon 0 has no capacity for programs, the others 10.
      weapons.push_back(EquipRecord(kEquipWeapons, {W(key), W("n00"), i, 100 + 10 * i, i == 0 ? 0 : 10, 0}));
    }
    weapons_ = BuildEquipBlock(kEquipWeapons, weapons);
    ASSERT_TRUE(BindEquipTableBlock(kEquipWeapons, weapons_.data(), static_cast<int>(weapons_.size())));
    std::vector<Bytes> parts;
    for (int i = 0; i < 15; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "n00Parts%02d_00", i);
      parts.push_back(EquipRecord(kEquipProcessors, {W(key), W("n00"), 0, 500 + i, 20, 150}));
    }
    processors_ = BuildEquipBlock(kEquipProcessors, parts);
    ASSERT_TRUE(BindEquipTableBlock(kEquipProcessors, processors_.data(), static_cast<int>(processors_.size())));
    costumes_ = BuildEquipBlock(kEquipCostumes, {EquipRecord(kEquipCostumes, {W("n00Cos00"), W("n00"), 0}),
                                                 EquipRecord(kEquipCostumes, {W("n00Cos01"), W("n00"), 0}),
                                                 EquipRecord(kEquipCostumes, {W("n00Cos02"), W("n00"), 0})});
    ASSERT_TRUE(BindEquipTableBlock(kEquipCostumes, costumes_.data(), static_cast<int>(costumes_.size())));
    heads_ = BuildEquipBlock(kEquipTable2, {EquipRecord(kEquipTable2, {W("n00Head00"), W("n00"), 0}),
                                            EquipRecord(kEquipTable2, {W("n00Head01"), W("n00"), 0})});
    ASSERT_TRUE(BindEquipTableBlock(kEquipTable2, heads_.data(), static_cast<int>(heads_.size())));
    // Programs 0-2 (ids 1-3) costing 4, 3 and 7, five uses a copy.
    programs_ = BuildEquipBlock(kEquipPrograms, {EquipRecord(kEquipPrograms, {1, W("UPD_PRG_00"), 4, 5}),
                                                 EquipRecord(kEquipPrograms, {2, W("UPD_PRG_01"), 3, 5}),
                                                 EquipRecord(kEquipPrograms, {3, W("UPD_PRG_02"), 7, 5})});
    ASSERT_TRUE(BindEquipTableBlock(kEquipPrograms, programs_.data(), static_cast<int>(programs_.size())));
    // Seventy accessories: more than the list's 64 keys.
    std::vector<Bytes> accessories;
    for (int i = 0; i < 70; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "acc%02d", i);
      accessories.push_back(EquipRecord(kEquipAccessories, {W(key), i}));
    }
    accessories_ = BuildEquipBlock(kEquipAccessories, accessories);
    ASSERT_TRUE(BindEquipTableBlock(kEquipAccessories, accessories_.data(), static_cast<int>(accessories_.size())));
    ResetSupportCharas();
  }

  void OwnParts(int n) {
    for (int i = 0; i < 15; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "n00Parts%02d_00", i);
      SetGameVar(key, i < n ? 1 : 0);
    }
  }
  // From the top page into list page `row` once its windows rest.
  void OpenList(int row) {
    ASSERT_TRUE(StepUntil([&] { return !screen_->Cursor().IsBusy() && !screen_->MainWindow().IsBusy(); }));
    screen_->SetTopRow(row);
    Step(kButtonCross);
    ASSERT_EQ(screen_->GetPage(), row);
    ASSERT_TRUE(StepUntil([&] { return !screen_->Cursor().IsBusy() && !screen_->MainWindow().IsBusy(); }));
  }
  void SetPoints(int chara, int points, std::vector<std::uint8_t> counts) {
    CharaSaveRecord r = *GetCharaSaveRecord(chara);
    r.points = points;
    for (int i = 0; i < 4; ++i) r.abilities[i] = counts[i];
    SetCharaSaveRecord(chara, &r);
  }
  void OpenPoints() {
    screen_->SetTopRow(6);
    Step(kButtonCross);
    ASSERT_EQ(screen_->GetPage(), kSetupPagePoints);
    ASSERT_TRUE(StepUntil([&] { return !screen_->Cursor().IsBusy() && !screen_->MainWindow().IsBusy(); }));
  }
  // Answers the open yes/no window and runs until the page has its input again.
  void Answer(bool yes) {
    ASSERT_TRUE(StepUntil([&] { return screen_->Confirm().IsFullyOpen(); }));
    for (int i = 0; i < 10; ++i) Step();
    if (yes) Step(kButtonLeft);
    Step(kButtonCross);
    ASSERT_TRUE(StepUntil([&] { return !screen_->Confirm().IsShown(); }));
    Step();
  }
  int PendingCells() const {
    int n = 0;
    for (int i = 0; i < CHuriwakeWin::kCells; ++i) n += screen_->PointWindow().GetCellState(i) == 2;
    return n;
  }

  // From the top page through the weapon list's row `row` to its slots.
  void OpenSlots(int row) {
    OpenList(kSetupPageWeapons);
    for (int i = 0; i < row; ++i) Step(0, kButtonDown);
    Step(kButtonCross);
    ASSERT_EQ(screen_->GetPage(), kSetupPageProgramSlots);
    ASSERT_TRUE(StepUntil([&] { return !screen_->Cursor().IsBusy() && !screen_->MainWindow().IsBusy(); }));
  }
  static std::vector<int> Slots(const char* weapon) {
    std::uint8_t bytes[12];
    GetEquipProgramSlots(bytes, K(weapon));
    return std::vector<int>(bytes, bytes + 12);
  }

  Bytes costumes_, heads_, programs_, accessories_;
};

TEST_F(SetupPagesTest, ListsOfferOwnedAndUnlockedEntriesOnly) {
  OwnParts(3);
  OpenFull();
  EXPECT_EQ(screen_->CountWeapons(), 3) << "weapon 2 is not owned";
  EXPECT_EQ(screen_->NthOwnedWeapon(2), 3);
  EXPECT_EQ(screen_->NthOwnedWeapon(3), -1);
  EXPECT_EQ(screen_->CountHeads(), 2);
  EXPECT_EQ(screen_->NthHead(1), 1);
  EXPECT_EQ(screen_->NthHead(2), -1);
  // Costume 1 is open by its default but its variable is clear: it is neither
  // counted nor offered, so each counted row is an unlocked costume.
  EXPECT_EQ(screen_->CountCostumes(), 2);
  EXPECT_EQ(screen_->NthOpenCostume(1), 2);
  // Of 15 parts entries 3 are owned; the empty first entry is never a row.
  EXPECT_EQ(screen_->CountParts(), 3);
  EXPECT_EQ(screen_->NthOwnedParts(0), 1);
  EXPECT_EQ(screen_->NthOwnedParts(2), 3);

  OpenList(kSetupPageParts);
  EXPECT_EQ(screen_->GetListCount(), 3);
  Step();
  for (int i = 0; i < SetupScreen::kSubRows; ++i) EXPECT_EQ(screen_->SubRow(i).IsBlank(), i >= 3) << "row " << i;

  screen_->Release();
  OpenFull();
  OpenList(kSetupPageCostumes);
  EXPECT_EQ(screen_->GetListCount(), 2);
  Step(0, kButtonDown);
  const float hpBefore = screen_->GetStats().hp;
  const int releases = g_fake.releases;
  Step(kButtonCross);
  EXPECT_EQ(screen_->GetPage(), kSetupPageTop);
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.costumeKey, W("n00Cos02")) << "the second row is costume 2";
  EXPECT_EQ(g_fake.releases, releases + 1) << "the preview is rebuilt";
  EXPECT_FLOAT_EQ(screen_->GetStats().hp, hpBefore);
}

TEST_F(SetupPagesTest, ListRowsWrapJumpNineAndScrollToKeepTheRowInView) {
  OwnParts(12);
  OpenFull();
  OpenList(kSetupPageParts);
  ASSERT_EQ(screen_->GetListCount(), 12);
  // In turn from row 0 at the top; a row of -1 keeps the one reached.
  struct Case {
    int row;
    ButtonMask key;
    int wantRow, wantTop;
  };
  const Case cases[] = {
      {5, kButtonLeft, 0, 0}, {5, kButtonRight, 11, 3}, {-1, kButtonRight, 11, 3}, {-1, kButtonDown, 0, 0},
      {-1, kButtonUp, 11, 3}, {3, kButtonUp, 2, 2},     {10, kButtonLeft, 1, 1},   {8, kButtonDown, 9, 1},
  };
  for (const Case& c : cases) {
    if (c.row >= 0) screen_->SetListRow(c.row);
    Step(0, c.key);
    EXPECT_EQ(screen_->GetListRow(), c.wantRow) << "from " << c.row << " key " << c.key;
    EXPECT_EQ(screen_->GetListScrollTop(), c.wantTop) << "from " << c.row << " key " << c.key;
  }
  // Confirm equips the row's parts; back leaves without a change.
  screen_->SetListRow(11);
  Step(kButtonCross);
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.processorKey, W("n00Parts11_00")) << "entry 12 after the empty one";
  EXPECT_EQ(screen_->GetPage(), kSetupPageTop);
  OpenList(kSetupPageParts);
  Step(0, kButtonDown);
  Step(kButtonCircle);
  EXPECT_EQ(screen_->GetPage(), kSetupPageTop);
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.processorKey, W("n00Parts11_00"));
}

TEST_F(SetupPagesTest, ChoosingTheWornWeaponKeepsThePreviewAnotherIsEquipped) {
  OpenFull();
  OpenList(kSetupPageWeapons);
  ASSERT_EQ(screen_->GetListCount(), 3);
  // Row 1 is weapon 1, the one worn.
  Step(0, kButtonDown);
  const int releases = g_fake.releases;
  Step(kButtonCross);
  EXPECT_EQ(screen_->GetPage(), kSetupPageProgramSlots) << "its program slots still open";
  EXPECT_EQ(screen_->GetChosenWeapon(), K("n00Wep01_00"));
  EXPECT_EQ(g_fake.releases, releases) << "the preview is not rebuilt";
  // Back from the slots to the list, and from the list to the top page.
  ASSERT_TRUE(StepUntil([&] { return !screen_->Cursor().IsBusy() && !screen_->MainWindow().IsBusy(); }));
  Step(kButtonCircle);
  ASSERT_EQ(screen_->GetPage(), kSetupPageWeapons);
  ASSERT_TRUE(StepUntil([&] { return !screen_->MainWindow().IsBusy(); }));
  Step(kButtonCircle);
  ASSERT_EQ(screen_->GetPage(), kSetupPageTop);

  OpenList(kSetupPageWeapons);
  Step(0, kButtonDown);
  Step(0, kButtonDown);
  const CharaSaveRecord before = *GetCharaSaveRecord(0);
  Step(kButtonCross);
  EXPECT_EQ(screen_->GetChosenWeapon(), K("n00Wep03_00")) << "row 2 skips the weapon not owned";
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.weaponKey, W("n00Wep03_00"));
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.costumeKey, before.formA.costumeKey);
  EXPECT_EQ(g_fake.releases, releases + 1);
  EXPECT_EQ(g_fake.loads, 2);
}

TEST_F(SetupPagesTest, SupportTypesCycleSkippingTheOtherSlotsAndTheLockedTypes) {
  OpenFull(0, true);
  ASSERT_EQ(GetSupportCharaType(0), 1);
  ASSERT_EQ(GetSupportCharaType(1), 2);
  screen_->SetTopRow(0);
  Step(kButtonCross);
  ASSERT_EQ(screen_->GetPage(), kSetupPageSupport);
  ASSERT_TRUE(screen_->GetSupportSide()) << "slot 0 is selected first";

  // Editing slot 0 (type 1): with no type unlocked beyond the first two,
  // right finds none but its own.
  Step(kButtonCross);
  ASSERT_TRUE(screen_->IsSupportEditing());
  Step(kButtonRight);
  EXPECT_EQ(screen_->GetSupportTypeIndex() + 1, 1) << "types 3-7 are locked, 2 is slot 1's";
  // Types 3 and 6 unlocked: right skips type 2 (slot 1's); left from 1
  // skips the locked types 7, and from 3 comes back past slot 1's.
  SetSupportFlag(2);
  SetSupportFlag(5);
  Step(kButtonRight);
  EXPECT_EQ(screen_->GetSupportTypeIndex() + 1, 3);
  Step(kButtonLeft);
  Step(kButtonLeft);
  EXPECT_EQ(screen_->GetSupportTypeIndex() + 1, 6);
  // Back discards; the slot keeps its type.
  Step(kButtonCircle);
  EXPECT_FALSE(screen_->IsSupportEditing());
  EXPECT_EQ(GetSupportCharaType(0), 1);
  EXPECT_EQ(screen_->GetPage(), kSetupPageSupport);

  // With type 7 unlocked, left from 1 reaches it; confirm stores it.
  SetGameVar("supchr06", 1);
  Step(kButtonCross);
  Step(kButtonLeft);
  EXPECT_EQ(screen_->GetSupportTypeIndex() + 1, 7);
  Step(kButtonCross);
  EXPECT_EQ(GetSupportCharaType(0), 7);

  // Right selects the other slot.
  Step(kButtonRight);
  EXPECT_FALSE(screen_->GetSupportSide()) << "right selects slot 1";
  SetGameVar("supchr06", 0);
  CheckSupportCharas();
  EXPECT_NE(GetSupportCharaType(0), 7) << "the check takes a locked type back";
  EXPECT_NE(GetSupportCharaType(0), GetSupportCharaType(1));
  SetSupportCharaType(1, 8);
  SetSupportCharaType(2, 3);
  EXPECT_EQ(GetSupportCharaType(1), 2) << "types outside 1-7 and slots outside 0-1 are refused";

  // Up leaves for the top page's last row.
  Step(0, kButtonUp);
  EXPECT_EQ(screen_->GetPage(), kSetupPageTop);
  EXPECT_EQ(screen_->GetTopRow(), 6);
}

TEST_F(SetupPagesTest, SupportPageWithoutSupportSlotsOnlyMovesBack) {
  OpenFull(0, false);
  screen_->SetPage(kSetupPageSupport);
  Step(kButtonCross);
  Step(kButtonRight);
  EXPECT_FALSE(screen_->IsSupportEditing());
  EXPECT_TRUE(screen_->GetSupportSide());
  Step(0, kButtonDown);
  EXPECT_EQ(screen_->GetPage(), kSetupPageTop);
}

TEST_F(SetupPagesTest, PointStepsAreRefusedBeyondThePointsAndTheRowsEnd) {
  struct Case {
    int points, hpCount, presses, wantPending, wantCost;
  };
  const Case cases[] = {
      {250, 0, 2, 1, 100},       // the second step would cost 400 in all
      {20000, 18, 5, 2, 17000},  // 7500 and 9500, then the row's end
      {99, 0, 1, 0, 0},          // not even the first step
  };
  for (const Case& c : cases) {
    SetPoints(0, c.points, {static_cast<std::uint8_t>(c.hpCount), 0, 0, 0});
    OpenFull();
    OpenPoints();
    Step(kButtonCross);
    ASSERT_TRUE(screen_->IsPointEditing());
    for (int i = 0; i < c.presses; ++i) Step(0, kButtonRight);
    EXPECT_EQ(screen_->GetSecondRow(), c.wantPending) << c.points << " points";
    EXPECT_EQ(screen_->GetPendingCost(), c.wantCost) << c.points << " points";
    EXPECT_EQ(screen_->PointWindow().GetNeedPoints(), c.wantCost);
    EXPECT_EQ(PendingCells(), c.wantPending);
    if (c.hpCount == 18) {
      EXPECT_EQ(screen_->PointWindow().GetCellState(18), 2);
      EXPECT_EQ(screen_->PointWindow().GetCellState(19), 2);
    }
    // Leaving the row never charges.
    Step(kButtonCircle);
    EXPECT_FALSE(screen_->IsPointEditing());
    EXPECT_EQ(GetCharaPoints(0), c.points);
    EXPECT_EQ(GetCharaSaveRecord(0)->abilities[0], c.hpCount);
    screen_->Release();
  }
}

TEST_F(SetupPagesTest, DraggingTheBarSetsThePendingStepsByPosition) {
  SetPoints(0, 100000, {18, 0, 0, 0});
  OpenFull();
  OpenPoints();
  Step(kButtonCross);
  // Held at the bar's right end: up to the row's end; at its left end: none.
  PointAt(390.0f, 158.0f);
  in_->SetMouseButton(0, true);
  Step();
  EXPECT_EQ(screen_->GetSecondRow(), 2);
  PointAt(-236.0f, 158.0f);
  Step();
  EXPECT_EQ(screen_->GetSecondRow(), 0);
  EXPECT_EQ(screen_->GetPendingCost(), 0);
  in_->SetMouseButton(0, false);
  Step();
}

TEST_F(SetupPagesTest, ConfirmedStepsAreChargedAndAResetRefundsThem) {
  SetPoints(0, 1000, {2, 0, 0, 0});
  OpenFull();
  OpenPoints();
  // Confirm with nothing pending leaves editing without a window.
  Step(kButtonCross);
  Step(kButtonCross);
  EXPECT_FALSE(screen_->IsPointEditing());
  EXPECT_EQ(screen_->GetPointDialog(), 0);
  EXPECT_FALSE(screen_->Confirm().IsShown());

  // One TEC step (100): no answered "no" charges, a "yes" does.
  screen_->SetListRow(3);
  Step(kButtonCross);
  Step(0, kButtonRight);
  Step(kButtonCross);
  EXPECT_EQ(screen_->GetPointDialog(), 1);
  Answer(false);
  EXPECT_EQ(GetCharaPoints(0), 1000);
  EXPECT_FALSE(screen_->IsPointEditing());
  Step(kButtonCross);
  Step(0, kButtonRight);
  Step(kButtonStart);
  Answer(true);
  EXPECT_EQ(GetCharaPoints(0), 900);
  EXPECT_EQ(GetCharaSaveRecord(0)->abilities[3], 1);
  // TEC 1 teaches character 0 a combo: the notice waits for its OK.
  EXPECT_EQ(screen_->GetPointDialog(), 2);
  ASSERT_TRUE(StepUntil([&] { return screen_->Notice().Button().IsMotion(COkMsgBtn::kWaiting); }));
  Step(kButtonCross);
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPointDialog() == 0; }));

  // The reset refunds HP 100 + 300 and TEC 100.
  Step(kButtonSelect);
  EXPECT_EQ(screen_->GetPointDialog(), 3);
  Answer(true);
  EXPECT_EQ(GetCharaPoints(0), 1400);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(GetCharaSaveRecord(0)->abilities[row], 0) << row;
  EXPECT_FALSE(screen_->HasDistributedPoints());
  Step(kButtonSelect);
  EXPECT_EQ(screen_->GetPointDialog(), 0) << "nothing to reset";
}

TEST_F(SetupPagesTest, TecCountsTeachAComboOnlyWhenCrossed) {
  OpenFull();
  struct Case {
    int from, to;
    bool learns;
  };
  // Character 0 learns at 1, 3, 5, 8 and 10.
  const Case cases[] = {{0, 1, true}, {4, 6, true},  {5, 6, false}, {5, 7, false},
                        {7, 8, true}, {6, 6, false}, {8, 5, false}, {9, 10, true}};
  for (const Case& c : cases) EXPECT_EQ(screen_->LearnsCombo(c.from, c.to), c.learns) << c.from << "->" << c.to;
  EXPECT_EQ(GetTecComboCount(5, 2), 4) << "character 5 learns at 4 too";
  EXPECT_EQ(GetTecComboCount(19, 2), 4) << "its second form shares the counts";
  EXPECT_EQ(GetTecComboCount(8, 5), -1);
}

TEST_F(SetupPagesTest, ProgramsFitTheCapacityAndTheStockOrAreRefusedUntouched) {
  AddProgram(0);
  AddProgram(1);
  AddProgram(1);
  AddProgram(2);
  // Weapon 1 (worn) holds program 0 in slot 0 and program 1, with two uses
  // left, in slot 1.
  const NameKey weapon = K("n00Wep01_00");
  ::InstallProgram(weapon, 0, 1);
  std::uint8_t bytes[12];
  GetEquipProgramSlots(bytes, weapon);
  bytes[1] = 2;
  bytes[7] = 2;
  SetEquipProgramSlots(weapon, bytes);
  const std::vector<int> saved = Slots("n00Wep01_00");
  OpenFull();
  OpenSlots(1);
  // The one copy of program 0 is in the weapon; program 1 has a second copy.
  EXPECT_EQ(screen_->AvailableCopies(0), 0);
  EXPECT_EQ(screen_->AvailableCopies(1), 1);
  EXPECT_EQ(screen_->CountListablePrograms(), 2);

  // Slot 0: program 2 (7) replaces program 0 (4): the free 10 - 7 and the 4
  // of the program it replaces cover it.
  Step(kButtonCross);
  ASSERT_EQ(screen_->GetPage(), kSetupPageProgramList);
  EXPECT_EQ(screen_->GetProgramCount(), 2);
  Step(0, kButtonDown);
  EXPECT_EQ(screen_->NthListableProgram(screen_->GetThirdRow()), 2);
  Step(kButtonCross);
  EXPECT_EQ(screen_->GetPage(), kSetupPageProgramSlots);
  EXPECT_EQ(screen_->SlotProgramId(0), 3);

  // Slot 1: program 0 (4) for program 1 (3) finds 10 - 10 + 3: refused, and
  // the slot keeps its program and its uses.
  Step(0, kButtonDown);
  Step(kButtonCross);
  ASSERT_EQ(screen_->GetPage(), kSetupPageProgramList);
  ASSERT_EQ(screen_->NthListableProgram(0), 0);
  const std::vector<int> before = Slots("n00Wep01_00");
  Step(kButtonCross);
  EXPECT_EQ(screen_->GetPage(), kSetupPageProgramList);
  EXPECT_EQ(Slots("n00Wep01_00"), before);
  EXPECT_EQ(before[1], 2);
  EXPECT_EQ(before[7], 2);

  // Back twice: the list, then the slots as they were when the weapon was
  // chosen.
  Step(kButtonCircle);
  EXPECT_EQ(screen_->GetPage(), kSetupPageProgramSlots);
  Step(kButtonCircle);
  EXPECT_EQ(screen_->GetPage(), kSetupPageWeapons);
  const std::vector<int> restored = Slots("n00Wep01_00");
  EXPECT_EQ(std::vector<int>(restored.begin(), restored.begin() + 6),
            std::vector<int>(saved.begin(), saved.begin() + 6));
}

TEST_F(SetupPagesTest, ProgramHelpCountsTheUsesOfEveryCopy) {
  for (int i = 0; i < 3; ++i) AddProgram(1);
  SetProgramLevel(1, 2);
  ::InstallProgram(K("n00Wep01_00"), 0, 2);
  OpenFull();
  OpenSlots(1);
  Step();
  // Two copies of five and two left on the one in use: 12 of 15, stock 03.
  EXPECT_NE(std::string(screen_->GetHelpText()).find("[12/15][03]"), std::string::npos) << screen_->GetHelpText();
  // Square empties the slot; on an empty slot it does nothing.
  Step(kButtonSquare);
  EXPECT_EQ(screen_->SlotProgramId(0), 0);
  Step(kButtonSquare);
  EXPECT_EQ(screen_->SlotProgramId(0), 0);
  Step();
  EXPECT_STREQ(screen_->GetHelpText(), "");
}

TEST_F(SetupPagesTest, AWeaponWithoutCapacityShowsEmptyGaugesAndOkKeepsTheWeapon) {
  AddProgram(0);
  OpenFull();
  OpenSlots(0);
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.weaponKey, W("n00Wep00_00"));
  Step(kButtonCross);
  ASSERT_EQ(screen_->GetPage(), kSetupPageProgramList);
  Step();
  EXPECT_EQ(screen_->SubWindow().GetFreeGauge(), 0.0f);
  EXPECT_EQ(screen_->SubWindow().GetUseGauge(), 0.0f);
  Step(kButtonCross);
  EXPECT_EQ(screen_->SlotProgramId(0), 0) << "nothing fits";
  Step(kButtonCircle);

  // Right reaches OK; confirm keeps the weapon and goes back to the top page.
  Step(0, kButtonRight);
  EXPECT_TRUE(screen_->IsOkFocused());
  Step(kButtonCross);
  EXPECT_EQ(screen_->GetPage(), kSetupPageProgramDone);
  ASSERT_TRUE(StepUntil([&] { return screen_->GetPage() == kSetupPageTop; }));
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.weaponKey, W("n00Wep00_00"));
}

TEST_F(SetupPagesTest, AffinityCursorWrapsOverFourColumnsAndSkipsTheCurrentCharacter) {
  // The help line joins the name of the character, two texts and the
  // partner's name: here longer than its buffer, cut between whole
  // two-byte characters.
  std::vector<TextSource> texts = {{"HELP_TEXT_BOND_D0", std::string(30, 'a')}, {"HELP_TEXT_BOND_D1", "!"}};
  for (int i = 0; i < 14; ++i) {
    std::string name;
    for (int k = 0; k < 17; ++k) name += "\x82\xa0";
    texts.push_back({"CHARA_NAME", name});
    texts.push_back({"BOND_SKILL", "skill " + std::to_string(i)});
  }
  help_ = BuildTextTable(texts);
  ASSERT_TRUE(InstallTextTable(kTextHelp, help_.data(), static_cast<int>(help_.size())));
  OpenFull();
  Step(kButtonR1);
  AffinityPage& page = screen_->Affinity();
  ASSERT_TRUE(StepUntil([&] { return page.GetState() == AffinityPage::kInput; }));
  for (int i = 0; i < AffinityPage::kPartners; ++i) EXPECT_EQ(page.GetPartner(i), i + 1);
  EXPECT_EQ(std::strlen(page.GetHelpText()), 62u) << "30 bytes and 16 whole characters";

  struct Case {
    ButtonMask key;
    int want;
  };
  // In turn from window 0.
  const Case cases[] = {{kButtonLeft, 12}, {kButtonUp, 12},   {kButtonDown, 12}, {kButtonRight, 0},
                        {kButtonUp, 3},    {kButtonDown, 0},  {kButtonRight, 4}, {kButtonRight, 8},
                        {kButtonDown, 9},  {kButtonRight, 1}, {kButtonDown, 2},  {kButtonLeft, 10}};
  int from = 0;
  for (const Case& c : cases) {
    Step(0, c.key);
    EXPECT_EQ(page.GetSelected(), c.want) << "from " << from << " key " << c.key;
    EXPECT_TRUE(page.Window(c.want).IsSelected());
    from = c.want;
  }
  // No input while the preview character loads.
  g_fake.ready = false;
  Step(0, kButtonDown);
  EXPECT_EQ(page.GetSelected(), 10);
  g_fake.ready = true;

  // Square shows the selected partner's skill.
  Step(kButtonSquare);
  EXPECT_EQ(page.GetState(), AffinityPage::kSkillText);
  EXPECT_STREQ(NotifyWinLastText(), "skill 11");
  NotifyWinDismiss();
  ASSERT_TRUE(StepUntil([&] {
    NotifyWinTick();
    return page.GetState() == AffinityPage::kInput;
  }));

  // Characters 13 and 27 (its second form) have partners 0 to 12.
  for (int chara : {13, 27}) {
    page.SetCharacter(chara);
    EXPECT_EQ(page.GetCharacter(), 13);
    for (int i = 0; i < AffinityPage::kPartners; ++i) EXPECT_EQ(page.GetPartner(i), i) << chara;
  }
  page.SetCharacter(0);

  // R1 leaves toward the command list.
  Step(kButtonR1);
  EXPECT_EQ(page.GetExitDirection(), 1);
  Step();
  EXPECT_EQ(screen_->GetPage(), kSetupPageAffinityToCommand);
}

TEST_F(SetupPagesTest, AccessorySlotsEmptyAndTheListOffersOwnedAccessoriesOfTheFirst64) {
  for (int i : {0, 2, 66}) {
    char var[16];
    std::snprintf(var, sizeof var, "GET_ACCE%03d", i);
    SetGameVar(var, 1);
  }
  CharaSaveRecord r = *GetCharaSaveRecord(0);
  r.formA.accessoryKeys[1] = W("acc02");
  const std::int16_t placed[10] = {3, 10, 20, 30, 5, -5, 40, 120, 90, 100};
  std::copy(std::begin(placed), std::end(placed), r.formA.colours[1]);
  SetCharaSaveRecord(0, &r);
  OpenFull();
  screen_->SetTopRow(5);
  Step(kButtonCross);
  ASSERT_EQ(screen_->GetPage(), kSetupPageAccSlots);
  ASSERT_TRUE(StepUntil([&] { return !screen_->Cursor().IsBusy() && !screen_->MainWindow().IsBusy(); }));

  // Square on an empty slot changes nothing; on slot 1 it empties the slot
  // and leaves the neutral placement.
  const CharaSaveRecord before = *GetCharaSaveRecord(0);
  Step(kButtonSquare);
  EXPECT_EQ(std::memcmp(&before, GetCharaSaveRecord(0), sizeof before), 0);
  Step(0, kButtonDown);
  EXPECT_EQ(screen_->GetListRow(), 1);
  Step(kButtonSquare);
  EXPECT_EQ(GetCharaSaveRecord(0)->formA.accessoryKeys[1], 0);
  const std::int16_t neutral[10] = {0, 0, 0, 0, 0, 0, 0, 100, 100, 100};
  EXPECT_EQ(std::memcmp(GetCharaSaveRecord(0)->formA.colours[1], neutral, sizeof neutral), 0);
  Step(0, kButtonUp);
  Step(0, kButtonUp);
  EXPECT_EQ(screen_->GetListRow(), 4) << "up from slot 0 wraps to slot 4";

  // The list: accessories 0 and 2; 66 is past the 64 keys the list holds.
  Step(kButtonCross);
  ASSERT_EQ(screen_->GetPage(), kSetupPageAccList);
  EXPECT_EQ(screen_->GetListCount(), 2);
  EXPECT_EQ(screen_->NthOwnedAccessory(1), 2);
  EXPECT_EQ(screen_->NthOwnedAccessory(2), -1);
  Step();
  for (int i = 0; i < SetupScreen::kSubRows; ++i) EXPECT_EQ(screen_->SubRow(i).IsBlank(), i >= 2) << "row " << i;
  Step(0, kButtonDown);
  EXPECT_EQ(screen_->GetSecondRow(), 1);
  Step(kButtonCircle);
  EXPECT_EQ(screen_->GetPage(), kSetupPageAccSlots);
  ASSERT_TRUE(StepUntil([&] { return !screen_->Cursor().IsBusy() && !screen_->MainWindow().IsBusy(); }));
  Step(kButtonCircle);
  EXPECT_EQ(screen_->GetPage(), kSetupPageTop);
}

TEST_F(SetupPagesTest, ReducedAccessorySlotsOnlyShow) {
  CharaSaveRecord r = *GetCharaSaveRecord(3);
  r.formA.accessoryKeys[0] = W("acc02");
  SetCharaSaveRecord(3, &r);
  SetGameVar("GET_ACCE002", 1);
  OpenReduced(3);
  screen_->SetTopRow(5);
  Step(kButtonCross);
  ASSERT_EQ(screen_->GetPage(), kSetupPageAccSlots);
  ASSERT_TRUE(StepUntil([&] { return !screen_->Cursor().IsBusy() && !screen_->MainWindow().IsBusy(); }));
  Step(kButtonSquare);
  Step(kButtonCross);
  EXPECT_EQ(screen_->GetPage(), kSetupPageAccSlots);
  EXPECT_EQ(GetCharaSaveRecord(3)->formA.accessoryKeys[0], W("acc02"));
  Step(kButtonCircle);
  EXPECT_EQ(screen_->GetPage(), kSetupPageTop);
}

// ---- the item list ----

class ItemListTest : public SetupPagesTest {
 protected:
  // Only the given kinds are owned, with those counts; no slot is in use.
  static void OwnItems(std::vector<std::pair<int, int>> owned) {
    for (int k = 0; k < kItemKindCount; ++k) *GetItemRecord(k) = ItemRecord{0, 0, 0};
    for (int s = 0; s < kItemSlotCount; ++s) ClearItemSlot(s);
    for (auto [kind, count] : owned)
      *GetItemRecord(kind) = ItemRecord{static_cast<int16_t>(kind), static_cast<int16_t>(count), 0};
  }
  ItemList& List() { return screen_->Items(); }
  // From the top page into the running list.
  void OpenItems() {
    ASSERT_TRUE(StepUntil([&] {
      if (screen_->GetPage() == kSetupPageItemList) return true;
      Step(kButtonSelect);
      return false;
    }));
    ASSERT_TRUE(List().IsActive());
    ASSERT_TRUE(StepUntil([&] { return List().GetState() == ItemList::kRunning; }));
  }
  void CloseItems() {
    Step(kButtonCircle);
    ASSERT_TRUE(StepUntil([&] { return !List().IsActive(); }));
    Step();
    ASSERT_EQ(screen_->GetPage(), kSetupPageTop);
  }
  // The cursor row's shown carried count while editing it.
  int CursorValue() { return List().Row(List().GetCursor() - List().GetTop()).GetValue1(); }
};

TEST_F(ItemListTest, RowsAndScrollBarFollowTheOwnedKinds) {
  OpenFull();
  struct Case {
    int kinds;
    bool bar;
  };
  for (const Case c : {Case{0, false}, Case{8, false}, Case{9, true}, Case{12, true}}) {
    SCOPED_TRACE(c.kinds);
    std::vector<std::pair<int, int>> owned;
    for (int k = 1; k <= c.kinds; ++k) owned.push_back({k, 1});
    OwnItems(owned);
    OpenItems();
    ASSERT_TRUE(List().Frame().IsLoaded() && List().Row(7).IsLoaded() && List().Editor().IsLoaded());
    EXPECT_EQ(List().GetCount(), c.kinds);
    EXPECT_EQ(List().Frame().IsScrollUsed(), c.bar);
    for (int i = 0; i < ItemList::kRows; ++i) {
      EXPECT_EQ(List().Row(i).GetPhase() != 0, i < c.kinds) << "row " << i;
      EXPECT_EQ(List().Row(i).GetEntry(), i < c.kinds ? i + 1 : -1) << "row " << i;
    }
    // An empty page neither moves nor opens the quantity editor.
    Step(0, kButtonDown);
    Step(kButtonCross);
    EXPECT_EQ(List().GetMode(), c.kinds ? kItemListEdit : kItemListBrowse);
    if (c.kinds) Step(kButtonCircle);
    EXPECT_EQ(List().GetCursor(), c.kinds > 1 ? 1 : 0);
    CloseItems();
  }
}

TEST_F(ItemListTest, CursorWrapsJumpsEightAndKeepsItsRowInView) {
  std::vector<std::pair<int, int>> owned;
  for (int k = 1; k <= 12; ++k) owned.push_back({k, 1});
  OwnItems(owned);
  OpenFull();
  OpenItems();
  struct Case {
    ButtonMask key;
    int cursor, top;
  };
  // In turn from entry 0 at the top.
  const Case cases[] = {{kButtonUp, 11, 4},    {kButtonDown, 0, 0}, {kButtonRight, 8, 1}, {kButtonRight, 11, 4},
                        {kButtonRight, 11, 4}, {kButtonLeft, 3, 3}, {kButtonUp, 2, 2},    {kButtonLeft, 0, 0}};
  for (const Case& c : cases) {
    Step(0, c.key);
    EXPECT_EQ(List().GetCursor(), c.cursor);
    EXPECT_EQ(List().GetTop(), c.top);
    EXPECT_EQ(List().Row(0).GetEntry(), c.top + 1) << "rows show the entries from the top";
    for (int i = 0; i < ItemList::kRows; ++i) EXPECT_EQ(List().Row(i).IsCursor(), i == c.cursor - c.top);
  }
}

TEST_F(ItemListTest, RowsShowIconCarriedOwnedAndSlotBadge) {
  OwnItems({{0, 2}, {3, 4}, {5, 6}});
  SetItemSlot(2, 5);
  SetItemPlacedCount(5, 9);  // more than owned: carried only as many as owned
  OpenFull();
  OpenItems();
  struct Want {
    int entry, icon, badge, carried, owned;
  };
  // Kind 0 has no picture: no icon, and never a slot badge.
  const Want want[] = {{0, -1, 0, 0, 2}, {3, 2, 0, 0, 4}, {5, 4, 3, 6, 6}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(List().Row(i).GetEntry(), want[i].entry);
    EXPECT_EQ(List().Row(i).GetIconCell(), want[i].icon);
    EXPECT_EQ(List().Row(i).GetBadge(), want[i].badge);
    EXPECT_EQ(List().Row(i).GetValue1(), want[i].carried);
    EXPECT_EQ(List().Row(i).GetValue2(), want[i].owned);
  }
}

TEST_F(ItemListTest, QuantityCyclesToTheLimitAndBackRestores) {
  // Kind 3 may be carried 3 at most; 5 are owned.
  OwnItems({{3, 5}});
  OpenFull();
  OpenItems();
  Step(kButtonCross);
  ASSERT_EQ(List().GetMode(), kItemListEdit);
  EXPECT_EQ(List().GetEditValue(), 0);
  for (int want : {1, 2, 3, 0}) {
    Step(0, kButtonRight);
    EXPECT_EQ(List().GetEditValue(), want);
    EXPECT_EQ(CursorValue(), want);
  }
  Step(0, kButtonLeft);
  EXPECT_EQ(List().GetEditValue(), 3) << "below 0 is the limit";
  Step(0, kButtonLeft);
  Step(kButtonCircle);
  EXPECT_EQ(List().GetMode(), kItemListBrowse);
  EXPECT_EQ(CursorValue(), 0) << "back shows the carried count again";
  EXPECT_EQ(FindItemSlot(3), -1);

  Step(kButtonCross);
  Step(0, kButtonLeft);
  Step(kButtonCross);
  EXPECT_EQ(List().GetMode(), kItemListBrowse);
  EXPECT_EQ(FindItemSlot(3), 0);
  EXPECT_EQ(GetItemPlacedCount(3), 3);
  EXPECT_EQ(GetSlotCountOfKind(3), 3) << "the quest item table is rebuilt at once";
  EXPECT_EQ(List().Row(0).GetBadge(), 1);
}

TEST_F(ItemListTest, SlotsAreTakenFreedAndReusedAndAFullTableRefusesNewKinds) {
  OwnItems({{1, 5}, {2, 5}, {4, 5}});
  OpenFull();
  OpenItems();
  // Carry one each of kinds 1 and 2: slots 0 and 1.
  auto carry = [&](int cursor, int value) {
    while (List().GetCursor() != cursor) Step(0, kButtonDown);
    Step(kButtonCross);
    ASSERT_EQ(List().GetMode(), kItemListEdit);
    while (List().GetEditValue() != value) Step(0, kButtonRight);
    Step(kButtonCross);
    ASSERT_EQ(List().GetMode(), kItemListBrowse);
  };
  carry(0, 1);
  carry(1, 1);
  EXPECT_EQ(FindItemSlot(1), 0);
  EXPECT_EQ(FindItemSlot(2), 1);
  carry(0, 0);
  EXPECT_EQ(*GetItemSlotCell(0), 0) << "slot 0 is free again";
  EXPECT_EQ(List().Row(0).GetBadge(), 0);
  EXPECT_EQ(List().Row(1).GetBadge(), 2);
  carry(1, 2);
  EXPECT_EQ(FindItemSlot(2), 1);
  EXPECT_EQ(GetSlotCountOfKind(2), 2);
  carry(2, 1);
  EXPECT_EQ(FindItemSlot(4), 0) << "the next kind takes the first free slot";
  EXPECT_EQ(List().Row(2).GetBadge(), 1);
  CloseItems();

  // All ten slots in use: a kind carried by none is refused, a carried one
  // may still change.
  std::vector<std::pair<int, int>> owned;
  for (int k = 1; k <= 11; ++k) owned.push_back({k, 3});
  OwnItems(owned);
  for (int s = 0; s < kItemSlotCount; ++s) {
    SetItemSlot(s, s + 1);
    SetItemPlacedCount(s + 1, 1);
  }
  OpenItems();
  Step(0, kButtonUp);
  ASSERT_EQ(List().GetCursor(), 10);
  Step(kButtonCross);
  EXPECT_EQ(List().GetMode(), kItemListBrowse);
  EXPECT_EQ(FindItemSlot(11), -1);
  carry(0, 2);
  EXPECT_EQ(GetSlotCountOfKind(1), 2);
}

TEST_F(ItemListTest, CodesPageIsBrowsedOnlyAndTurnsBack) {
  OwnItems({{2, 1}});
  for (int i = 0; i < kCodeCount; ++i)
    while (GetCodeStock(i) > 0) RemoveCode(i);
  AddCode(4);
  AddCode(4);
  AddCode(9);
  OpenFull();
  OpenItems();
  Step(kButtonR1);
  EXPECT_EQ(List().GetMode(), kItemListToCodes);
  ASSERT_TRUE(StepUntil([&] { return List().GetMode() == kItemListCodes; }, 5));
  EXPECT_TRUE(List().IsCodePage());
  EXPECT_EQ(List().Frame().GetLoopVariant(), 1);
  EXPECT_EQ(List().GetCount(), 2);
  EXPECT_EQ(List().Row(0).GetEntry(), 4);
  EXPECT_EQ(List().Row(0).GetValue1(), 2);
  EXPECT_EQ(List().Row(1).GetEntry(), 9);
  EXPECT_EQ(List().Row(1).GetBadge(), 0);
  EXPECT_EQ(List().Row(1).GetPhase() != 0, true);
  EXPECT_EQ(List().Row(2).GetPhase(), 0);
  Step(0, kButtonDown);
  Step(kButtonCross);
  EXPECT_EQ(List().GetMode(), kItemListCodes) << "confirm does nothing on the codes";
  EXPECT_EQ(List().GetCursor(), 1);

  Step(kButtonL1);
  ASSERT_TRUE(StepUntil([&] { return List().GetMode() == kItemListBrowse; }, 5));
  EXPECT_FALSE(List().IsCodePage());
  EXPECT_EQ(List().GetCount(), 1);
  EXPECT_EQ(List().Row(0).GetEntry(), 2);
  EXPECT_EQ(List().Row(1).GetPhase(), 0);
  CloseItems();
}

}  // namespace
}  // namespace story_menu_test

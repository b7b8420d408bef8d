/*
 * Drives the item-use window through its states without a layout and checks which bag slots it
 * shows, what it reports and what the glue does with the choice. Tests fill the bag, open the
 * window, press a button, and call Step to end the motion. Logic then returns 0 while the window
 * is still busy and a non-zero result once it has closed. The window, game record, hook and HUD
 * mode are shared by the whole process, so the fixture resets them around each test. The last test
 * stands apart and checks how item ids map to rows of the name table.
 */
#include "hud/act_item_use.h"

#include <gtest/gtest.h>

#include <vector>

#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"
#include "hud/hud_controller.h"
#include "hud/hud_glue.h"
#include "stage/quest_state.h"

namespace {

// The window without its layout: every motion has ended at once, so each
// state step follows its button at the next drawn frame.
class ActItemUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGameRecord(false);
    GetActItemUse().Reset();
    SetHudItemUseHook(nullptr);
  }
  void TearDown() override {
    SetHudItemUseHook(nullptr);
    InitGameRecord(false);
    RebuildItemSlots();
    SetHudMode(0);
    SetHudOverlay(0);
  }
  // Quest item slots holding these item kinds, `count` of each.
  static void Bag(const std::vector<int>& kinds, int count = 3) {
    // A zero cell is an empty slot. All cells are cleared first, so a smaller bag does not keep
    // kinds from an earlier call.
    for (int s = 0; s < kItemSlotCount; ++s) *GetItemSlotCell(s) = 0;
    for (std::size_t s = 0; s < kinds.size(); ++s) {
      ItemRecord* r = GetItemRecord(kinds[s]);
      r->count = static_cast<int16_t>(count);
      r->placed = static_cast<int16_t>(count);
      *GetItemSlotCell(static_cast<int>(s)) = static_cast<int16_t>(kinds[s]);
    }
    // The cells and records were written directly, so the slots are rebuilt last, once both are in
    // place.
    RebuildItemSlots();
  }
  // Five positions from left to right; index 2 is the middle one, which turning moves and
  // UseMiddle uses.
  static std::vector<int> Visible() {
    std::vector<int> v;
    for (int p = 0; p < 5; ++p) v.push_back(GetActItemUse().VisibleSlot(p));
    return v;
  }
  // Opens and runs the opening to the waiting state.
  static void OpenAndWait() {
    // A failed ASSERT here leaves only this helper, not the test that called it.
    CActItemUse_UI& w = GetActItemUse();
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.Logic(), 0);
    EXPECT_EQ(w.GetState(), kItemUseWaiting);
  }
};

TEST_F(ActItemUseTest, AnEmptyBagIsRefused) {
  Bag({});
  EXPECT_FALSE(GetActItemUse().Open());
  EXPECT_EQ(GetActItemUse().GetState(), kItemUseClosed);
  SetHudMode(kHudModePlay);
  SetHudOverlay(kHudOverlayNone);
  EXPECT_FALSE(TryOpenItemUse());
  EXPECT_EQ(GetHudOverlay(), kHudOverlayNone);
}

TEST_F(ActItemUseTest, OuterPositionsShowTheNearestSlotsAndOneKindFillsAllFive) {
  Bag({1, 2, 3});
  OpenAndWait();
  // Slot 0 is in the middle and the neighbours wrap around three slots: positions -2, -1, 0, 1, 2
  // become 1, 2, 0, 1, 2. With a single kind every position wraps to slot 0.
  EXPECT_EQ(Visible(), (std::vector<int>{1, 2, 0, 1, 2}));
  GetActItemUse().Close();
  Bag({2});
  GetActItemUse().Reset();
  OpenAndWait();
  EXPECT_EQ(Visible(), (std::vector<int>{0, 0, 0, 0, 0}));
  // Turning keeps the one kind in the middle.
  GetActItemUse().TurnLeft();
  GetActItemUse().Step();
  EXPECT_EQ(GetActItemUse().VisibleSlot(2), 0);
}

TEST_F(ActItemUseTest, TurningWrapsAtBothEnds) {
  Bag({1, 2, 3});
  OpenAndWait();
  CActItemUse_UI& w = GetActItemUse();
  // A left turn moves the middle up by one and a right turn down by one. From slot 0 the right
  // turn wraps to 2, the next left wraps back to 0, and three more lefts give 1, 2 and 0.
  const struct {
    bool left;
    int middle;
  } steps[] = {{false, 2}, {true, 0}, {true, 1}, {true, 2}, {true, 0}};
  for (const auto& s : steps) {
    if (s.left)
      w.TurnLeft();
    else
      w.TurnRight();
    w.Step();
    EXPECT_EQ(w.GetState(), kItemUseWaiting);
    EXPECT_EQ(w.VisibleSlot(2), s.middle) << (s.left ? "left" : "right");
  }
}

TEST_F(ActItemUseTest, TheMiddleSlotIsBroughtIntoAShrunkenBag) {
  Bag({1, 2, 3, 4, 5, 6, 7});
  OpenAndWait();
  CActItemUse_UI& w = GetActItemUse();
  for (int i = 0; i < 6; ++i) {
    w.TurnLeft();
    w.Step();
  }
  EXPECT_EQ(w.VisibleSlot(2), 6);
  // Closing without using anything is reported as 1, after the Step that ends the closing motion.
  w.CloseBySelect();
  w.Step();
  EXPECT_EQ(w.Logic(), 1);
  // Four kinds used up: slot 6 is now two past the end.
  Bag({1, 2});
  OpenAndWait();
  // There is no Reset between the two openings, so a middle left at 6 has to come back into 0..1,
  // and slot 0 is expected.
  EXPECT_EQ(w.VisibleSlot(2), 0);
  for (int p = 0; p < 5; ++p) EXPECT_LT(w.VisibleSlot(p), 2) << p;
}

TEST_F(ActItemUseTest, UsingReportsTheSlotOnceTheWindowHasClosed) {
  Bag({1, 2, 3});
  OpenAndWait();
  CActItemUse_UI& w = GetActItemUse();
  w.TurnLeft();
  w.Step();
  w.UseMiddle();
  EXPECT_EQ(w.Logic(), 0);
  w.Step();  // the use motion has ended: closing
  EXPECT_EQ(w.GetState(), kItemUseClosing);
  EXPECT_EQ(w.Logic(), 0);
  w.Step();
  // One left turn put slot 1 in the middle, and it is reported as slot + 2 = 3. The offset keeps
  // slot 0 distinct from the plain close, which reports 1.
  EXPECT_EQ(w.Logic(), 1 + 2);
  EXPECT_FALSE(w.IsOpen());
}

TEST_F(ActItemUseTest, TheGlueUsesTheChosenSlotOrRefusesIt) {
  Bag({1, 2});
  // Static, so that the hooks can reach it without a capture; only lambdas without captures
  // convert to function pointers. It is cleared because it outlives a run of the test.
  static std::vector<int> used;
  used.clear();
  const struct {
    bool accept;
    int left;  // count left in slot 0 afterwards
  } cases[] = {{false, 3}, {true, 2}};
  for (const auto& c : cases) {
    // The unary plus turns each lambda into a plain function pointer, which gives both branches of
    // the conditional the same type.
    SetHudItemUseHook(c.accept ? +[](std::int32_t id) {
      used.push_back(id);
      return true;
    }
                               : +[](std::int32_t id) {
                                   used.push_back(id);
                                   return false;
                                 });
    UseQuestItemSlot(0);
    // The item is spent only when the hook accepts: the refused use leaves 3, the accepted one 2.
    EXPECT_EQ(GetItemSlotCount(0), c.left);
  }
  // The hook receives the item kind in the slot, here 1, not the slot number 0, and it is asked in
  // both cases.
  EXPECT_EQ(used, (std::vector<int>{1, 1}));
  // A slot without items is refused before the character is asked.
  UseQuestItemSlot(5);
  EXPECT_EQ(used.size(), 2u);
}

TEST_F(ActItemUseTest, AnOutsideCloseIsNotRepeatedWhileClosing) {
  Bag({1});
  OpenAndWait();
  CloseItemUse();
  EXPECT_EQ(GetActItemUse().GetState(), kItemUseClosing);
  EXPECT_TRUE(GetActItemUse().IsClosedOrClosing());
  CloseItemUse();
  // The second close must not start the closing again or alter the outcome, which stays at the
  // plain close.
  EXPECT_EQ(GetActItemUse().GetOutcome(), 1);
}

TEST(ActItemUseNames, EveryItemIdIsNamedByTheItemNameTable) {
  InitTextTables();
  // Ids count only the USE_N rows, starting at 0. The booster row has another key and takes no id,
  // so id 2 is "ether" although it is the fourth row. Six such rows give ids 0 to 5; 6 and -1 fall
  // outside and yield an empty string, not null.
  const std::vector<uint8_t> table = BuildTextTable({{"USE_N", "none"},
                                                     {"USE_N", "potion"},
                                                     {"UPD_PRG_00", "booster"},
                                                     {"USE_N", "ether"},
                                                     {"USE_N", "bomb"},
                                                     {"USE_N", "smoke ball"},
                                                     {"USE_N", "lantern"}});
  ASSERT_TRUE(InstallTextTable(kTextItemName, table.data(), static_cast<int>(table.size())));
  struct Case {
    int id;
    const char* name;
  } const cases[] = {{1, "potion"},  {2, "ether"}, {3, "bomb"}, {4, "smoke ball"},
                     {5, "lantern"}, {0, "none"},  {6, ""},     {-1, ""}};
  for (const Case& c : cases) EXPECT_STREQ(GetItemName(c.id), c.name) << c.id;
  ClearTextTables();
}

}  // namespace

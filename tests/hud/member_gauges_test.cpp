/*
 * Checks the rows that show the other party members online: who gets a row, how long the bars are
 * and how the count of a downed member runs. Member stores a record per slot, and Frame runs
 * Update, which works out ratios and names by slot, then Draw, which packs the shown slots into
 * positions and lists them. A count is kept by slot from one frame to the next, so the number of
 * Frame calls matters. The gauges, counters, name hook and view-mode overlay are shared, so the
 * fixture resets or restores them around each test.
 */
#include "hud/member_gauges.h"

#include <gtest/gtest.h>

#include <string>

#include "core/heap.h"
#include "core/region.h"
#include "core/timer.h"
#include "hud/hud_device_test.h"
#include "hud/hud_neighbours.h"
#include "hud/quest_counters.h"
#include "hud/view_mode_overlay.h"
#include "system/chardware.h"
#include "system/csystem.h"

namespace {

// Stands in for the game's name lookup; slot must be 0 to 3, as it indexes the table directly.
const char16_t* NameOf(int slot) {
  static const char16_t* const kNames[4] = {u"Ayu", u"Ben", u"Cora", u"Dai"};
  return kNames[slot];
}

class MemberGaugesTest : public HudDeviceTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpDevice());
    SelectFrameRate(0);
    SetFrameStep(1.0f);
    ResetQuestCounters();
    saved_ = GetHudScreenHooks();
    HudScreenHooks hooks = saved_;
    hooks.memberName = NameOf;
    SetHudScreenHooks(hooks);
    GetViewModeOverlay().Hide();
    m_.Reset();
  }
  void TearDown() override {
    SetHudScreenHooks(saved_);
    // An overlay left open would hold the down counts of later tests still.
    GetViewModeOverlay().Hide();
    ResetQuestCounters();
    TearDownDevice();
  }
  static void Member(int slot, int hp, int maxHp, int special, int specialMax, bool local = false, int downWait = 0,
                     bool targeted = false) {
    HudGaugeRecord r;
    r.hp = hp;
    r.maxHp = maxHp;
    r.special = special;
    r.specialMax = specialMax;
    r.isLocal = local;
    r.downWait = downWait;
    r.targeted = targeted;
    SetMemberGaugeRecord(slot, r);
  }
  void Frame() {
    m_.Update();
    m_.Draw();
  }
  MemberGauges& m_ = GetMemberGauges();
  HudScreenHooks saved_;
};

// Half the hit points end the bar at 71 + 31.5, so a full one is 63 wide; a quarter of the special
// ends at 71 + 15, so that bar is 60 wide.
TEST_F(MemberGaugesTest, OtherMembersFillThePositionsInSlotOrder) {
  Member(0, 500, 500, 10, 100, true);
  Member(1, 300, 600, 25, 100, false, 0, true);
  Member(2, 0, 0, 0, 0);  // an empty slot
  Member(3, 450, 450, 7, 0);
  Frame();
  EXPECT_FALSE(m_.Row(0).shown) << "the local player";
  EXPECT_FALSE(m_.Row(2).shown);
  ASSERT_EQ(m_.DrawnCount(), 2);
  EXPECT_EQ(m_.Drawn(0).slot, 1);
  EXPECT_EQ(m_.Drawn(0).position, 0);
  EXPECT_EQ(m_.Drawn(1).slot, 3);
  EXPECT_EQ(m_.Drawn(1).position, 1);
  EXPECT_FLOAT_EQ(m_.Row(1).hpRatio, 0.5f);
  EXPECT_FLOAT_EQ(m_.Drawn(0).hpRight, 71.0f + 31.5f);
  EXPECT_FLOAT_EQ(m_.Drawn(0).specialRight, 71.0f + 15.0f);
  EXPECT_TRUE(m_.Drawn(0).targetedMark);
  EXPECT_EQ(m_.Row(3).specialRatio, 0.0f) << "a special maximum of 0 shows an empty bar";
  EXPECT_EQ(std::u16string(m_.Row(3).name), u"Dai");
  // The member in slot 1 leaves: slot 3 moves down to position 0.
  Member(1, 0, 0, 0, 0);
  Frame();
  ASSERT_EQ(m_.DrawnCount(), 1);
  EXPECT_EQ(m_.Drawn(0).slot, 3);
  EXPECT_EQ(m_.Drawn(0).position, 0);
}

TEST_F(MemberGaugesTest, NeverMoreRowsThanTheLayoutHas) {
  // Nobody is marked local, so four members compete for the rows, and the lowest slots win.
  for (int i = 0; i < 4; ++i) Member(i, 100, 100, 0, 100);
  Frame();
  EXPECT_EQ(m_.DrawnCount(), kMemberRowPositions);
  EXPECT_EQ(m_.Drawn(2).slot, 2);
}

TEST_F(MemberGaugesTest, DownCountStartsNextFrameAndStandsStillUnderTheViewHelp) {
  Member(0, 1, 1, 0, 1, true);
  Member(2, 0, 400, 0, 100, false, 7);
  Frame();
  ASSERT_EQ(m_.DrawnCount(), 1);
  EXPECT_EQ(m_.Drawn(0).countdown, -1) << "not drawn in the frame it starts";
  EXPECT_TRUE(m_.DownCounting(2));
  // 1800 frames are 30 seconds. The next frame leaves 1799, and 1799 / 60 cut to a whole number
  // shows 29.
  EXPECT_EQ(m_.Countdown(2), 1800.0f);
  Frame();
  EXPECT_EQ(m_.Drawn(0).countdown, 29);
  // The view-mode help panel holds the count.
  GetViewModeOverlay().Show();
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_EQ(m_.Countdown(2), 1799.0f);
  EXPECT_EQ(m_.Drawn(0).countdown, 29);
  GetViewModeOverlay().Hide();
  // 2000 frames are more than the 1799 left, so the count must stop at 0 and not go negative.
  for (int i = 0; i < 2000; ++i) Frame();
  EXPECT_EQ(m_.Countdown(2), 0.0f);
  EXPECT_EQ(m_.Drawn(0).countdown, 0) << "stays at 0 once run out";
  // Back on its feet: the count ends.
  Member(2, 10, 400, 0, 100, false, 7);
  Frame();
  EXPECT_FALSE(m_.DownCounting(2));
  EXPECT_EQ(m_.Drawn(0).countdown, -1);
}

TEST_F(MemberGaugesTest, CountBelongsToTheSlotNotThePosition) {
  Member(1, 50, 100, 0, 100);
  Member(3, 0, 100, 0, 100, false, 1);
  Frame();
  Frame();
  ASSERT_EQ(m_.Drawn(1).slot, 3);
  EXPECT_EQ(m_.Drawn(1).position, 1);
  Member(1, 0, 0, 0, 0);
  Frame();
  ASSERT_EQ(m_.DrawnCount(), 1);
  EXPECT_EQ(m_.Drawn(0).position, 0);
  // The third frame since the count began: 1800, 1799, 1798. Moving from position 1 to 0 has not
  // restarted it.
  EXPECT_EQ(m_.Countdown(3), 1798.0f);
  // A down member without a reported wait gets no count.
  Member(2, 0, 100, 0, 100, false, 0);
  Frame();
  EXPECT_FALSE(m_.DownCounting(2));
}

}  // namespace

/*
 * Drives the quest banners frame by frame without their pictures, and checks how long they last
 * and what follows them. The banners live in one shared set reached through GetQuestBannerSet, so
 * the fixture builds it anew before a test and releases it afterwards. Some tests step a single
 * banner through Update with a chosen step; others use the public calls, with AnimateQuestBanners
 * as the frame.
 */
#include "hud/quest_banners.h"

#include <gtest/gtest.h>

#include "core/timer.h"
#include "hud/hud_controller.h"
#include "stage/quest_state.h"

namespace {

class QuestBannersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counts of seconds are those of the game's 60 frames a second.
    SelectFrameRate(0);
    SetFrameStep(1.0f);
    SetOnlineFlag(false);
    InitQuestBanners();
  }
  void TearDown() override {
    SetOnlineFlag(false);
    ReleaseQuestBanners();
  }
  static int CuesPlayed() {
    const CQuestDirec123& b = GetQuestBannerSet().countdown;
    return b.cuePlayed[0] + b.cuePlayed[1] + b.cuePlayed[2];
  }
};

TEST_F(QuestBannersTest, CountdownTicksOnFrames21_73And121) {
  CQuestDirec123& b = GetQuestBannerSet().countdown;
  b.Begin();
  int ticks[3] = {};
  int seen = 0;
  for (int frame = 1; frame <= 200 && seen < 3; ++frame) {
    b.Update(1.0f);
    if (CuesPlayed() > seen) ticks[seen++] = frame;
  }
  EXPECT_EQ(ticks[0], 21);
  EXPECT_EQ(ticks[1], 73);
  EXPECT_EQ(ticks[2], 121);
}

TEST_F(QuestBannersTest, LongStepsNeverSkipATickButPlayAtMostOneAFrame) {
  CQuestDirec123& b = GetQuestBannerSet().countdown;
  b.Begin();
  int last = 0;
  for (int frame = 0; frame < 3; ++frame) {
    // A step of 125 passes the last mark, frame 121, at once, so the other two cues wait for the
    // later calls: 1, 2, then 3 played.
    b.Update(125.0f);
    EXPECT_EQ(CuesPlayed(), last + 1);
    last = CuesPlayed();
  }
}

TEST_F(QuestBannersTest, StartFollowsTheCountdownAndIsDoneAtOnceOutsideTheTutorialQuest) {
  StartCountdownBanner();
  EXPECT_FALSE(AdvanceToStartBanner());
  // Without its pictures the count-down's motion has ended: the next
  // animation hides it.
  AnimateQuestBanners();
  EXPECT_TRUE(AdvanceToStartBanner());
  EXPECT_FALSE(IsStartBannerIdle());
  EXPECT_TRUE(IsQuestStartDone());
  AnimateQuestBanners();
  EXPECT_TRUE(IsStartBannerIdle());
}

TEST_F(QuestBannersTest, ClearLastsExactly420AnimationsAndOnlineHandsOverToTheCount) {
  for (bool online : {false, true}) {
    InitQuestBanners();
    SetOnlineFlag(online);
    StartClearBanner();
    // 419 calls stop one short of 420, which is seven seconds at 60 frames a second.
    for (int i = 0; i < 419; ++i) AnimateQuestBanners();
    EXPECT_FALSE(IsClearBannerIdle());
    EXPECT_TRUE(IsCountBannerIdle());
    AnimateQuestBanners();
    EXPECT_TRUE(IsClearBannerIdle());
    EXPECT_EQ(IsCountBannerIdle(), !online);
  }
}

TEST_F(QuestBannersTest, TheCountShowsTenDownToZero) {
  CQuestDirecCount& c = GetQuestBannerSet().count;
  c.Begin();
  EXPECT_EQ(c.Seconds(), 10);
  c.Update(1.0f);
  EXPECT_EQ(c.Seconds(), 9);
  // With the update above this makes 541 frames. Of 600, 59 are left, less than a whole second, so
  // 0 shows while the banner is still up.
  for (int i = 0; i < 540; ++i) c.Update(1.0f);
  EXPECT_EQ(c.Seconds(), 0);
  EXPECT_TRUE(c.shown);
}

TEST_F(QuestBannersTest, TheGameOverWaitEndsOnTheCallAfterItRunsOut) {
  SetHudMode(kHudModePlay);
  BeginGameOverBanner();
  EXPECT_EQ(GetHudMode(), kHudModeQuestEnd);
  const int wait = static_cast<int>(GetTargetFpsF() * 5.0f);
  // At 60 frames a second these are 300 calls, and the 301st ends the wait.
  for (int i = 0; i < wait; ++i) {
    TickGameOverWait();
    EXPECT_FALSE(IsGameOverWaitDone()) << i;
  }
  TickGameOverWait();
  EXPECT_TRUE(IsGameOverWaitDone());
  SetHudMode(0);
}

}  // namespace

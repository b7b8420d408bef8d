// The quest state: the timer against an injected clock, its limit, the quest
// total, the clear ranks by unsigned thresholds and the pair bonuses.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/timer.h"
#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "lib/database_writer.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "support/log_capture.h"

namespace {

// Checks the quest timer, the result total, the clear rank and the pair bonuses without running a
// stage. The clock is a plain count of seconds: a test adds to it, and the added time shows in the
// elapsed time once TickQuestTimer has run. The values under test are program-wide state, so the
// fixture resets them around each test. Tests that need quest records build a table in memory,
// bind it and choose a quest by its index.
std::int64_t g_now = 1000;
std::int64_t Now() { return g_now; }

// The record starts zero-filled, so the shortened copy keeps its terminator and thresholds left
// out of the list stay 0. The list must not be longer than rankThresholds.
QuestRecord Quest(const char* name, int minutes, std::initializer_list<std::uint32_t> ranks) {
  QuestRecord q{};
  std::strncpy(q.name, name, sizeof q.name - 1);
  q.timeLimit = minutes;
  int i = 0;
  for (std::uint32_t r : ranks) q.rankThresholds[i++] = r;
  return q;
}

class QuestState : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCalendarClock(Now);
    g_now = 1000;
    InitGameRecord(false);
    ResetPlayState();
    SetOnlineFlag(false);
    ResetQuestTimer();
    ClearQuestResults();
    SetQuestOutcome(kQuestRunning);
  }
  void TearDown() override {
    SetCalendarClock(nullptr);
    ResetQuestTimer();
    ClearQuestResults();
    SetQuestOutcome(kQuestRunning);
    // Unbound here because table_, which holds the bound bytes, is destroyed with the fixture
    // right after.
    UnbindQuestTables();
    ResetPlayState();
  }
  void Bind(const std::vector<QuestRecord>& quests) {
    table_ = BuildQuestTable(quests);
    ASSERT_TRUE(BindQuestTable(table_.data(), static_cast<int>(table_.size())));
  }
  Bytes table_;
};

TEST_F(QuestState, TimerCountsWallSecondsAndPausesWithTheStage) {
  Bind({Quest("act_s001", 10, {}), Quest("act_s002", 0, {})});
  SetQuestIndex(0);
  SetQuestTimeLimitFromRecord();
  EXPECT_EQ(GetQuestTimeLimitSeconds(), 600);
  TickQuestTimer(false);
  EXPECT_EQ(GetQuestElapsed(), 0) << "inactive until started";

  StartQuestTimer();
  g_now += 30;
  TickQuestTimer(false);
  EXPECT_EQ(GetQuestElapsed(), 30);
  EXPECT_EQ(GetQuestTimeLeft(), 570);
  g_now += 100;
  TickQuestTimer(true);  // paused: the stage's pause costs no time
  g_now += 100;
  TickQuestTimer(true);
  EXPECT_EQ(GetQuestElapsed(), 30);
  // This tick comes at the same clock time as the last paused one, so it adds nothing. The 200
  // paused seconds are dropped, and the next 5 give 30 + 5 = 35.
  TickQuestTimer(false);
  g_now += 5;
  TickQuestTimer(false);
  EXPECT_EQ(GetQuestElapsed(), 35);
  EXPECT_TRUE(QuestElapsedAtLeastMs(35000));
  EXPECT_FALSE(QuestElapsedAtLeastMs(35001));

  StopQuestTimer();
  g_now += 50;
  TickQuestTimer(false);
  EXPECT_EQ(GetQuestElapsed(), 35) << "stopped";
  ResumeQuestTimer();
  // 600 more seconds on top of the 35 already counted pass the limit of 600, and the time left
  // stops at 0 instead of going negative.
  g_now += 600;
  TickQuestTimer(false);
  EXPECT_TRUE(IsQuestTimeUp());
  EXPECT_EQ(GetQuestTimeLeft(), 0);

  ResetQuestTimer();
  SetQuestIndex(1);
  SetQuestTimeLimitFromRecord();
  StartQuestTimer();
  g_now += 100000;
  TickQuestTimer(false);
  EXPECT_FALSE(IsQuestTimeUp()) << "a limit of 0 never times out";
  EXPECT_EQ(GetQuestTimeLeft(), 0);
}

TEST_F(QuestState, ATimeLimitPastTheSecondsWordStaysTheLargestThatFits) {
  // 2147483647 / 60 is 35791394 whole minutes, or 2147483640 seconds. One minute more no longer
  // fits a signed 32-bit word, while the third quest sits exactly on the bound and gives no
  // warning.
  constexpr int kMaxMinutes = std::numeric_limits<std::int32_t>::max() / 60;
  LogCapture log;
  Bind({Quest("act_s001", std::numeric_limits<std::int32_t>::max(), {}), Quest("act_s002", kMaxMinutes + 1, {}),
        Quest("act_s003", kMaxMinutes, {})});
  EXPECT_EQ(log.Count(LogLevel::Warn), 2) << "the two limits past the word are named";
  for (int quest = 0; quest < 3; ++quest) {
    ResetQuestTimer();
    SetQuestIndex(quest);
    SetQuestTimeLimitFromRecord();
    EXPECT_EQ(GetQuestTimeLimitSeconds(), kMaxMinutes * 60) << quest;
    StartQuestTimer();
    g_now += 1000;
    TickQuestTimer(false);
    EXPECT_FALSE(IsQuestTimeUp());
    EXPECT_EQ(GetQuestTimeLeft(), kMaxMinutes * 60 - 1000);
  }
}

TEST_F(QuestState, TotalAndClearRankCompareUnsigned) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  Bind({Quest("act_s001", 10, {100, 200, 300, 400, 500}), Quest("act_s002", 10, {0, 0, 0, 0, kMax})});
  SetQuestIndex(0);
  StartQuestTimer();
  g_now += 150;
  TickQuestTimer(false);
  CountItemUsed();
  CountItemUsed();
  RaiseMemberDownTime(0, 40);  // offline these stay out of the total
  RaiseMemberDownTime(2, 40);
  RaiseMemberDownTime(9, 40);
  ComputeQuestTotal();
  EXPECT_EQ(GetQuestElapsed32(), 150);
  EXPECT_EQ(GetItemsUsed(), 2);
  // Slot 0's 40 seconds of down time count double, 80, and the two items add 2 each: 150 + 80 + 4
  // = 234. The reports for slots 2 and 9 add nothing.
  EXPECT_EQ(GetQuestTotal(), 150u + 2 * 40 + 4) << "slots 0 and 1 count offline";
  EXPECT_EQ(GetDownPenalty(), 80);
  EXPECT_EQ(ComputeClearRank(), 0u) << "not cleared";
  SetQuestOutcome(kQuestCleared);
  EXPECT_EQ(ComputeClearRank(), 4u) << "234 <= 300";

  // Thresholds are inclusive: up to 100 gives rank 6, each later threshold one rank less, and a
  // total past all five gives 1. The outcome stays cleared through the loop, since neither reset
  // touches it.
  struct Case {
    std::int64_t seconds;
    std::uint32_t rank;
  } cases[] = {{0, 6}, {100, 6}, {101, 5}, {200, 5}, {450, 2}, {500, 2}, {501, 1}};
  for (const Case& c : cases) {
    ResetQuestTimer();
    ClearQuestResults();
    StartQuestTimer();
    g_now += c.seconds;
    TickQuestTimer(false);
    ComputeQuestTotal();
    EXPECT_EQ(ComputeClearRank(), c.rank) << c.seconds;
  }
  // The total is still 501, so the four zero thresholds fail and the fifth gives rank 2. Compared
  // as signed, that threshold would be -1 and the rank 1.
  SetQuestIndex(1);
  EXPECT_EQ(ComputeClearRank(), 2u) << "the largest threshold accepts every total";

  SetOnlineFlag(true);
  ClearQuestResults();
  for (int s = 0; s < 4; ++s) RaiseMemberDownTime(s, 10);
  // Four members at 10 seconds make 40, doubled to 80. Adding this report would give 90, and
  // replacing the 10 would give 70.
  RaiseMemberDownTime(3, 5);  // the highest report stays
  ComputeQuestTotal();
  EXPECT_EQ(GetDownPenalty(), 80) << "online every member's down time counts";
}

TEST_F(QuestState, PairBonusesNeedAnOfflinePartyOfTwo) {
  SetPartyCount(2);
  RecordPartySize();
  EXPECT_EQ(GetPartySize(), 2);
  EXPECT_EQ(GetLocalPartySize(), 2);
  SetPartySlot(0, 0, 0);
  SetPartySlot(1, 4, 0);
  AddPairCounter(0, 4);
  // The expected bonuses below are worked out from the rank read back, so the test does not depend
  // on how many counters a rank takes.
  const int r04 = GetBondRank(0, 4);
  ASSERT_GT(r04, 0);
  EXPECT_EQ(BondDropBonusCharas04(), 2 * r04) << "rank x both members";
  EXPECT_FLOAT_EQ(BondGaugeFactorCharas15(), 1.0f) << "neither member";
  EXPECT_EQ(BondValueChara12(), 0);

  SetPartySlot(1, 5, 0);
  EXPECT_FLOAT_EQ(BondGaugeFactorCharas15(), 1.0f + 0.05f * static_cast<float>(GetBondRank(0, 5)))
      << "one member of the set";
  SetPartySlot(0, 13, 0);
  SetPartySlot(1, 11, 0);
  const float r1113 = static_cast<float>(GetBondRank(13, 11));
  EXPECT_FLOAT_EQ(BondFactorCharas1113(), 1.0f + 0.005f * r1113 + 0.01f * r1113);
  EXPECT_FLOAT_EQ(BondFactorCharas313(), 1.0f + 0.005f * r1113);
  SetPartySlot(0, 8, 0);
  SetPartySlot(1, 12, 0);
  const int r812 = GetBondRank(8, 12);
  ASSERT_GE(r812, 1);
  // The bonus is counted in frames: at rank 1 it is 20 seconds' worth at the target frame rate.
  EXPECT_EQ(BondTimerBonusCharas89(), GetTargetFps() * (18 + 2 * r812));
  EXPECT_EQ(BondValueChara12(), 11 + r812);
  EXPECT_FLOAT_EQ(BondFactorChara10(), 1.0f);
  // Read before AdvanceBond, which may itself move the rank. At rank 10 the call has to report no
  // change.
  const bool changes = GetBondRank(8, 12) < 10;
  EXPECT_EQ(AdvanceBond(), changes) << "one more pair counter";

  SetOnlineFlag(true);
  EXPECT_EQ(BondTimerBonusCharas89(), 0) << "neutral online";
  EXPECT_FLOAT_EQ(BondGaugeFactorCharas15(), 1.0f);
  EXPECT_FALSE(AdvanceBond());
  SetOnlineFlag(false);
  // The slots still hold 8 and 12, so only the party size can make the value neutral.
  SetPartyCount(1);
  RecordPartySize();
  EXPECT_EQ(BondValueChara12(), 0) << "neutral with one member";
}

}  // namespace

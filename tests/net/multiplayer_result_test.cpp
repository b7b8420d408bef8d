/*
 * Checks what the end of a multiplayer quest writes into the saved game: clear counts, best rank,
 * points, the end flag with the quest events waiting on it, an achievement and the game clock. The
 * fixture installs small variable, quest and event tables; Ended then puts the play state where a
 * finished quest would leave it, and RecordMultiplayerResult turns that state into the saved
 * values the tests read back. The state is global, so the fixture resets it around each test. The
 * weekday calculation is also checked by itself.
 */
#include "net/multiplayer_result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/timer.h"
#include "gamedata/achievements.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "lib/database_writer.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"

namespace {

constexpr int kHundredClearsAchievement = 7;
// The end flag needs a rank above 0 in the variable of each of these eight quests; act_m050 and
// act_m051 in the fixture stand outside the road.
const char* const kEndQuests[] = {"act_m012", "act_m014", "act_m016", "act_m019",
                                  "act_m021", "act_m023", "act_m025", "act_m049"};

QuestRecord Quest(const char* name, int category, int points) {
  QuestRecord q{};
  std::snprintf(q.name, sizeof q.name, "%s", name);
  q.kind = 1;
  // The category picks the counter: 2 counts in MultiClearCnt2 and 5 in MultiClearCnt5.
  q.scene = static_cast<uint8_t>(category);
  q.onlineValue = points;
  // A total of 0 clears at rank 6, each item used (2 points) one rank lower.
  for (int i = 0; i < 5; ++i) q.rankThresholds[i] = static_cast<uint32_t>(2 * i);
  // The thresholds are 0, 2, 4, 6 and 8. One item gives a total of 2 and rank 5, three items a
  // total of 6 and rank 3.
  return q;
}

// A quest event that opens once the multiplayer road is complete.
QuestEvRecord OpensAtMultiEnd() {
  QuestEvRecord r{};
  // The event's name also names its flag: opening "m_after" sets the variable Op_m_after.
  std::snprintf(r.name, sizeof r.name, "%s", "m_after");
  std::snprintf(r.conditions[0].variable, sizeof r.conditions[0].variable, "%s", "MultiEnd");
  std::snprintf(r.conditions[0].condition, sizeof r.conditions[0].condition, "%s", "ON");
  return r;
}

// Quests: 0 "act_m049" (category 2, 150 points), 1 "act_m012" (category 5),
// 2 "act_m050" (category 0: no category counter), 3 "act_m051" (category 6).
class MultiplayerResultTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    ResetPlayState();
    InitAchievements();
    // Each counter, rank and flag the tests read is declared here with the value 0, so a test sets
    // only what should differ.
    std::string vars = "int8 1 MultiClearCnt2 0\nint8 1 MultiClearCnt5 0\nbit 1 MultiEnd 0\nbit 1 Op_m_after 0\n";
    for (const char* q : kEndQuests) vars += std::string("int8 1 ") + q + " 0\n";
    vars += "int8 1 act_m050 0\nint8 1 act_m051 0\n";
    InstallVars(vars);
    // The table bytes live in members, so the pointers given to the bind calls stay valid until
    // TearDown unbinds them.
    quests_ = BuildQuestTable(
        {Quest("act_m049", 2, 150), Quest("act_m012", 5, 40), Quest("act_m050", 0, 10), Quest("act_m051", 6, 10)});
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    events_table_ = BuildQuestEvTable({OpensAtMultiEnd()});
    ASSERT_TRUE(BindQuestEvTable(events_table_.data(), static_cast<int>(events_table_.size())));
    ClearQuestResults();
    ComputeQuestTotal();
  }
  void TearDown() override {
    // The outcome, the calendar clock and the bound tables outlive the fixture object, so they are
    // put back here, before the base class takes down its own part.
    SetQuestOutcome(kQuestRunning);
    SetCalendarClock(nullptr);
    UnbindQuestTables();
    GameDataTest::TearDown();
  }
  // The quest `index` just ended with `outcome` after `items` items used.
  static void Ended(int index, int outcome, int items = 0) {
    SetQuestIndex(index);
    SetQuestOutcome(outcome);
    // The order matters: clearing after the items were counted would lose them, and the total has
    // to be computed last to include them.
    ClearQuestResults();
    for (int i = 0; i < items; ++i) CountItemUsed();
    ComputeQuestTotal();
  }
  std::vector<uint8_t> quests_, events_table_;
};

TEST_F(MultiplayerResultTest, AClearCountsTheQuestAndItsCategoryAndAddsItsPoints) {
  SetGameVar("act_m049", 3);
  Ended(0, kQuestCleared, 1);  // rank 5
  RecordMultiplayerResult();
  EXPECT_EQ(GetGameRecord()->multiClearCount, 1);
  EXPECT_EQ(GetGameVar("act_m049"), 5) << "the better rank is kept";
  EXPECT_EQ(GetGameVar("MultiClearCnt2"), 1);
  EXPECT_EQ(GetGameVar("MultiClearCnt5"), 0);
  EXPECT_EQ(GetMultiPoints(), 150);

  Ended(0, kQuestCleared, 3);  // rank 3: the best rank stays
  RecordMultiplayerResult();
  EXPECT_EQ(GetGameVar("act_m049"), 5);
  EXPECT_EQ(GetGameRecord()->multiClearCount, 2);
  EXPECT_EQ(GetGameVar("MultiClearCnt2"), 2);
  // Points are paid for each clear, even one that does not improve the rank: 150 + 150.
  EXPECT_EQ(GetMultiPoints(), 300);
}

TEST_F(MultiplayerResultTest, AQuestNotClearedChangesNoCounter) {
  // The passes share one saved game without a reset, so a counter moved by an earlier outcome
  // would also fail the later ones.
  for (const int outcome : {kQuestFailed, kQuestAbandoned, kQuestRunning}) {
    SCOPED_TRACE(outcome);
    Ended(0, outcome);
    RecordMultiplayerResult();
    EXPECT_EQ(GetGameRecord()->multiClearCount, 0);
    EXPECT_EQ(GetGameVar("act_m049"), 0);
    EXPECT_EQ(GetGameVar("MultiClearCnt2"), 0);
    EXPECT_EQ(GetMultiPoints(), 0);
  }
}

TEST_F(MultiplayerResultTest, CountersAndPointsStopAtTheirCaps) {
  GetGameRecord()->multiClearCount = 999999;
  // 999900 + 150 would be 1000050, so the points stop at 999999 instead of passing the cap.
  GetGameRecord()->multiPoints = 999900;
  SetGameVar("MultiClearCnt2", 100);
  Ended(0, kQuestCleared);
  RecordMultiplayerResult();
  EXPECT_EQ(GetGameRecord()->multiClearCount, 999999);
  EXPECT_EQ(GetMultiPoints(), 999999);
  EXPECT_EQ(GetGameVar("MultiClearCnt2"), 100);
  EXPECT_EQ(GetGameVar("act_m049"), 6) << "the rank is still kept";

  // Categories 0 and 6 have no counter: only the clear count and points move.
  GetGameRecord()->multiClearCount = 0;
  GetGameRecord()->multiPoints = 0;
  for (const int quest : {2, 3}) {
    Ended(quest, kQuestCleared);
    RecordMultiplayerResult();
  }
  EXPECT_EQ(GetGameRecord()->multiClearCount, 2);
  // Two clears at 10 points each, while the category counters below stay as they were.
  EXPECT_EQ(GetMultiPoints(), 20);
  EXPECT_EQ(GetGameVar("MultiClearCnt2"), 100);
  EXPECT_EQ(GetGameVar("MultiClearCnt5"), 0);
}

TEST_F(MultiplayerResultTest, TheLastRoadQuestSetsTheEndFlagAndOpensWhatWaitsOnIt) {
  // Seven of the eight get the lowest rank, which is enough; act_m049 stays at 0, so failing it
  // must leave the flag off.
  for (const char* q : kEndQuests)
    if (std::string(q) != "act_m049") SetGameVar(q, 1);
  Ended(0, kQuestFailed);
  RecordMultiplayerResult();
  EXPECT_FALSE(GetGameVarBool("MultiEnd"));
  EXPECT_FALSE(GetGameVarBool("Op_m_after"));
  // The cleared quest's own rank completes the eight, and the quest events
  // see the flag in the same call.
  Ended(0, kQuestCleared);
  RecordMultiplayerResult();
  EXPECT_TRUE(GetGameVarBool("MultiEnd"));
  EXPECT_TRUE(GetGameVarBool("Op_m_after"));
}

TEST_F(MultiplayerResultTest, TheHundredthClearOfStoryAndMultiplayerTogetherUnlocksItsAchievement) {
  SetStoryClearCount(60);
  // 60 + 38 is 98, so the first clear makes 99 and the second 100. The failure between them would
  // unlock the achievement too early if it were counted.
  GetGameRecord()->multiClearCount = 38;
  Ended(1, kQuestCleared);
  RecordMultiplayerResult();
  EXPECT_FALSE(MemoryAchievementTable::unlocked[kHundredClearsAchievement]) << "99 clears";
  Ended(1, kQuestFailed);
  RecordMultiplayerResult();
  EXPECT_FALSE(MemoryAchievementTable::unlocked[kHundredClearsAchievement]) << "a failure counts nothing";
  Ended(1, kQuestCleared);
  RecordMultiplayerResult();
  EXPECT_TRUE(MemoryAchievementTable::unlocked[kHundredClearsAchievement]);
  EXPECT_EQ(GetGameVar("MultiClearCnt5"), 2);
}

// The calendar's local date and hour, with the weekday counted from Monday.
TEST_F(MultiplayerResultTest, EveryResultSetsTheGameClockFromTheLocalCalendar) {
  for (const int64_t when : {int64_t{1767225600} + 10 * 3600, int64_t{1781000000}, int64_t{1700000000} + 5 * 3600}) {
    // Static, because a lambda without captures can read it but not the loop's local variable.
    static int64_t s_when;
    s_when = when;
    SetCalendarClock([] { return s_when; });
    // The expected day and hour come from the local date, not from the raw seconds, so the test
    // holds in whatever time zone it runs.
    LocalDateTime local{};
    GetLocalDateTime(&local);
    const std::chrono::weekday day{std::chrono::sys_days{
        std::chrono::year{local.year} / std::chrono::month{local.month} / std::chrono::day{local.day}}};
    // c_encoding counts from Sunday as 0: Sunday gives (0 + 6) % 7 = 6 and Monday (1 + 6) % 7 = 0.
    const int expected = static_cast<int>((day.c_encoding() + 6) % 7);  // Monday 0 ... Sunday 6
    // 7 is no weekday, so a clock that was not set cannot pass for the expected one.
    SetTimeSlot(7, 0);
    // An abandoned quest moves no counter, yet the clock must still be set.
    Ended(0, kQuestAbandoned);
    RecordMultiplayerResult();
    SCOPED_TRACE(when);
    EXPECT_EQ(GetTimeSlot(), expected);
    EXPECT_EQ(GetHour(), local.hour);
  }
}

// The dates sit where a day count easily slips by one: a leap day, the day after a short February,
// the ends of years. The one before 1970 must still give a weekday from 0 to 6, not a negative
// remainder.
TEST(GameWeekday, CountsFromMondayAcrossMonthsLeapDaysAndCenturies) {
  struct Case {
    int year, month, day, weekday;
  } const cases[] = {
      {1970, 1, 1, 3},    // Thursday
      {2000, 2, 29, 1},   // Tuesday, a leap day of a 400-year century
      {1900, 3, 1, 3},    // Thursday, after a century's February without a leap day
      {2026, 12, 17, 3},  // Thursday
      {2026, 12, 20, 6},  // Sunday
      {2027, 1, 4, 0},    // Monday
      {2024, 12, 31, 1},  // Tuesday
      {1969, 12, 31, 2},  // Wednesday, before the epoch
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::GameWeekday(c.year, c.month, c.day), c.weekday) << c.year << "-" << c.month << "-" << c.day;
}

}  // namespace

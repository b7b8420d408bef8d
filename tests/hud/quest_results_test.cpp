/*
 * Checks what a finished quest gives the player: money and stock, the reward list of the result
 * page, and the experience counted into the characters' records. GrantQuestResults hands out the
 * quest's own credits and rewards, while ResultRewardList::Build lists those and itself grants the
 * pending finds, so a find is held only once the list is built. ResultExpCounter moves earned
 * experience into the save record frame by frame, or at once through Finish. The fixtures bind
 * small hand-made tables before the code reads them and unbind them afterwards.
 */
#include "hud/quest_results.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/achievements.h"
#include "gamedata/chara_params.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/inventory.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "gamedata/text_tables.h"
#include "lib/database_writer.h"
#include "lib/gamedata_tables.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"

namespace {

std::int32_t K(const char* s) { return static_cast<std::int32_t>(NameHash(s)); }

// Where several name rows share the key, value picks one of them: USE_N with 1 shows the second
// row, potion B. For USE_N it is also the number of the item that is granted.
struct Reward {
  const char* key;
  int value;
  int amount;
};

// The rewards fill three parallel arrays, so index i must mean the same reward in each. The caller
// must not pass more rewards than QuestRecord has room for.
QuestRecord Quest(const char* name, int credits, const std::vector<Reward>& rewards) {
  QuestRecord q{};
  std::snprintf(q.name, sizeof q.name, "%s", name);
  q.scene = 1;
  q.credits = credits;
  q.rewardTotal = static_cast<int32_t>(rewards.size());
  for (size_t i = 0; i < rewards.size(); ++i) {
    q.rewardKeys[i] = K(rewards[i].key);
    q.rewardValues[i] = rewards[i].value;
    q.rewardCounts[i] = rewards[i].amount;
  }
  return q;
}

class QuestResultsTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    InitAchievements();
    std::string vars;
    for (int t = 0; t < 10; ++t) vars += "bit 1 tr" + std::to_string(t) + " 0\n";
    InstallVars(vars);
    ResetPlayState();
    ClearAllPending();
    quests_ = BuildQuestTable({
        Quest("q_full", 500, {{"USE_N", 1, 12}, {"UPD_PRG_03", 0, 2}, {"UPD_CODE_05", 1, 3}, {"NOT_A_REWARD", 0, 4}}),
        Quest("q_nocredit", 0, {{"UPD_CODE_00", 0, 1}}),
    });
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    InitTextTables();
    items_ = BuildTextTable({{"USE_N", "potion A"},
                             {"USE_N", "potion B"},
                             {"UPD_PRG_03", "program 3"},
                             {"UPD_CODE_05", "code 5 a"},
                             {"UPD_CODE_05", "code 5 b"},
                             {"NOT_A_REWARD", "a stray"},
                             {"UPD_CODE_00", "code 0"},
                             {"UPD_CODE_07", "code 7"},
                             {"UPD_PRG_01", "program 1"}});
    ASSERT_TRUE(InstallTextTable(kTextItemName, items_.data(), static_cast<int>(items_.size())));
    treasures_ = BuildTextTable({{"tr1", "piece one"}, {"tr6", "piece six"}});
    ASSERT_TRUE(InstallTextTable(kTextTreasure, treasures_.data(), static_cast<int>(treasures_.size())));
    std::vector<Bytes> sets;
    // Five pieces to a set, numbered on across the sets: piece 1 is tr1, and piece 6 is the second
    // one of set1, tr6.
    sets.push_back(EquipRecord(kEquipSets, {K("set0"), K("tr0"), K("tr1"), K("tr2"), K("tr3"), K("tr4")}));
    sets.push_back(EquipRecord(kEquipSets, {K("set1"), K("tr5"), K("tr6"), K("tr7"), K("tr8"), K("tr9")}));
    const Bytes block = BuildEquipBlock(kEquipSets, sets);
    ASSERT_TRUE(BindEquipTableBlock(kEquipSets, block.data(), static_cast<int>(block.size())));
  }
  void TearDown() override {
    ClearAllPending();
    BindEquipTable(kEquipSets, nullptr, 0);
    ClearTextTables();
    UnbindQuestTables();
    SetQuestOutcome(kQuestRunning);
    GameDataTest::TearDown();
  }
  static void EnterQuest(int index, int outcome) {
    SetQuestIndex(index);
    SetQuestOutcome(outcome);
  }
  // The tables are bound from pointers into these buffers. As members they stay alive until
  // TearDown has unbound the tables.
  std::vector<uint8_t> quests_, items_, treasures_;
};

TEST_F(QuestResultsTest, RewardKeyTableOrder) {
  const struct {
    const char* key;
    // One item key, 52 program keys and 83 code keys follow each other: UPD_PRG_51 is 1 + 51 = 52
    // and UPD_CODE_82 is 53 + 82 = 135. A number past the last program, or a key in lower case, is
    // not found.
    int index;
  } cases[] = {{"USE_N", 0},         {"UPD_PRG_00", 1},  {"UPD_PRG_51", 52}, {"UPD_CODE_00", 53},
               {"UPD_CODE_82", 135}, {"UPD_PRG_52", -1}, {"use_n", -1}};
  for (const auto& c : cases) EXPECT_EQ(FindResultRewardKey(NameHash(c.key)), c.index) << c.key;
}

TEST_F(QuestResultsTest, GrantsByOutcome) {
  const struct {
    int outcome;
    int money, items, programs, codes;
  } cases[] = {
      // Cleared: credits, 12 of item 1 held to its carry limit of 10, the
      // program twice, the code three times; the unknown key grants nothing.
      {kQuestCleared, 500, 10, 2, 3},
      {kQuestFailed, 0, 0, 0, 0},
      {kQuestAbandoned, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    // A fresh record for each case, so that what the cleared quest granted does not show up in the
    // others.
    InitGameRecord(false);
    EnterQuest(0, c.outcome);
    GrantQuestResults(c.outcome);
    EXPECT_EQ(GetMoney(), c.money);
    EXPECT_EQ(GetItemCount(1), c.items);
    EXPECT_EQ(GetProgramStock(3), c.programs);
    EXPECT_EQ(GetCodeStock(5), c.codes);
  }
}

TEST_F(QuestResultsTest, GrantsStopAtTheirCaps) {
  EnterQuest(0, kQuestCleared);
  AddMoney(kMoneyMax - 100);
  // 98 codes and the quest's 3 would make 101, and the 500 credits would pass the money limit by
  // 400; both stop at their caps.
  for (int n = 0; n < 98; ++n) AddCode(5);
  GrantQuestResults(kQuestCleared);
  EXPECT_EQ(GetMoney(), kMoneyMax);
  EXPECT_EQ(GetCodeStock(5), kStockMax);
}

TEST_F(QuestResultsTest, ClearedListHasCreditsQuestRowsThenFinds) {
  EnterQuest(0, kQuestCleared);
  // Kind 4 is a code, 3 a program and 5 a treasure piece. Equal finds share a row, so the two 7s
  // become one row with count 2. Rows come out by kind and number, not in the order added: code 5
  // stands before code 7, and both before the program.
  AddPending(4, 7);
  AddPending(4, 7);
  AddPending(4, 5);
  AddPending(3, 1);
  AddPending(5, 1);  // a new treasure piece
  AddPending(5, 6);  // already owned: not listed
  // Ownership is looked up when the list is built, so a flag set after the find was added still
  // keeps the piece off the list.
  SetGameVar("tr6", 1);
  ResultRewardList list;
  list.Build(kQuestCleared);

  const struct {
    const char* text;
    int count;
    bool showCount;
  } expected[] = {
      {"500", 0, false},     {"potion B", 12, true}, {"program 3", 2, true},
      {"code 5 b", 3, true}, {"a stray", 4, true},   {"code 5 a", 1, true},
      {"code 7", 2, true},   {"program 1", 1, true}, {"piece one", 0, false},
  };
  ASSERT_EQ(list.RowCount(), 9);
  EXPECT_EQ(list.QuestRowCount(), 5);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(list.Row(i).text, nullptr);
    EXPECT_STREQ(list.Row(i).text, expected[i].text);
    EXPECT_EQ(list.Row(i).count, expected[i].count);
    EXPECT_EQ(list.Row(i).showCount, expected[i].showCount);
  }
  // The piece was marked as the list was built; the finds are now held.
  EXPECT_TRUE(GetGameVarBool("tr1"));
  EXPECT_EQ(GetCodeStock(7), 2);
  // One, not four: Build grants the find but leaves the quest's own three codes to
  // GrantQuestResults.
  EXPECT_EQ(GetCodeStock(5), 1);
  EXPECT_EQ(GetProgramStock(1), 1);
}

TEST_F(QuestResultsTest, FailedAndCreditlessLists) {
  // Without credits the quest rows start with the first reward.
  EnterQuest(1, kQuestCleared);
  ResultRewardList list;
  list.Build(kQuestCleared);
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.QuestRowCount(), 1);
  EXPECT_STREQ(list.Row(0).text, "code 0");

  // A failed quest keeps what was found, nothing of its own rewards.
  EnterQuest(0, kQuestFailed);
  AddPending(4, 7);
  list.Build(kQuestFailed);
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.QuestRowCount(), 0);
  EXPECT_STREQ(list.Row(0).text, "code 7");
  EXPECT_EQ(GetCodeStock(7), 1);

  // An abandoned quest lists and grants nothing.
  ClearAllPending();
  AddPending(4, 7);
  // The argument decides, not the stored outcome, which is still kQuestFailed here. The stock of 1
  // is left over from the build before.
  list.Build(kQuestAbandoned);
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(GetCodeStock(7), 1);
}

TEST_F(QuestResultsTest, ListKeepsTheFirstHundredRowsAndGrantsAll) {
  EnterQuest(0, kQuestCleared);
  for (int i = 0; i < kCodeCount; ++i) AddPending(4, i);
  // That makes 5 + 83 + 52 = 140 rows for a list of 100. The codes end at row 87, so program 0 is
  // row 88 and program 1 is row 89; programs 12 to 51 get no row.
  for (int i = 0; i < 52; ++i) AddPending(3, i);
  ResultRewardList list;
  list.Build(kQuestCleared);
  EXPECT_EQ(list.RowCount(), kResultRowMax);
  EXPECT_EQ(list.QuestRowCount(), 5);
  // 5 quest rows and 83 codes, then the first 12 programs.
  EXPECT_STREQ(list.Row(89).text, "program 1");
  EXPECT_EQ(GetProgramStock(51), 1) << "a dropped row is granted all the same";
  EXPECT_EQ(GetCodeStock(82), 1);
}

class ResultExpTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    InitAchievements();
    CharaParamSource n00;
    n00.base = {K("n00"), 70, 30.0f, 200, 50};
    // Needed experience by level: 100, 90, 100, 90, then 30; 98 needs 90.
    n00.levels = {{100, 1, 0, 0, 0, 0, 0}, {90, 2, 0, 0, 0, 0, 0}, {100, 3, 0, 0, 0, 0, 0},
                  {90, 4, 0, 0, 0, 0, 0},  {30, 5, 0, 0, 0, 0, 0}, {90, 98, 0, 0, 0, 0, 0}};
    table_ = BuildCharaParamTable({n00});
    ASSERT_TRUE(BindCharaParamTable(table_.data(), static_cast<int>(table_.size())));
  }
  void TearDown() override {
    UnbindCharaParamTable();
    GameDataTest::TearDown();
  }
  static CharaSaveRecord* Record() { return GetCharaSaveRecord(0); }
  static void Place(int level, int experience) {
    Record()->level = level;
    Record()->experience = experience;
    Record()->points = 0;
  }
  // Step returns true on a frame that levels up, which adds 1 to the sum. The limit of 10000 ends
  // the loop if a counter fails to finish.
  static int Frames(ResultExpCounter& c, int* levelUps) {
    int frames = 0;
    *levelUps = 0;
    while (!c.IsDone() && frames < 10000) {
      *levelUps += c.Step();
      ++frames;
    }
    return frames;
  }
  Bytes table_;
};

TEST_F(ResultExpTest, CountingAgainstHandComputedCases) {
  // Four levels take 50 + 45 + 50 + 45 = 190 frames and use 100 + 10 + 90 + 100 + 10 + 90 = 400.
  // In the overflow case the first frame credits 1 and returns 1, then 10 are lost, and the
  // remaining 9 take five frames: 2, 2, 2, 2 and 1.
  const struct {
    const char* name;
    int level, experience, earned;
    int frames, levelUps;
    int endLevel, endExperience, counted;
  } cases[] = {
      // Needed 100: 50 frames of 2, then 10 is not credited; 40 more at 2 a frame.
      {"needed 100", 1, 0, 150, 70, 1, 2, 40, 150},
      // Needed 90: 45 frames of 2, nothing lost.
      {"needed 90", 2, 0, 90, 45, 1, 3, 0, 90},
      // 100 (+10 lost), 90, 100 (+10 lost), 90: four levels in one quest.
      {"four levels", 1, 0, 400, 190, 4, 5, 0, 400},
      // The overflow of the last step goes back: 99 + 2 reaches 101.
      {"overflow", 1, 99, 20, 6, 1, 2, 9, 20},
      // A level needing 30 counts by 1 and ends; the 30 it loses is counted
      // on top, so the figure passes what was earned.
      {"needed 30", 5, 0, 40, 30, 1, 6, 0, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place(c.level, c.experience);
    ResultExpCounter counter;
    counter.Open(0, c.earned);
    int levelUps = 0;
    EXPECT_EQ(Frames(counter, &levelUps), c.frames);
    EXPECT_EQ(levelUps, c.levelUps);
    EXPECT_EQ(Record()->level, c.endLevel);
    EXPECT_EQ(Record()->experience, c.endExperience);
    EXPECT_EQ(counter.Counted(), c.counted);
    int points = 0;
    // A level pays its points when it is reached, so the sum starts one above the first level and
    // includes the last.
    for (int l = c.level + 1; l <= c.endLevel; ++l) points += GetLevelPointGain(l);
    EXPECT_EQ(Record()->points, points);

    // Finishing at once reaches the same record.
    Place(c.level, c.experience);
    ResultExpCounter atOnce;
    atOnce.Open(0, c.earned);
    // One ordinary frame first, so Finish has to take over in the middle of a count.
    atOnce.Step();
    atOnce.Finish();
    EXPECT_TRUE(atOnce.IsDone());
    EXPECT_EQ(Record()->level, c.endLevel);
    EXPECT_EQ(Record()->experience, c.endExperience);
    EXPECT_EQ(atOnce.Counted(), c.counted);
  }
}

TEST_F(ResultExpTest, GaugeFollowsTheRecord) {
  Place(1, 50);
  ResultExpCounter counter;
  counter.Open(14, 10);  // the second form shares the record of id 0
  EXPECT_EQ(counter.Needed(), 100);
  EXPECT_FLOAT_EQ(counter.Gauge(), 0.5f);
  counter.Step();
  EXPECT_FLOAT_EQ(counter.Gauge(), 0.52f);
  Place(1, 99);
  counter.Open(0, 2);
  EXPECT_TRUE(counter.Step());
  EXPECT_FLOAT_EQ(counter.Gauge(), 0.0f) << "a level-up empties the gauge";
  // The counter is at level 2 now, which needs 90, so 45 is half. The record is changed directly
  // here, without a step, and the gauge is brought up to date by RefreshGauge.
  Record()->experience = 45;
  counter.RefreshGauge();
  EXPECT_FLOAT_EQ(counter.Gauge(), 0.5f);
}

TEST_F(ResultExpTest, TopLevelCountsNothing) {
  // Reaching 99 unlocks the achievement; at 99 the gauge is full and the
  // first counting frame drops everything pending, unlocking it again.
  Place(98, 0);
  ResultExpCounter counter;
  counter.Open(0, 200);
  counter.Finish();
  EXPECT_EQ(Record()->level, 99);
  EXPECT_EQ(Record()->experience, 0);
  // Going from 98 to 99 takes 90; the other 110 are dropped.
  EXPECT_EQ(counter.Counted(), 90);
  EXPECT_TRUE(IsAchievementUnlocked(5));
  EXPECT_FLOAT_EQ(counter.Gauge(), 0.0f);

  // Clears the first unlock, so the one checked at the end must come from the count at level 99.
  MemoryAchievementTable::Reset();
  InitAchievements();
  counter.Open(0, 200);
  EXPECT_EQ(counter.Needed(), 0);
  EXPECT_FLOAT_EQ(counter.Gauge(), 1.0f);
  EXPECT_FALSE(counter.Step());
  EXPECT_TRUE(counter.IsDone());
  EXPECT_EQ(counter.Counted(), 0);
  EXPECT_EQ(Record()->level, 99);
  EXPECT_TRUE(IsAchievementUnlocked(5));
}

}  // namespace

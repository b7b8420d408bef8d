/*
 * Exercises the progress rules against shared state: named game variables, the bound quest table,
 * the bound treasure sets and the achievement table. The fixture installs the variables and a
 * seven-quest table before a test body runs, and a test that needs other data binds its own table
 * over that one. Quests are addressed mostly by their index in the bound table, so the order of
 * the records is part of what the tests expect. Results are read back both through the getters and
 * straight from the variables.
 */
#include "gamedata/progress.h"

#include <cstring>
#include <string>

#include "gamedata/achievements.h"
#include "gamedata/equip_tables.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "gamedata_fixture.h"
#include "lib/database_writer.h"
#include "sound/quest_music.h"

namespace {

// The record starts zeroed, so a test sets just the fields it is about and can count on 0 for the
// others, such as a missing second music key. snprintf cuts a name that does not fit and still
// ends it with a null.
QuestRecord Quest(const char* name, int kind, int scene) {
  QuestRecord q{};
  std::snprintf(q.name, sizeof q.name, "%s", name);
  q.kind = static_cast<uint8_t>(kind);
  q.scene = static_cast<uint8_t>(scene);
  return q;
}

const char* const kMultiQuests[] = {"act_m012", "act_m014", "act_m016", "act_m019",
                                    "act_m021", "act_m023", "act_m025", "act_m049"};

// Variables must be installed before SetGameVar or a quest function touches them, which is why
// SetUp builds the whole list first. The quest table's bytes live in the fixture, so they outlast
// the test body and are unbound in TearDown.
class ProgressTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    ResetPlayState();
    MemoryAchievementTable::Reset();
    InitAchievements();
    std::string vars =
        "int8 1 Scene04 0\nint8 1 Scene03 0\nint8 1 NowOpenScene 4\nint8 1 SuccessScene 0\nint8 1 FailSceneCnt 0\n"
        "int8 1 MultiClearCnt3 0\nbit 1 MultiEnd 0\nbit 1 Op_s41 0\nbit 1 Op_x41 0\nbit 1 Op_Quest 0\n"
        "int8 1 act_m009 0\nint8 1 act_m030 0\nint8 1 act_m044 0\n";
    for (const char* q : {"s41", "s42", "s43", "s44", "x41", "m06", "s31"}) vars += std::string("int8 1 ") + q + " 0\n";
    for (const char* q : kMultiQuests) vars += std::string("int8 1 ") + q + " 0\n";
    // Ten treasure bits, enough for two sets of five. Only set0 gets a reward variable; the second
    // set is tested without one.
    for (int t = 0; t < 10; ++t) vars += "bit 1 tr" + std::to_string(t) + " 0\n";
    vars += "bit 1 set0 0\n";
    InstallVars(vars);
    SetGameVar("NowOpenScene", 4);
    QuestRecord fixed = Quest("m06", 1, 6);
    // The size and the member bits disagree on purpose: six are asked for while five bits are set
    // (2, 5, 17, 20, 27). This separates what is read from partySize from what is read from
    // partyBits.
    fixed.partySize = 6;
    fixed.partyBits = 1u << 2 | 1u << 5 | 1u << 17 | 1u << 20 | 1u << 27;
    // Tests rely on these positions: s41 is 0, s42 1, x41 2, s43 3, s44 4, m06 5 and s31 6. x41
    // shares scene 4 but has kind 1, and it stays out of that scene's evaluation.
    quests_ = BuildQuestTable({Quest("s41", 0, 4), Quest("s42", 0, 4), Quest("x41", 1, 4), Quest("s43", 0, 4),
                               Quest("s44", 0, 4), fixed, Quest("s31", 0, 3)});
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
  }
  void TearDown() override {
    UnbindQuestTables();
    // Drops the set block a treasure test bound, since that block is a local of the test and the
    // next test must not start with it.
    BindEquipTable(kEquipSets, nullptr, 0);
    MemoryAchievementTable::Reset();
    GameDataTest::TearDown();
  }
  // Ranks of the four story quests of scene 4 (indexes 0, 1, 3, 4).
  static void Ranks(int a, int b, int c, int d) {
    SetGameVar("s41", a);
    SetGameVar("s42", b);
    SetGameVar("s43", c);
    SetGameVar("s44", d);
  }
  Bytes quests_;
};

}  // namespace

TEST_F(ProgressTest, BestRanksOpenQuestsAndNotices) {
  RecordBestRank(0, 3);
  // A lower rank must not replace a better one: after 3 the 2 is ignored, and only the 5 moves the
  // value.
  RecordBestRank(0, 2);
  EXPECT_EQ(GetBestRank(0), 3);
  RecordBestRank(0, 5);
  EXPECT_EQ(GetBestRank(0), 5);
  // An index past the table reads as rank 0.
  EXPECT_EQ(GetBestRank(99), 0);

  EXPECT_FALSE(IsQuestOpen("s41"));
  OpenQuestWithNotice("s41");
  OpenQuestWithNotice("x41");
  EXPECT_TRUE(IsQuestOpen("s41"));
  EXPECT_TRUE(IsQuestOpen("x41"));
  EXPECT_EQ(GetUnlockNoticeCount(), 1) << "one notice while the first is queued";
  // The queued notice carries the general Op_Quest key, not one made from the quest's name.
  EXPECT_EQ(GetUnlockNoticeEntry(0)->key, NameHash("Op_Quest"));
  CloseQuest("s41");
  EXPECT_FALSE(IsQuestOpen("s41"));

  int list[4], count = 0;
  // Closing s41 leaves x41 open, so one entry comes back, holding x41's table index 2.
  EXPECT_EQ(ListOpenExtraQuests(3, &count, list, 4), 1);
  EXPECT_EQ(list[0], 2);

  // The steps are uneven, and a rank outside 1 to 6 is worth nothing. The scene thresholds below
  // are sums of these points.
  const struct { int rank, points; } points[] = {{0, 0}, {1, 10}, {2, 20}, {3, 50}, {4, 70}, {5, 80}, {6, 100}, {7, 0}};
  for (const auto& p : points) EXPECT_EQ(GetRankPoints(p.rank), p.points) << p.rank;
}

TEST_F(ProgressTest, SceneEvaluationPassesPerfectsAndGivesUpAfterFiveFailures) {
  int scene = 0;
  // A single rank of 0 stops the evaluation, although the other three quests already bring 300
  // points. The scene number is still written out.
  Ranks(6, 6, 6, 0);
  EXPECT_EQ(EvaluateScene(0, &scene), 0) << "one quest without a rank";
  EXPECT_EQ(scene, 4);

  Ranks(6, 6, 6, 5);  // 380 of 400, threshold 350
  // The result is the state just reached: 1 for failed, 2 for passed, 3 for perfect, and 0 when
  // the state did not change. Passing also opens scene 5 and records 4 as the scene that
  // succeeded.
  EXPECT_EQ(EvaluateScene(0, &scene), 2);
  EXPECT_EQ(GetGameVar("Scene04"), 2);
  EXPECT_EQ(GetGameVar("NowOpenScene"), 5);
  EXPECT_EQ(GetGameVar("SuccessScene"), 4);
  Ranks(6, 6, 6, 6);
  // Four quests at 100 points make 400 of 400, so state 2 rises to 3. Index 1 works as well as
  // index 0 because both quests belong to scene 4.
  EXPECT_EQ(EvaluateScene(1, &scene), 3);
  EXPECT_EQ(GetGameVar("Scene04"), 3);
  EXPECT_EQ(EvaluateScene(1, &scene), 0) << "perfect already";

  // Below the threshold: state 1, then five more failures open the next scene.
  SetGameVar("Scene04", 0);
  // The earlier pass moved this on to 5, so it goes back to 4 to let the scene count as the newest
  // open one again.
  SetGameVar("NowOpenScene", 4);
  // Four times 10 points is 40, far under the threshold of 350.
  Ranks(1, 1, 1, 1);
  EXPECT_EQ(EvaluateScene(0, &scene), 1);
  // The evaluation that first set state 1 is not counted, so the counter reads n after the nth
  // repeat. The fifth repeat opens scene 5 and puts the counter back to 0.
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(EvaluateScene(0, &scene), 0);
    EXPECT_EQ(GetGameVar("FailSceneCnt"), n);
    EXPECT_EQ(GetGameVar("NowOpenScene"), 4);
  }
  EXPECT_EQ(EvaluateScene(0, &scene), 0);
  EXPECT_EQ(GetGameVar("NowOpenScene"), 5);
  EXPECT_EQ(GetGameVar("FailSceneCnt"), 0);
  Ranks(6, 6, 6, 6);
  EXPECT_EQ(EvaluateScene(0, &scene), 3) << "state 1 straight to perfect";

  // A scene whose quests are all at rank 6 is perfect at once.
  SetGameVar("s31", 6);
  SetGameVar("NowOpenScene", 3);
  // Index 6 is s31, the only quest of scene 3 in the table, so its 100 points are the scene's full
  // score.
  EXPECT_EQ(EvaluateScene(6, &scene), 3);
  EXPECT_EQ(scene, 3);
  EXPECT_EQ(GetGameVar("NowOpenScene"), 4);
}

TEST_F(ProgressTest, MultiplayerCountersEndAndRank) {
  // Scene 3 counts under group 3; scenes 6 and 0 have no group.
  QuestRecord g3 = Quest("x41", 1, 3);
  const Bytes one = BuildQuestTable({g3, Quest("m06", 1, 6), Quest("s31", 0, 0)});
  ASSERT_TRUE(BindQuestTable(one.data(), static_cast<int>(one.size())));
  // The counter stops at 100, so the last five of the 105 calls change nothing.
  for (int i = 0; i < 105; ++i) AddMultiGroupClear(0);
  EXPECT_EQ(GetGameVar("MultiClearCnt3"), 100);
  AddMultiGroupClear(1);
  AddMultiGroupClear(2);
  EXPECT_EQ(GetGameVar("MultiClearCnt3"), 100);

  // Seven of the eight quests are set and the last is still 0, which is not enough. Setting it to
  // 1 completes the group, so 1 and 2 both count as cleared.
  for (int i = 0; i < 7; ++i) SetGameVar(kMultiQuests[i], 2);
  CheckMultiEnd();
  EXPECT_FALSE(GetGameVarBool("MultiEnd"));
  SetGameVar(kMultiQuests[7], 1);
  CheckMultiEnd();
  EXPECT_TRUE(GetGameVarBool("MultiEnd"));

  // The rank rises one step at a time while its test holds.
  const struct {
    int clears;
    const char* var;
    int rankAfter;
  } steps[] = {{4, nullptr, 0},  {5, nullptr, 1},  {5, "act_m009", 2},  {20, nullptr, 3},  {20, "act_m019", 4},
               {40, nullptr, 5}, {70, nullptr, 6}, {70, "act_m030", 7}, {100, nullptr, 8}, {100, "act_m044", 9}};
  // This is kMultiQuests[3], left at 2 by the loop above. It is cleared so that the move from rank
  // 3 to 4 has to wait for its own row.
  SetGameVar("act_m019", 0);
  // Clears and variables carry over from row to row, so each row adds just the one condition its
  // rank needs. Reaching 5 clears gives rank 1, for example, and rank 2 then waits for act_m009
  // with the count unchanged.
  for (const auto& s : steps) {
    while (GetGameRecord()->multiClearCount < s.clears) AddMultiClearCount();
    if (s.var) SetGameVar(s.var, 1);
    RaiseMultiRank();
    EXPECT_EQ(GetMultiRank(), s.rankAfter) << s.clears << " " << (s.var ? s.var : "");
  }
  EXPECT_EQ(RaiseMultiRank(), 0) << "nothing above 9";
}

TEST_F(ProgressTest, FixedPartiesAndCurrentQuestAccessors) {
  BuildQuestParty(5);
  EXPECT_EQ(GetPartyCount(), 4) << "six members asked for, four slots";
  // Members are taken from the lowest bit up until the four slots are full, so form 27 gets none.
  // Forms 2 and 5 stand for the characters of the same number, while 17 and 20 belong to
  // characters 3 and 6.
  const struct { int slot, chara, form; } slots[] = {{0, 2, 2}, {1, 5, 5}, {2, 3, 17}, {3, 6, 20}};
  for (const auto& s : slots) {
    EXPECT_EQ(GetPartySlotChara(s.slot), s.chara) << s.slot;
    EXPECT_EQ(GetPartySlotForm(s.slot), s.form) << s.slot;
  }
  EXPECT_EQ(GetQuestPartySize(5), 6);
  // Membership is tested against the quest's bits, not the built party: 27 counts although it got
  // no slot. The number is a form, so 3 fails even though character 3 is in the party as form 17.
  EXPECT_TRUE(IsQuestPartyMember(27, 5));
  EXPECT_FALSE(IsQuestPartyMember(3, 5));
  EXPECT_FALSE(IsQuestPartyMember(3, 40));

  EXPECT_EQ(GetQuestGoalType(), 0) << "no current quest";
  QuestRecord q = Quest("s41", 0, 4);
  q.goalType = 2;
  q.targetKinds = 1;
  q.targetCounts[0] = 5;
  q.targetKeys[0] = static_cast<int32_t>(NameHash("en00_00"));
  q.targetValues[0] = 3;
  q.hitRule = 7;
  const Bytes t = BuildQuestTable({q});
  ASSERT_TRUE(BindQuestTable(t.data(), static_cast<int>(t.size())));
  SetQuestIndex(0);
  EXPECT_EQ(GetQuestGoalType(), 2);
  EXPECT_EQ(GetQuestTargetKinds(), 1);
  EXPECT_EQ(GetQuestTargetNum(0), 5);
  EXPECT_EQ(GetQuestTargetName(0), NameHash("en00_00"));
  EXPECT_EQ(GetQuestTargetExtra(0), 3);
  // A target index outside the record's targets gives 0.
  EXPECT_EQ(GetQuestTargetNum(8), 0);
  EXPECT_EQ(GetQuestOption(), 7);
  EXPECT_EQ(GetActiveGoalType(), 2);
  // The active goal depends on the game mode as well as the quest: in mode 1 it reads 0 with the
  // same quest still current.
  SetGameMode(1);
  EXPECT_EQ(GetActiveGoalType(), 0);
}

TEST_F(ProgressTest, TreasureSetsCompleteAndRewardByTheirVariables) {
  auto key = [](const std::string& s) { return static_cast<int32_t>(NameHash(s.c_str())); };
  std::vector<Bytes> sets;
  // Word 0 is the key of the variable that marks the set as rewarded; words 1 to 5 are the keys of
  // its treasures.
  sets.push_back(EquipRecord(kEquipSets, {key("set0"), key("tr0"), key("tr1"), key("tr2"), key("tr3"), key("tr4")}));
  // This set has a null key in both special places: no reward variable, and no variable for its
  // fifth treasure, number 9.
  sets.push_back(EquipRecord(kEquipSets, {0, key("tr5"), key("tr6"), key("tr7"), key("tr8"), 0}));
  const Bytes block = BuildEquipBlock(kEquipSets, sets);
  ASSERT_TRUE(BindEquipTableBlock(kEquipSets, block.data(), static_cast<int>(block.size())));
  // Treasures are numbered through the sets five at a time, so 7 / 5 gives set 1.
  EXPECT_EQ(TreasureSetOf(7), 1);
  EXPECT_EQ(TreasureSetOf(-1), -1);
  for (int t = 0; t < 4; ++t) ObtainTreasure(t);
  EXPECT_FALSE(IsTreasureSetComplete(0));
  ObtainTreasure(4);
  EXPECT_TRUE(IsTreasureSetComplete(0));
  for (int t = 5; t < 10; ++t) ObtainTreasure(t);
  EXPECT_FALSE(IsTreasureObtained(9)) << "a null key never counts";
  EXPECT_FALSE(IsTreasureSetComplete(1));
  EXPECT_FALSE(AreAllTreasureSetsComplete());
  EXPECT_FALSE(IsAchievementUnlocked(2));
  EXPECT_FALSE(IsTreasureSetRewarded(0));
  MarkTreasureSetRewarded(0);
  EXPECT_TRUE(IsTreasureSetRewarded(0));
  // With a null reward key there is no variable to hold the mark, so the set still reads as not
  // rewarded.
  MarkTreasureSetRewarded(1);
  EXPECT_FALSE(IsTreasureSetRewarded(1));
  uint8_t record[kSetRecordSize];
  GetTreasureSet(record, 1);
  // Byte offset 4 is word 1, the first treasure key after the reward key.
  EXPECT_EQ(EquipI32(record, 4), key("tr5"));
}

TEST_F(ProgressTest, TheLastTreasureOfAllTwentyFiveSetsUnlocksAchievementTwo) {
  auto key = [](const std::string& s) { return static_cast<int32_t>(NameHash(s.c_str())); };
  std::string vars;
  for (int t = 0; t < kTreasureSetCount * kTreasuresPerSet; ++t) vars += "bit 1 tr" + std::to_string(t) + " 0\n";
  InstallVars(vars);
  std::vector<Bytes> sets;
  for (int s = 0; s < kTreasureSetCount; ++s) {
    std::vector<int32_t> words{0};
    // Numbers run on through the sets, so set 2 with k = 3 gets tr13, the treasure the test holds
    // back.
    for (int k = 0; k < kTreasuresPerSet; ++k) words.push_back(key("tr" + std::to_string(s * kTreasuresPerSet + k)));
    sets.push_back(EquipRecord(kEquipSets, words));
  }
  const Bytes block = BuildEquipBlock(kEquipSets, sets);
  ASSERT_TRUE(BindEquipTableBlock(kEquipSets, block.data(), static_cast<int>(block.size())));

  // Collected out of order: nothing until the very last one of all sets.
  const int last = 2 * kTreasuresPerSet + 3;
  // Runs from 124 down to 0 and skips 13, which leaves set 2 one short while the other sets are
  // complete.
  for (int t = kTreasureSetCount * kTreasuresPerSet - 1; t >= 0; --t)
    if (t != last) ObtainTreasure(t);
  EXPECT_EQ(IsTreasureSetComplete(2), false);
  EXPECT_FALSE(IsAchievementUnlocked(2));
  ObtainTreasure(last);
  EXPECT_TRUE(AreAllTreasureSetsComplete());
  EXPECT_TRUE(IsAchievementUnlocked(2));
}

TEST_F(ProgressTest, TheCurrentQuestGivesTheSoundLayerItsMusicKeysAndFlag) {
  QuestRecord calm = Quest("s41", 0, 4), fixed = Quest("s42", 0, 4);
  calm.bgmKey = static_cast<int32_t>(NameHash("bgm005"));
  calm.bgmKey2 = static_cast<int32_t>(NameHash("bgm006"));
  fixed.bgmKey = static_cast<int32_t>(NameHash("bgm007"));
  fixed.bgmFlag = 1;
  const Bytes t = BuildQuestTable({calm, fixed});
  ASSERT_TRUE(BindQuestTable(t.data(), static_cast<int>(t.size())));
  // The index -1 means no current quest and 2 lies past the two records. Both must report nothing
  // found, and the zeroed record must stay at zero.
  const struct {
    int quest;
    bool found;
    NameKey music, second;
    int flag;
  } cases[] = {{-1, false, 0, 0, 0},
               {0, true, NameHash("bgm005"), NameHash("bgm006"), 0},
               {1, true, NameHash("bgm007"), 0, 1},
               {2, false, 0, 0, 0}};
  for (const auto& c : cases) {
    SetQuestIndex(c.quest);
    QuestMusicRecord r{};
    EXPECT_EQ(GetCurrentQuestMusic(&r), c.found) << c.quest;
    EXPECT_EQ(r.music, c.music) << c.quest;
    EXPECT_EQ(r.secondMusic, c.second) << c.quest;
    EXPECT_EQ(r.flag, c.flag) << c.quest;
  }
}

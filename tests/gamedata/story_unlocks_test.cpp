/*
 * Checks how story progress opens backstage scenes and characters, grants an achievement and marks
 * music as heard. The fixture installs a small variable table and a one-quest table before each
 * test. The tests then write game variables or party slots, run the unlock functions and read the
 * result back through the query functions or the variables themselves.
 */
#include "gamedata/story_unlocks.h"

#include <string>

#include "gamedata/achievements.h"
#include "gamedata/chara_tables.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "gamedata_fixture.h"
#include "lib/database_writer.h"

namespace {

class StoryUnlocksTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    ResetPlayState();
    std::string vars =
        "bit 1 adv_s020 0\nbit 1 adv_s000 0\nbit 1 adv_s100 0\npair 2 bgm000 0\npair 2 bgm013 0\nbit 1 bgm012 0\n";
    for (int i = 0; i < kOpenCharaCount; ++i)
      vars += "bit 1 OPEN_CHR_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " 0\n";
    for (int i = 0; i < kBackstageCount; ++i) {
      vars += "bit 1 adv_gakuya_0" + std::to_string(i) + " 0\n";
      vars += "bit 1 adv_g00" + std::to_string(i) + " 0\n";
    }
    InstallVars(vars);
    QuestRecord q{};
    std::snprintf(q.name, sizeof q.name, "act_s020");
    // The binding is given a pointer into this buffer, so the bytes stay in a member until
    // TearDown unbinds them.
    quests_ = BuildQuestTable({q});
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
  }
  void TearDown() override {
    UnbindQuestTables();
    MemoryAchievementTable::Reset();
    GameDataTest::TearDown();
  }
  Bytes quests_;
};

}  // namespace

TEST_F(StoryUnlocksTest, BackstageOpensForTheRulesPairInEitherOrder) {
  const struct {
    int a, b;
    bool opens;
  } pairs[] = {{3, 0, true}, {0, 3, true}, {1, 3, true}, {0, 2, false}, {17, 0, false}};  // 17: 3 transformed
  for (const auto& p : pairs) {
    // An earlier pair may have opened scene 5, so it is closed again for each case. The last pair
    // opens nothing, which the unseen check after the loop relies on.
    SetGameVar("adv_gakuya_05", 0);
    SetPartySlot(0, p.a % kCharaCount, p.a >= kCharaCount);
    SetPartySlot(1, p.b, 0);
    UnlockBackstageByPair(0);
    EXPECT_EQ(IsBackstageOpen(5), p.opens) << p.a << " " << p.b;
  }
  EXPECT_FALSE(HasUnseenBackstage());
  OpenBackstage(2);
  OpenBackstage(7);
  // Scenes 2 and 7 are open and 2 now counts as seen, so 7 is the only unseen one, at index 0;
  // index 1 is past the end and gives -1.
  SetGameVar("adv_g002", 1);
  EXPECT_EQ(CountUnseenBackstage(), 1);
  EXPECT_EQ(GetUnseenBackstage(0), 7);
  EXPECT_EQ(GetUnseenBackstage(1), -1);
}

TEST_F(StoryUnlocksTest, SeenScenesOpenCharactersAndHeardMusicIsMarkedPerTrack) {
  SetGameVar("adv_s020", 1);
  OpenCharactersBySeenScenes();
  for (int i : {0, 4, 6, 7, 13}) EXPECT_TRUE(IsCharacterOpen(i)) << i;
  for (int i : {1, 2, 14}) EXPECT_FALSE(IsCharacterOpen(i)) << i;

  MemoryAchievementTable::Reset();
  InitAchievements();
  CheckAdvS100Achievement();
  EXPECT_FALSE(IsAchievementUnlocked(13));
  SetGameVar("adv_s100", 1);
  CheckAdvS100Achievement();
  EXPECT_TRUE(IsAchievementUnlocked(13));

  // Each track marks its own variable...
  EXPECT_FALSE(IsBgmHeard("bgm013"));
  MarkBgmHeard("bgm013");
  EXPECT_TRUE(IsBgmHeard("bgm013"));
  EXPECT_EQ(GetGameVar("bgm013"), 3);
  EXPECT_FALSE(IsBgmHeard("bgm000"));
  // ... but tracks 7 to 12, whose names hold the support slots' types, mark
  // track 0's and leave the slots' bits alone.
  SetGameVar("bgm012", 1);
  // The slot's own bit is 1, yet the track reads as unheard because bgm000 is still 0.
  EXPECT_FALSE(IsBgmHeard("bgm012"));
  EXPECT_FALSE(IsSoundCueUnlocked("bgm012"));
  MarkBgmHeard("bgm012");
  EXPECT_EQ(GetGameVar("bgm012"), 1);
  EXPECT_EQ(GetGameVar("bgm000"), 3);
  // bgm007 has no variable in this table; it reads as heard through bgm000.
  EXPECT_TRUE(IsBgmHeard("bgm007"));
  EXPECT_TRUE(IsSoundCueUnlocked("bgm012"));
  MarkBgmHeard(nullptr);
  // Null does not fall back to track 0, which is already marked here.
  EXPECT_FALSE(IsBgmHeard(nullptr));
}

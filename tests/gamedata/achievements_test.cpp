/*
 * Checks the achievement rules from the name lists up to the unlocks. The fixture gives every test
 * an empty achievement table, made ready by InitAchievements, and a game variable for each scene,
 * part and enemy name. The tests then set those variables directly or through RecordEnemyDefeat,
 * run the check functions and read the result with IsAchievementUnlocked. The variables and the
 * achievement table are separate state: a test can reset the table halfway and keep the progress
 * made so far, and several tests depend on that.
 */
#include "gamedata/achievements.h"

#include <set>
#include <string>

#include "gamedata_fixture.h"

namespace {

// Every listed name as a story-slot variable, so that each condition can be met.
std::string ListVariables() {
  // A set, so that a name found in more than one list is declared only once.
  std::set<std::string> names;
  for (int i = 0; i < kAdventureSceneListSize; ++i) names.insert(GetAdventureSceneName(i));
  for (int i = 0; i < kPartListSize; ++i) names.insert(GetPartName(i));
  for (int i = 0; i < kEnemyKindListSize; ++i) names.insert(GetEnemyKindName(i));
  std::string s;
  for (const std::string& n : names) s += "bit 1 " + n + " 0\n";
  return s;
}

class AchievementsTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    // The table is static state shared by all tests, so it is cleared before InitAchievements; an
    // unlock asked for before that call is lost.
    MemoryAchievementTable::Reset();
    InstallVars(ListVariables());
    InitAchievements();
  }
  void TearDown() override {
    MemoryAchievementTable::Reset();
    GameDataTest::TearDown();
  }
  static int CountUnlocked() {
    int n = 0;
    for (int i = 0; i < kAchievementCount; ++i) n += IsAchievementUnlocked(i);
    // Each bool adds 0 or 1, so the sum is the number unlocked, award 0 included.
    return n;
  }
};

}  // namespace

TEST_F(AchievementsTest, NameListsHoldTheirCountsWithoutRepeats) {
  struct List {
    const char* (*at)(int);
    int size;
    const char* first;
    const char* last;
  } lists[] = {
      {GetAdventureSceneName, kAdventureSceneListSize, "adv_s000", "adv_g009"},
      {GetSecondPartSceneName, kSecondPartSceneListSize, "adv_k001_1", "adv_k030_2"},
      {GetBackstageSceneName, kBackstageSceneListSize, "adv_g000", "adv_g009"},
      {GetPartName, kPartListSize, "n00Parts00_00", "g13Parts07_00"},
      {GetEnemyKindName, kEnemyKindListSize, "en33_00", "en19_04"},
  };
  for (const List& l : lists) {
    std::set<std::string> seen;
    for (int i = 0; i < l.size; ++i) {
      // Stops the test on a null name, since the insert below would build a std::string from it.
      ASSERT_NE(l.at(i), nullptr) << l.first << " " << i;
      seen.insert(l.at(i));
    }
    // The set compares text, not pointers, so a repeated name leaves it smaller than the list.
    EXPECT_EQ(static_cast<int>(seen.size()), l.size) << l.first;
    EXPECT_STREQ(l.at(0), l.first);
    EXPECT_STREQ(l.at(l.size - 1), l.last);
    EXPECT_EQ(l.at(l.size), nullptr);
    EXPECT_EQ(l.at(-1), nullptr);
  }
  // Every second-part scene is an adventure scene too.
  std::set<std::string> adventure;
  for (int i = 0; i < kAdventureSceneListSize; ++i) adventure.insert(GetAdventureSceneName(i));
  // ListVariables relies on this: it adds no second-part names of its own.
  for (int i = 0; i < kSecondPartSceneListSize; ++i) EXPECT_TRUE(adventure.count(GetSecondPartSceneName(i)));
}

TEST_F(AchievementsTest, CompletionFollowsTheOthersAndNothingUnlocksTwiceOrEarly) {
  // Undoes the InitAchievements of SetUp, so that the next unlock meets a table that is not ready.
  MemoryAchievementTable::Reset();
  UnlockAchievement(5);
  EXPECT_FALSE(IsAchievementUnlocked(5)) << "unlocked before the table exists";
  InitAchievements();
  ASSERT_TRUE(AreAchievementsReady());
  // Leaves only 35 and the completion award 0 locked; unlocking 35 below must then bring 0 with
  // it, 34 + 2 in all.
  for (int n = 1; n <= 34; ++n) UnlockAchievement(n);
  EXPECT_FALSE(IsAchievementUnlocked(0));
  UnlockAchievement(34);  // again: no change
  EXPECT_EQ(CountUnlocked(), 34);
  UnlockAchievement(35);
  EXPECT_TRUE(IsAchievementUnlocked(0));
  EXPECT_EQ(CountUnlocked(), kAchievementCount);

  MemoryAchievementTable::Reset();
  InitAchievements();
  UnlockAchievement(0);  // the completion award on its own
  EXPECT_EQ(CountUnlocked(), 1);
  EXPECT_FALSE(IsAchievementUnlocked(-1));
  EXPECT_FALSE(IsAchievementUnlocked(kAchievementCount));
}

TEST_F(AchievementsTest, SceneListsUnlockOnlyForTheirOwnScenes) {
  CheckAllScenesSeen("adv_s000");
  // Stops one short of the end, so exactly one scene is unseen.
  for (int i = 0; i + 1 < kAdventureSceneListSize; ++i) SetGameVar(GetAdventureSceneName(i), 1);
  CheckAllScenesSeen("adv_s000");
  EXPECT_FALSE(IsAchievementUnlocked(3)) << "one scene unseen";
  SetGameVar(GetAdventureSceneName(kAdventureSceneListSize - 1), 1);
  CheckAllScenesSeen(nullptr);
  EXPECT_FALSE(IsAchievementUnlocked(3)) << "no scene ended";
  CheckAllScenesSeen("adv_s010");
  EXPECT_TRUE(IsAchievementUnlocked(3));

  const struct {
    const char* scene;
    void (*check)(const char*);
    int achievement;
    bool unlocks;
  } cases[] = {
      {"adv_s000", CheckSecondPartScene, 32, false},   // not a second-part scene
      {"adv_k002_1", CheckBackstageScene, 33, false},  // not a backstage scene
      {"adv_k030_2", CheckSecondPartScene, 32, true},
      {"adv_g004", CheckBackstageScene, 33, true},
  };
  // Every adventure scene is still marked seen from the steps above, so only the scene name passed
  // in decides each case.
  for (const auto& c : cases) {
    MemoryAchievementTable::Reset();
    InitAchievements();
    c.check(c.scene);
    EXPECT_EQ(IsAchievementUnlocked(c.achievement), c.unlocks) << c.scene;
  }
  // Nothing of either list seen: no unlock even for a listed scene.
  MemoryAchievementTable::Reset();
  InitAchievements();
  // Clears the seen marks, which resetting the achievement table leaves alone.
  ResetGameVarBank(1, false);
  CheckSecondPartScene("adv_k001_1");
  CheckBackstageScene("adv_g000");
  EXPECT_EQ(CountUnlocked(), 0);
}

TEST_F(AchievementsTest, EnemyDefeatsUnlockTheFirstNineGroupAndTheWholeList) {
  // The first nine without en00_00: the ninth defeat unlocks 14, not 4.
  for (int i = 0; i < kFirstEnemyKinds; ++i) {
    // Checked before each defeat, so the last check comes after eight of the nine.
    EXPECT_FALSE(IsAchievementUnlocked(14)) << i;
    RecordEnemyDefeat(NameHash(GetEnemyKindName(i)));
  }
  EXPECT_EQ(GetGameVar(GetEnemyKindName(0)), 1);
  EXPECT_TRUE(IsAchievementUnlocked(14));
  EXPECT_FALSE(IsAchievementUnlocked(4));

  // Only the achievements are cleared; the first nine defeats stay recorded, so the loop below
  // needs just the remaining kinds.
  MemoryAchievementTable::Reset();
  InitAchievements();
  for (int i = kFirstEnemyKinds; i < kEnemyKindListSize; ++i)
    if (std::string(GetEnemyKindName(i)) != "en00_00") RecordEnemyDefeat(NameHash(GetEnemyKindName(i)));
  EXPECT_FALSE(IsAchievementUnlocked(4));
  // Held back to the end because it stands inside the list, whose last entry is en19_04: the order
  // of defeats must not matter. Award 14 stays locked although its nine variables are still set,
  // as only a defeat from that group unlocks it.
  RecordEnemyDefeat(NameHash("en00_00"));
  EXPECT_TRUE(IsAchievementUnlocked(4)) << "the last kind completes the list";
  EXPECT_FALSE(IsAchievementUnlocked(14)) << "en00_00 is not one of the first nine";
}

TEST_F(AchievementsTest, AllPartsObtainedNeedsEveryPart) {
  // All parts but the last, so a single missing one must keep the answer false.
  for (int i = 0; i + 1 < kPartListSize; ++i) SetGameVar(GetPartName(i), 1);
  EXPECT_FALSE(AreAllPartsObtained());
  SetGameVar(GetPartName(kPartListSize - 1), 1);
  EXPECT_TRUE(AreAllPartsObtained());
}

/*
 * Checks which support characters may be chosen, how the two slots keep their choice in the game
 * variables, and how cleared quests unlock new types with a notice. Type n goes with flag n - 1,
 * so quest 1 sets flag 2 and brings type 3. Variables, quests, texts and notices are global: SetUp
 * fills them before each test and TearDown clears them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/game_vars.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/quest_tables.h"
#include "gamedata/text_tables.h"
#include "hud/action_hud.h"
#include "lib/database_writer.h"
#include "lib/gamedata_tables.h"
#include "ui/notify_window.h"

namespace {

QuestRecord Quest(const char* name) {
  QuestRecord q{};
  std::snprintf(q.name, sizeof q.name, "%s", name);
  q.scene = 1;
  return q;
}

// Installs the flags, five quests and the unlock texts. The quests' order matters, since the tests
// address them by index: 0 grants nothing, 1 to 4 grant types 3 to 6.
class SupportCharaTest : public GameDataTest {
 protected:
  // Types 1 and 2 start available by their defaults; the current values of
  // their flags start off, so a reading of the value would refuse them.
  static constexpr const char* kVars =
      "bit 1 supchr00 1\nbit 1 supchr01 1\nbit 1 supchr02 0\n"
      "bit 1 supchr03 0\nbit 1 supchr04 0\nbit 1 supchr05 0\nbit 1 supchr06 0\n"
      "bit 1 bgm007 0\nbit 1 bgm008 0\nbit 1 bgm009 0\nbit 1 bgm010 0\nbit 1 bgm011 0\nbit 1 bgm012 0\n";

  void SetUp() override {
    GameDataTest::SetUp();
    InstallVars(kVars);
    SetGameVar("supchr00", 0);
    SetGameVar("supchr01", 0);
    quests_ = BuildQuestTable(
        {Quest("act_s001"), Quest("act_s003"), Quest("act_s012"), Quest("act_s017"), Quest("act_s013")});
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    InitTextTables();
    help_ = BuildTextTable({{"GET_SUPCHARA00", "bridge"},
                            {"GET_SUPCHARA01", "tower"},
                            {"GET_SUPCHARA02", "lighthouse"},
                            {"GET_SUPCHARA03", "cliff"}});
    ASSERT_TRUE(InstallTextTable(kTextHelp, help_.data(), static_cast<int>(help_.size())));
    NotifyWinResetForTest();
  }
  void TearDown() override {
    NotifyWinResetForTest();
    UnbindQuestTables();
    ClearTextTables();
    GameDataTest::TearDown();
  }
  std::vector<uint8_t> quests_;
  std::vector<uint8_t> help_;
};

TEST_F(SupportCharaTest, AvailabilityByType) {
  // Types 1 and 2 follow their defaults although both flags are now clear.
  const bool expected[] = {false, true, true, false, false, false, false, true};
  // Type 0 is no character. Type 7 counts as unlocked although its flag is off; whether it can be
  // chosen is a separate question, asked by IsSupportCharaAvailable.
  for (int type = 0; type <= 7; ++type) EXPECT_EQ(IsSupportCharaUnlocked(type), expected[type]) << type;
  for (int i = 2; i <= 5; ++i) SetSupportFlag(i);
  for (int type = 3; type <= 6; ++type) EXPECT_TRUE(IsSupportCharaUnlocked(type)) << type;
  EXPECT_FALSE(IsSupportCharaUnlocked(8));
}

TEST_F(SupportCharaTest, SlotsLiveInTheGameVariablesAndTakeOnlyAvailableTypes) {
  EXPECT_EQ(GetSupportCharaType(0), 0) << "nothing stored yet";
  ResetSupportCharas();
  EXPECT_EQ(GetSupportCharaType(0), 1);
  EXPECT_EQ(GetSupportCharaType(1), 2);
  // The two readers differ outside slots 0 and 1: one answers -1, the other 0.
  for (int slot : {-1, 2, 99}) {
    EXPECT_EQ(GetSupportCharaType(slot), -1) << slot;
    EXPECT_EQ(ReadSupportCharaType(slot), 0) << slot;
  }
  // Type 5 in slot 1: its bits, weights 1, 2 and 4.
  WriteSupportCharaType(1, 5);
  // 5 = 1 + 4, so the first and third bits are on. The direct write doesn't ask whether the type
  // is unlocked: 5 is still locked here.
  EXPECT_EQ(GetGameVar("bgm010"), 1);
  EXPECT_EQ(GetGameVar("bgm011"), 0);
  EXPECT_EQ(GetGameVar("bgm012"), 1);
  EXPECT_EQ(GetSupportCharaType(1), 5);
  ResetSupportCharas();

  // Locked types, types outside 1-7 and other slots are refused.
  struct Case {
    // 8 and 15 don't fit in three bits; cut down to them they would read as 0 and 7.
    int slot, type;
  } const before[] = {{0, 3}, {0, 6}, {0, 7}, {0, 0}, {0, 8}, {0, 15}, {2, 1}, {-1, 1}};
  for (const Case& c : before) {
    SetSupportCharaType(c.slot, c.type);
    // Both slots are checked each time, so a refused slot number can't have spilled into a
    // neighbour.
    EXPECT_EQ(GetSupportCharaType(0), 1) << c.slot << "/" << c.type;
    EXPECT_EQ(GetSupportCharaType(1), 2) << c.slot << "/" << c.type;
  }
  // Cleared "act_s003" brings type 3; the add-on's flag type 7.
  ASSERT_TRUE(UnlockQuestSupportChara(1));
  SetSupportCharaType(0, 3);
  EXPECT_EQ(GetSupportCharaType(0), 3);
  EXPECT_FALSE(IsSupportCharaAvailable(7));
  SetGameVar("supchr06", 1);
  EXPECT_TRUE(IsSupportCharaAvailable(7));
  SetSupportCharaType(1, 7);
  EXPECT_EQ(GetSupportCharaType(1), 7);
  // Without the add-on again the check takes the seventh back.
  SetGameVar("supchr06", 0);
  // Slot 0 keeps type 3, which is still available. Slot 1 falls back to type 1, not to the 2 that
  // a reset would give it.
  CheckSupportCharas();
  EXPECT_EQ(GetSupportCharaType(0), 3);
  EXPECT_EQ(GetSupportCharaType(1), 1);
}

TEST_F(SupportCharaTest, QuestsUnlockTheirTypeOnce) {
  // act_s001 grants nothing; each of the four others its own type.
  EXPECT_FALSE(UnlockQuestSupportChara(0));
  EXPECT_FALSE(UnlockQuestSupportChara(-1));
  EXPECT_FALSE(UnlockQuestSupportChara(99));
  const char* notices[] = {"bridge", "tower", "lighthouse", "cliff"};
  for (int q = 1; q <= 4; ++q) {
    // Quest 1 brings type 3 and quest 4 type 6.
    const int type = q + 2;
    EXPECT_FALSE(IsSupportCharaUnlocked(type));
    EXPECT_TRUE(UnlockQuestSupportChara(q)) << q;
    EXPECT_TRUE(IsSupportFlagSet(type - 1));
    EXPECT_TRUE(IsSupportCharaUnlocked(type));
    // The text is only handed in here; opening the window makes it the last text shown.
    ShowSupportCharaUnlockText(q);
    NotifyWinOpen(kNotifyMessage);
    EXPECT_STREQ(NotifyWinLastText(), notices[q - 1]);
    // Emptied so that the next quest's notice is not compared with this one.
    NotifyWinResetForTest();
    EXPECT_FALSE(UnlockQuestSupportChara(q)) << "a second clear grants nothing";
  }
  // An unlocked type is not enough for a call: no gauge has been charged here.
  EXPECT_FALSE(CallSupportChara(0));
}

}  // namespace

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

class SupportCharaTest : public GameDataTest {
 protected:
  // Types 1 and 2 start available by their defaults; the current values of
  // their flags start off, so a reading of the value would refuse them.
  static constexpr const char* kVars =
      "bit 1 supchr00 1\nbit 1 supchr01 1\nbit 1 supchr02 0\n"
      "bit 1 supchr03 0\nbit 1 supchr04 0\nbit 1 supchr05 0\n";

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
  for (int type = 0; type <= 7; ++type) EXPECT_EQ(IsSupportCharaUnlocked(type), expected[type]) << type;
  for (int i = 2; i <= 5; ++i) SetSupportFlag(i);
  for (int type = 3; type <= 6; ++type) EXPECT_TRUE(IsSupportCharaUnlocked(type)) << type;
  EXPECT_FALSE(IsSupportCharaUnlocked(8));
}

TEST_F(SupportCharaTest, QuestsUnlockTheirTypeOnce) {
  // act_s001 grants nothing; each of the four others its own type.
  EXPECT_FALSE(UnlockQuestSupportChara(0));
  EXPECT_FALSE(UnlockQuestSupportChara(-1));
  EXPECT_FALSE(UnlockQuestSupportChara(99));
  const char* notices[] = {"bridge", "tower", "lighthouse", "cliff"};
  for (int q = 1; q <= 4; ++q) {
    const int type = q + 2;
    EXPECT_FALSE(IsSupportCharaUnlocked(type));
    EXPECT_TRUE(UnlockQuestSupportChara(q)) << q;
    EXPECT_TRUE(IsSupportFlagSet(type - 1));
    EXPECT_TRUE(IsSupportCharaUnlocked(type));
    ShowSupportCharaUnlockText(q);
    NotifyWinOpen(kNotifyMessage);
    EXPECT_STREQ(NotifyWinLastText(), notices[q - 1]);
    NotifyWinResetForTest();
    EXPECT_FALSE(UnlockQuestSupportChara(q)) << "a second clear grants nothing";
  }
  EXPECT_FALSE(CallSupportChara(0));
}

}  // namespace

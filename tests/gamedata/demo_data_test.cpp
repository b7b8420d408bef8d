// The readable game-data sources of the repository build into tables that the
// game installs without complaint and that hold what the game looks up.
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "flow/save_files.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "gamedata_fixture.h"

class DemoDataTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::string error;
    ASSERT_TRUE(BuildGameDataBlocks(std::string(root) + "/data_src/game", &tables_, &texts_, &error)) << error;
    InitTextTables();
  }
  void TearDown() override {
    ClearTextTables();
    GameDataTest::TearDown();
  }
  std::vector<uint8_t>& Block(std::vector<GameDataBlock>& list, const char* name) {
    for (auto& b : list)
      if (b.name == name) return b.data;
    ADD_FAILURE() << name;
    static std::vector<uint8_t> none;
    return none;
  }
  std::vector<GameDataBlock> tables_, texts_;
};

TEST_F(DemoDataTest, TablesInstallCompletely) {
  LogResetErrorCount();
  auto& flag = Block(tables_, "FLAG");
  auto& event = Block(tables_, "EVENT");
  InstallGameVarTable(flag.data(), static_cast<int>(flag.size()));
  InstallEventTable(event.data(), static_cast<int>(event.size()));
  int32_t count;
  std::memcpy(&count, flag.data(), 4);
  EXPECT_EQ(CountGameVarDefs(-1), count);
  ASSERT_EQ(texts_.size(), static_cast<size_t>(kTextTableCount));
  for (int id = 0; id < kTextTableCount; ++id) {
    ASSERT_EQ(texts_[id].name, GetTextTableName(id));
    EXPECT_TRUE(InstallTextTable(id, texts_[id].data.data(), static_cast<int>(texts_[id].data.size())));
    EXPECT_GT(GetTextCount(id), 0) << texts_[id].name;
  }
  EXPECT_EQ(LogErrorCount(), 0u);
  // Every cheat has its system variable, and the texts the save needs exist.
  for (int n = 0; n < kCheatCount; ++n) EXPECT_GE(GetCheatBit(n), 0) << n;
  for (const char* key : {"SAVE_PLAYTIME", "SAVE_LEVEL", "SAVE_NAME_ST", "SAVE_NAME_ED", "SAVE_FAILED"})
    EXPECT_NE(SystemMessageByKey(key, 0), nullptr) << key;
  for (int id = 0; id < 28; ++id) EXPECT_NE(GetCharaNameText(id), nullptr) << id;
  EXPECT_STREQ(GetItemNameText(0), "\x82\xC8\x82\xB5");  // "nashi" in code page 932
}

TEST_F(DemoDataTest, PrologueComesFirstThenTheHarbour) {
  auto& flag = Block(tables_, "FLAG");
  auto& event = Block(tables_, "EVENT");
  InstallGameVarTable(flag.data(), static_cast<int>(flag.size()));
  InstallEventTable(event.data(), static_cast<int>(event.size()));
  InitGameRecord(false);
  ASSERT_NE(SelectEvent(1, -1), nullptr);
  EXPECT_STREQ(SelectEvent(1, -1)->name, "ev_prologue");
  EXPECT_EQ(SelectEvent(2, -1), nullptr);  // the harbour needs the prologue and chapter 1
  SetGameVar("ev_prologue", 1);
  SetGameVar("StoryChapter", 1);
  EXPECT_STREQ(SelectEvent(2, -1)->name, "ev_harbour");
  EXPECT_TRUE(GetGameVarBool("n00Wep00_00"));
  EXPECT_TRUE(GetGameVarBool("Op_act_s001"));
  EXPECT_TRUE(IsGameVarUnlocked("Op_act_s002"));
  EXPECT_FALSE(GetGameVarBool("Op_act_s002"));
}

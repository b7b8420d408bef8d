// The readable game-data sources of the repository build into tables that the
// game installs without complaint and that hold what the game looks up.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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
  // The second quest opens with the first so that a new game lists both.
  EXPECT_TRUE(IsGameVarUnlocked("Op_act_s002"));
  EXPECT_TRUE(GetGameVarBool("Op_act_s002"));
}

// Every screen confirms with cross (K, Enter) and goes back with circle (L,
// Escape): a help text that names a button for either says so.
TEST_F(DemoDataTest, HelpTextsNameCrossToConfirmAndCircleToGoBack) {
  const std::string circle = "\u25cb", cross = "\u00d7";
  const std::string confirm = "\u6c7a\u5b9a", back = "\u623b\u308b";
  int checked = 0;
  const std::filesystem::path folder = std::filesystem::path(std::getenv("GAME_TEST_SOURCE_DIR")) /
                                       "data_src/game/text";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      for (const auto& [word, button] : {std::pair{confirm, cross}, std::pair{back, circle}}) {
        for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
          // The button named last before the word.
          const size_t o = line.rfind(circle, at), x = line.rfind(cross, at);
          if (o == std::string::npos && x == std::string::npos) continue;
          const bool names_cross = o == std::string::npos || (x != std::string::npos && x > o);
          EXPECT_EQ(names_cross, button == cross) << entry.path().filename() << ": " << line;
          ++checked;
        }
      }
    }
  }
  EXPECT_GE(checked, 6) << "the help texts of the title, the options and the slot screen";
}

// A save refused for want of space and one refused by the folder's
// permissions end in the same message: it names both causes.
TEST_F(DemoDataTest, TheSaveFailedMessageNamesFreeSpaceAndPermissions) {
  std::ifstream in(std::filesystem::path(std::getenv("GAME_TEST_SOURCE_DIR")) / "data_src/game/text/SYSTEM.txt");
  std::string line, text;
  while (std::getline(in, line))
    if (line.rfind("SAVE_FAILED\t", 0) == 0) text = line;
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("\u7a7a\u304d\u5bb9\u91cf"), std::string::npos) << text;  // free space
  EXPECT_NE(text.find("\u6a29\u9650"), std::string::npos) << text;              // permission
}

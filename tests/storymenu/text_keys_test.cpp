// Every text the code asks the text tables for by a fixed key is in the demo
// data: a key missing there shows the player an empty question (the room's
// leave question), a built-in English text (the game-end question) or a help
// line without its words. The keys are taken from the sources, with the table
// each lookup reads. The tables come from the shared demo data the way the
// boot reads them (the name tables find the text archive, the archive's
// sections install through the boot's own registration), without starting
// the rest of the game.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "core/config.h"
#include "core/memory_area.h"
#include "gamedata/boot_tables.h"
#include "gamedata/text_tables.h"
#include "lib/cat_memory_load.h"
#include "support/demo_data.h"

namespace {

namespace fs = std::filesystem;

// The lookups by key and the table each reads.
const std::pair<const char*, int> kLookups[] = {
    {"TextByKey", kTextHelp},
    {"GetMenuText", kTextHelp},
    {"HelpTextByName", kTextHelp},
    {"SystemTextByKey", kTextName},
    {"SystemMessageByKey", kTextSystem},
    {"GameTextTable5ByKey", kTextVoice},
    {"TutorialTextByName", kTextTutorial},
};

std::set<std::pair<std::string, int>> KeysInSources() {
  std::set<std::pair<std::string, int>> keys;
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  if (!root) return keys;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(root) / "src")) {
    if (e.path().extension() != ".cpp") continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // A plain scan: a regular expression over every source takes minutes
    // under the sanitizers.
    for (const auto& [name, table] : kLookups) {
      const std::string call = std::string(name) + "(\"";
      for (std::size_t at = s.find(call); at != std::string::npos; at = s.find(call, at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(s[at - 1])) || s[at - 1] == '_')) continue;
        const std::size_t begin = at + call.size();
        std::size_t end = begin;
        while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) ++end;
        if (end > begin && end < s.size() && s[end] == '"') keys.insert({s.substr(begin, end - begin), table});
      }
    }
  }
  return keys;
}

std::vector<char> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TextKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    root_ = DemoDataRoot(&error);
    ASSERT_FALSE(root_.empty()) << error;
    AssetDirectoryInit();
    InitTextTables();
  }
  void TearDown() override {
    ClearTextTables();
    pool_.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("TEXT_KEYS");
    AssetDirectoryRelease();
  }
  // Installs the text tables as the boot does: the data's name tables say
  // which archive holds the game texts, and the boot's registration reads it.
  void LoadGameTexts() {
    for (const auto& e : fs::directory_iterator(fs::path(root_) / "data/Fnames")) {
      const auto table = ReadFile(e.path());
      ASSERT_TRUE(MergeFnmTable(table.data(), table.size(), nullptr, e.path().c_str())) << e.path();
    }
    const AssetDirEntry* entry = FindAssetEntryStr("TEXT", "GAME", nullptr, nullptr, 0);
    ASSERT_NE(entry, nullptr) << "no game text archive in the name tables";
    image_ = ReadFile(fs::path(root_) / entry->fullPath);
    ASSERT_FALSE(image_.empty()) << entry->fullPath;
    ASSERT_TRUE(pool_.MakeBuffDefault(1));
    CatSlot* slot = pool_.GetCat("TEXT");
    ASSERT_TRUE(CatLoadFromMemory(entry->fullPath, slot, GetMemoryAreaManager().GetArea("TEXT_KEYS"), image_.data(),
                                  image_.size()));
    RegisterGameTextCat(slot);
  }
  std::string root_;
  std::vector<char> image_;
  CCatAsset pool_;
};

TEST_F(TextKeysTest, EveryKeyTheCodeNamesIsInTheDemoData) {
  ASSERT_NO_FATAL_FAILURE(LoadGameTexts());
  for (int table : {kTextHelp, kTextName, kTextSystem, kTextVoice, kTextTutorial})
    ASSERT_GT(GetTextCount(table), 0) << GetTextTableName(table);
  const auto keys = KeysInSources();
  ASSERT_GT(keys.size(), 40u) << "GAME_TEST_SOURCE_DIR names the checkout";
  for (const auto& [key, table] : keys)
    EXPECT_NE(GameTextFind(table, key.c_str(), 0), nullptr) << key << " in table " << GetTextTableName(table);
  // The game-end question is the data's, not the built-in English one: the
  // lookup the game registers at start-up reads the installed tables.
  ASSERT_NE(GameTextFind(kTextHelp, "CLOSE_TEXT", 0), nullptr);
  EXPECT_EQ(GetCloseText(), std::string(GameTextFind(kTextHelp, "CLOSE_TEXT", 0)));
}

}  // namespace

// Every text the code asks the text tables for by a fixed key is in the demo
// data, read through the game's own boot on the built data: a key missing
// there shows the player an empty question (the room's leave question), a
// built-in English text (the game-end question) or a help line without its
// words. The keys are taken from the sources, with the table each lookup
// reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "core/config.h"
#include "gamedata/text_tables.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"

namespace {

namespace fs = std::filesystem;

// Keys the code names that another change brings into the data.
const std::set<std::string> kElsewhere = {"ADV_MODE"};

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
    for (const auto& [name, table] : kLookups) {
      const std::regex call(std::string("\\b") + name + "\\(\"([A-Za-z0-9_]+)\"");
      for (std::sregex_iterator m(s.begin(), s.end(), call), end; m != end; ++m) keys.insert({(*m)[1], table});
    }
  }
  return keys;
}

class TextKeysGame : public ::testing::Test {
 protected:
  void TearDown() override { game_.Finish(); }
  GameHarness game_;
};

TEST_F(TextKeysGame, EveryKeyTheCodeNamesIsInTheDemoData) {
  // The boot loads the text tables before the title.
  ASSERT_TRUE(StartDemoGameAtTitle(game_));
  ASSERT_TRUE(game_.RunUntil("the text tables loaded", [] {
    return GetTextCount(kTextHelp) > 0 && GetTextCount(kTextName) > 0 && GetTextCount(kTextSystem) > 0;
  }));
  const auto keys = KeysInSources();
  ASSERT_GT(keys.size(), 40u) << "GAME_TEST_SOURCE_DIR names the checkout";
  for (const auto& [key, table] : keys) {
    if (kElsewhere.count(key)) continue;
    EXPECT_NE(GameTextFind(table, key.c_str(), 0), nullptr) << key << " in table " << GetTextTableName(table);
  }
  // The game-end question is the data's, not the built-in English one.
  EXPECT_STRNE(GetCloseText(), "End the game? If you did not save\nyour game progress will be lost.");
  EXPECT_EQ(GetCloseText(), std::string(GameTextFind(kTextHelp, "CLOSE_TEXT", 0)));
}

}  // namespace

/*
 * Builds text tables in memory, installs them under a table id and reads them back by key and
 * occurrence, by position or through the game's own text getters. The tables are shared state, so
 * the fixture initialises them before each test and clears them afterwards. Each installed block
 * stays in a local variable for as long as the test reads its texts.
 */
#include <cstring>

#include "base/log.h"
#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"
#include <gtest/gtest.h>

namespace {
std::vector<uint8_t> Table(std::initializer_list<TextSource> texts) { return BuildTextTable(texts); }

// A failed ASSERT here leaves only this helper: the test is marked as failed, but its remaining
// lines still run against whatever table was there before.
void Install(int id, const std::vector<uint8_t>& block) {
  ASSERT_TRUE(InstallTextTable(id, block.data(), static_cast<int>(block.size())));
}
}  // namespace

class TextTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { InitTextTables(); }
  void TearDown() override { ClearTextTables(); }
};

TEST_F(TextTablesTest, KeyAndOccurrenceLookup) {
  const auto block = Table({{"A", "first A"}, {"B", "only B"}, {"A", "second A"}});
  Install(kTextHelp, block);
  const NameKey a = NameHash("A");
  EXPECT_EQ(FindTableTextIndex(kTextHelp, a, 0), 0);
  // The result is a position in the whole table, not among the matches: the second "A" is entry 2
  // because "B" sits between them.
  EXPECT_EQ(FindTableTextIndex(kTextHelp, a, 1), 2);
  EXPECT_EQ(FindTableTextIndex(kTextHelp, a, 2), -1);
  EXPECT_EQ(FindTableTextIndex(kTextHelp, a, -1), -1);
  EXPECT_EQ(CountTextKey(kTextHelp, a), 2);
  EXPECT_STREQ(GetMenuText("A", 1), "second A");
  EXPECT_STREQ(GameTextFind(kTextHelp, "B", 0), "only B");
  EXPECT_EQ(GetMenuText("C", 0), nullptr);
  // A table whose section is missing answers nothing.
  EXPECT_EQ(GetTextCount(kTextChat), 0);
  EXPECT_EQ(GameTextFind(kTextChat, "A", 0), nullptr);
  EXPECT_EQ(GetTextTableCell(kTextChat, 0), nullptr);
  // Table 1 first, then table 2.
  EXPECT_STREQ(GetSystemOrHelpText("B", 0), "only B");
}

TEST_F(TextTablesTest, AddOnTextsFollowTheSectionEntries) {
  std::vector<TextSource> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({"K" + std::to_string(i), "t" + std::to_string(i)});
  const auto block = BuildTextTable(ten);
  Install(kTextSystem, block);
  const auto extra1 = Table({{"DLC1", "add-on one"}});
  // The key repeats one from the section on purpose. Add-ons come after the ten entries, at
  // positions 10 and 11, so this text becomes occurrence 1 of K3 and the section's own stays
  // occurrence 0.
  const auto extra2 = Table({{"K3", "add-on two"}});
  AddTextEntry(kTextSystem, extra1.data(), static_cast<int>(extra1.size()));
  AddTextEntry(kTextSystem, extra2.data(), static_cast<int>(extra2.size()));
  EXPECT_EQ(GetTextCount(kTextSystem), 12);
  EXPECT_STREQ(GetTextTableCell(kTextSystem, 11), "add-on two");
  EXPECT_EQ(GetTextTableCell(kTextSystem, 12), nullptr);
  EXPECT_STREQ(SystemMessageByKey("DLC1", 0), "add-on one");
  EXPECT_STREQ(SystemMessageByKey("K3", 1), "add-on two");
}

TEST_F(TextTablesTest, OffsetsOutsideTheTableAreRefused) {
  const auto good = Table({{"A", "alpha"}, {"B", "beta"}});
  Install(kTextName, good);
  auto corrupt = [&good](size_t at, int32_t value) {
    auto b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  ASSERT_FALSE(good.empty());
  std::vector<uint8_t> unterminated = good;
  // The last byte is the final text's terminator; without it, reading that text would run past the
  // block.
  unterminated[good.size() - 1] = 'x';
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  };
  // The count is at byte 0 and the two offsets are at bytes 4 and 12, so entries are 8 bytes apart
  // and end at byte 20. An offset of 6 therefore points back into the entries.
  const Case cases[] = {
      {"offset past the end", corrupt(4, 5000)}, {"offset into the entries", corrupt(12, 6)},
      {"negative offset", corrupt(4, -4)},       {"count past the end", corrupt(0, 100000)},
      {"negative count", corrupt(0, -1)},        {"last text unterminated", unterminated},
  };
  for (const Case& c : cases) {
    // The count is cleared for each case, so an error logged by an earlier one cannot satisfy the
    // check below.
    LogResetErrorCount();
    EXPECT_FALSE(InstallTextTable(kTextName, c.block.data(), static_cast<int>(c.block.size()))) << c.what;
    EXPECT_GE(LogErrorCount(), 1u) << c.what;
    AddTextEntry(kTextName, c.block.data(), static_cast<int>(c.block.size()));
  }
  // The earlier table stays, and no bad add-on was taken.
  EXPECT_EQ(GetTextCount(kTextName), 2);
  EXPECT_STREQ(SystemTextByKey("B", 0), "beta");
  EXPECT_FALSE(InstallTextTable(kTextName, good.data(), 3));
}

TEST_F(TextTablesTest, PooledTablesTakeAtMost512AddOns) {
  const auto base = Table({{"NOITEM", "none"}});
  Install(kTextBuki, base);
  const auto extra = Table({{"X", "x"}});
  for (int i = 0; i < 600; ++i) AddTextEntry(kTextBuki, extra.data(), static_cast<int>(extra.size()));
  EXPECT_EQ(GetTextCount(kTextBuki), 1 + 512);
  EXPECT_STREQ(GetItemNameText(0), "none");
  EXPECT_STREQ(GetItemNameText(NameHash("X")), "x");
}

TEST_F(TextTablesTest, RoomAndRankTextsCopyAtMost63Characters) {
  const std::string longText(100, 'L');
  const auto names = Table({{"RANK", "C"},
                            {"RANK", "B"},
                            {"RANKMIN", "min "},
                            {"RANKMAX", "max "},
                            {"NOTSEARCH", "any"},
                            {"ROOMTARGET", "t0"},
                            {"ROOMTARGET", "t1"},
                            {"ROOMNAME", longText},
                            {"STAGE07", "Harbour"}});
  Install(kTextName, names);
  char dest[64];
  GetRoomTargetText(dest, 0, false);
  EXPECT_STREQ(dest, "any");
  // The flag matters only for target 0, which reads "any" without it and "t0" with it; target 1
  // gives its own text even when it is false.
  GetRoomTargetText(dest, 0, true);
  EXPECT_STREQ(dest, "t0");
  GetRoomTargetText(dest, 1, false);
  EXPECT_STREQ(dest, "t1");
  // The text is the prefix followed by the rank's occurrence of RANK, so rank 1 gives "min " and
  // "B".
  GetRankMinText(dest, 1);
  EXPECT_STREQ(dest, "min B");
  GetRankMaxText(dest, 0);
  EXPECT_STREQ(dest, "max C");
  GetRoomNameText(dest, 0);
  EXPECT_EQ(std::strlen(dest), 63u);
  GetStageNameText(dest, 7);
  EXPECT_STREQ(dest, "Harbour");
  std::strcpy(dest, "unchanged");
  // Only two RANK texts exist, so rank 5 finds none. Both calls must leave the buffer as it was,
  // which the single check after them covers.
  GetRankText(dest, 5);
  GetRankMinText(dest, 5);
  EXPECT_STREQ(dest, "unchanged");
}

TEST_F(TextTablesTest, SourcesAreConvertedToShiftJis) {
  std::vector<TextSource> texts;
  std::string error;
  // The comment line yields no entry, the tab splits key from text, and the two characters
  // backslash and n become one line feed. The three UTF-8 bytes shrink to two in code page 932.
  ASSERT_TRUE(ParseTextSource("# comment\nGREET\t\xE3\x81\x82\\nB\n", &texts, &error)) << error;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, std::string("\x82\xA0\nB"));  // hiragana a in code page 932
  EXPECT_FALSE(ParseTextSource("NO_TAB_HERE\n", &texts, &error));
  EXPECT_FALSE(ParseTextSource("K\t\xF0\x9F\x98\x80\n", &texts, &error));  // not in code page 932
}

/*
 * Checks the text helpers: fitting and measuring text, formatting into small buffers, the text
 * input request and the lookups in the text tables. The measuring tests build the test font first,
 * because their widths and heights come from it. The input requester and the text tables are
 * shared by the whole program, so the tests that set them reset them at their end.
 */
#include "ui/ui_text_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/name_hash.h"
#include "gamedata/text_tables.h"
#include "graphics/font_fixture.h"
#include "lib/gamedata_tables.h"

namespace {

TEST(TextUtilsTest, FitTextScaleShrinksOnlyWhatIsTooWide) {
  BuildTestFont(ProportionalFont());
  float widths[4] = {};
  float height = 0;
  // The scale at which forty "A" measure 800 units; thirty then measure 600.
  const std::string wide(40, 'A'), narrow(30, 'A');
  ASSERT_EQ(MeasureText(wide.c_str(), widths, 4, 1.0f, &height, 1.0f), 1);
  // Width grows in step with the scale, so the target divided by the width at scale 1 gives the
  // scale; the second measure confirms it before the fit is tested.
  const float scale = 800.0f / widths[0];
  ASSERT_EQ(MeasureText(wide.c_str(), widths, 4, scale, &height, 1.0f), 1);
  ASSERT_NEAR(widths[0], 800.0f, 0.01f);
  // The result is a factor on top of the given scale, not a final scale: 650 / 800 = 0.8125. The
  // narrow text measures 600, already fits in 650, and is not enlarged.
  EXPECT_NEAR(FitTextScale(wide.c_str(), scale, 650.0f), 0.8125f, 1e-5f);
  EXPECT_FLOAT_EQ(FitTextScale(narrow.c_str(), scale, 650.0f), 1.0f);
  EXPECT_FLOAT_EQ(FitTextScale(nullptr, 1.0f, 650.0f), 1.0f);
  EXPECT_FLOAT_EQ(FitTextScale("", 1.0f, 650.0f), 1.0f);
  // The first line decides, however many lines follow (more than the ten
  // widths the fit measures into are cut, not written past).
  std::string lines = wide;
  for (int i = 0; i < 30; ++i) lines += "\nA";
  EXPECT_NEAR(FitTextScale(lines.c_str(), scale, 650.0f), 0.8125f, 1e-5f);
}

TEST(TextUtilsTest, TextHeightCountsEveryLineOfAChatLine) {
  BuildTestFont(ProportionalFont());
  const float one = TextHeight("AB", 1.0f);
  EXPECT_GT(one, 0.0f);
  // A line from another player may break: every line is measured, and no
  // width is written past the measure's room.
  std::string many = "A";
  for (int i = 0; i < 100; ++i) many += "\nA";
  float widths[kMaxTextLines] = {};
  float expected = 0;
  // The last argument is the height scale and matches the one given to TextHeight; the width scale
  // stays 1, so a mix-up of the two would show.
  MeasureText(many.c_str(), widths, kMaxTextLines, 1.0f, &expected, 2.0f);
  EXPECT_FLOAT_EQ(TextHeight(many.c_str(), 2.0f), expected);
  // Compared with a bound below three, so the line spacing need not equal the height of a single
  // line exactly.
  EXPECT_GT(TextHeight("A\nB\nA", 1.0f), 2.5f * one);
  EXPECT_EQ(TextHeight(nullptr, 1.0f), 0.0f);
  EXPECT_EQ(GetFontLineHeight(), 36);
}

TEST(TextUtilsTest, SmallBuffersAreCutAtTheirSize) {
  // The full text would be 22 characters, twenty letters and "12". The count includes the
  // terminator and is capped at the function's own size: 5 leaves "ABCD", 40 is treated as 16, 99
  // as 20.
  const struct {
    int count;
    bool twenty;
    const char* expected;
  } cases[] = {{16, false, "ABCDEFGHIJKLMNO"},    {40, false, "ABCDEFGHIJKLMNO"},    {5, false, "ABCD"},
               {20, true, "ABCDEFGHIJKLMNOPQRS"}, {99, true, "ABCDEFGHIJKLMNOPQRS"}, {1, true, ""}};
  for (const auto& c : cases) {
    char buffer[24];
    // The fill makes a write past the limit visible; 24 bytes leave room to check beyond both
    // sizes.
    std::memset(buffer, '#', sizeof buffer);
    if (c.twenty)
      SprintfBuf20(buffer, c.count, "%s%d", "ABCDEFGHIJKLMNOPQRST", 12);
    else
      SprintfBuf16(buffer, c.count, "%s%d", "ABCDEFGHIJKLMNOPQRST", 12);
    EXPECT_STREQ(buffer, c.expected) << c.count;
    const std::size_t limit = c.twenty ? 20 : 16;
    for (std::size_t i = limit; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
  }
  char untouched[4] = {'x', 'x', 'x', 0};
  // A count of zero writes nothing, not even a terminator.
  SprintfBuf16(untouched, 0, "%d", 1);
  EXPECT_STREQ(untouched, "xxx");
}

char* g_destination = nullptr;
bool g_pending = false;
// Accepts one request at a time and remembers where the text is to go. The test plays the dialog:
// it writes to g_destination and clears g_pending to let the next request in.
bool FakeRequest(char* destination) {
  if (g_pending) return false;
  g_pending = true;
  g_destination = destination;
  return true;
}

TEST(TextUtilsTest, TextInputReportsEmptyAndDone) {
  SetTextInputRequester(nullptr);
  // Without a requester the start fails, yet the status still reads requested, so callers need the
  // return value to tell the two apart.
  EXPECT_FALSE(StartTextInput());
  EXPECT_EQ(GetTextInputStatus(), kTextInputRequested);
  SetTextInputRequester(FakeRequest);
  g_pending = false;
  ASSERT_TRUE(StartTextInput());
  // The requester gets the result buffer itself, so what the test writes there is what
  // GetTextInputResult returns.
  EXPECT_EQ(g_destination, GetTextInputResult());
  // The dialog was closed without a text: nine zero bytes.
  std::memset(g_destination, 0, 9);
  UpdateTextInputStatus();
  EXPECT_EQ(GetTextInputStatus(), kTextInputEmpty);
  g_pending = false;
  ASSERT_TRUE(StartTextInput());
  // Five bytes: the four digits and the terminator.
  std::memcpy(g_destination, "1234", 5);
  UpdateTextInputStatus();
  EXPECT_EQ(GetTextInputStatus(), kTextInputDone);
  EXPECT_STREQ(GetTextInputResult(), "1234");
  EXPECT_FALSE(StartTextInput());  // an earlier request is pending
  // Even a refused start empties the result, so the earlier "1234" is gone.
  EXPECT_STREQ(GetTextInputResult(), "");
  SetTextInputRequester(nullptr);
}

TEST(TextUtilsTest, NameItemHelpAndTutorialTextsComeFromTheirTables) {
  InitTextTables();
  EXPECT_EQ(ItemTextByKey(NameHash("KEY"), 0), nullptr);  // nothing installed
  // Every table has the same key, so a lookup in the wrong table shows.
  const std::vector<uint8_t> names = BuildTextTable({{"KEY", "name"}});
  const std::vector<uint8_t> help = BuildTextTable({{"KEY", "help"}});
  // A repeated key is told apart by its occurrence, counted from 0; asking for a third one gives
  // null.
  const std::vector<uint8_t> items = BuildTextTable({{"KEY", "item"}, {"KEY", "second item"}});
  const std::vector<uint8_t> tutorial = BuildTextTable({{"KEY", "tutorial"}});
  ASSERT_TRUE(InstallTextTable(kTextName, names.data(), static_cast<int>(names.size())));
  ASSERT_TRUE(InstallTextTable(kTextHelp, help.data(), static_cast<int>(help.size())));
  ASSERT_TRUE(InstallTextTable(kTextBuki, items.data(), static_cast<int>(items.size())));
  ASSERT_TRUE(InstallTextTable(kTextTutorial, tutorial.data(), static_cast<int>(tutorial.size())));
  EXPECT_STREQ(NameTextByKey(NameHash("KEY"), 0), "name");
  EXPECT_STREQ(ItemTextByKey(NameHash("KEY"), 0), "item");
  EXPECT_STREQ(ItemTextByKey(NameHash("KEY"), 1), "second item");
  EXPECT_EQ(ItemTextByKey(NameHash("KEY"), 2), nullptr);
  EXPECT_STREQ(TutorialTextByKey(NameHash("KEY"), 0), "tutorial");
  EXPECT_STREQ(TutorialTextByName("KEY", 0), "tutorial");
  EXPECT_STREQ(HelpTextByName("KEY", 0), "help");
  EXPECT_EQ(TutorialTextByName(nullptr, 0), nullptr);
  EXPECT_EQ(HelpTextByName("MISSING", 0), nullptr);
  ClearTextTables();
}

// Table 2 by key hash and occurrence; nothing before the tables load.
TEST(TextUtilsTest, TextByKeyReadsTextTableTwo) {
  InitTextTables();
  EXPECT_EQ(TextByKey("SAVE_CONFIRM", 0), nullptr);
  // This key is only in the name table, so finding it through TextByKey would mean the wrong table
  // was read.
  const std::vector<uint8_t> names = BuildTextTable({{"NAME_ONLY", "name"}});
  // The entry between the two equal keys shows that an occurrence counts matches, not positions:
  // occurrence 1 is the third entry.
  const std::vector<uint8_t> help = BuildTextTable(
      {{"SAVE_CONFIRM", "save?"}, {"OTHER", "other"}, {"SAVE_CONFIRM", "save again?"}});
  ASSERT_TRUE(InstallTextTable(kTextName, names.data(), static_cast<int>(names.size())));
  ASSERT_TRUE(InstallTextTable(kTextHelp, help.data(), static_cast<int>(help.size())));
  struct Case {
    const char* key;
    int occurrence;
    const char* text;
  } const cases[] = {
      {"SAVE_CONFIRM", 0, "save?"}, {"SAVE_CONFIRM", 1, "save again?"},
      {"SAVE_CONFIRM", 2, nullptr}, {"SAVE_CONFIRM", -1, nullptr},
      {"OTHER", 0, "other"},        {"NAME_ONLY", 0, nullptr},
      {"MISSING", 0, nullptr},      {nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    const char* text = TextByKey(c.key, c.occurrence);
    // A null text in a case means the lookup must find nothing, as for a negative occurrence or a
    // null key.
    if (c.text)
      EXPECT_STREQ(text, c.text) << (c.key ? c.key : "null") << " " << c.occurrence;
    else
      EXPECT_EQ(text, nullptr) << (c.key ? c.key : "null") << " " << c.occurrence;
  }
  ClearTextTables();
  // Clearing takes the lookup back to its answer from before the install.
  EXPECT_EQ(TextByKey("SAVE_CONFIRM", 0), nullptr);
}

}  // namespace

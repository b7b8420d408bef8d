#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "base/log_text.h"
#include "platform/font/cp932.h"

namespace {

TEST(Cp932Test, ConvertsVendorExtensionsAndReplacesBrokenSequences) {
  const struct {
    const char* text;
    std::u32string expected;
  } cases[] = {
      {"AZ", U"AZ"},
      {"\x82\xA0\x8A\xBF", U"\u3042\u6F22"},  // hiragana, kanji
      {"\xB1\xDF", U"\uFF71\uFF9F"},          // half-width katakana
      {"\x87\x40\xED\x40", U"\u2460\u7E8A"},  // vendor rows the plain table lacks
      {"\x81\x60", U"\uFF5E"},                // the wave dash as the system draws it
      {"A\x82", U"A\uFFFD"},                  // cut short
      {"\x82\x20"
       "B",
       U"\uFFFD B"},  // trail byte out of range
      {"\xFD"
       "C",
       U"\uFFFD"
       "C"},
      {"", U""},
  };
  for (const auto& c : cases) EXPECT_EQ(font::Cp932ToUtf32(c.text), c.expected) << c.text;
  EXPECT_TRUE(font::Cp932ToUtf32(nullptr).empty());
}

// The log is UTF-8 whatever the game's texts are: a Shift-JIS name in a
// message is converted, a message already in UTF-8 (a persona name, a path the
// system gave) is written as it is, and a conversion cut short by the buffer
// ends on a whole character.
TEST(Cp932Test, TheLogWritesShiftJisMessagesAsUtf8) {
  const LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Info);
  LogSetTextFilter(font::Cp932ToUtf8Into);
  testing::internal::CaptureStderr();
  LOG_INFO("test", "text %s", "\x83\x8B\x81\x5B\x83\x80");  // ルーム
  LOG_INFO("test", "name %s", "\xE3\x83\xAB\xE3\x83\xBC\xE3\x83\xA0");
  const std::string written = testing::internal::GetCapturedStderr();
  LogSetTextFilter(nullptr);
  LogSetLevel(level);
  EXPECT_EQ(written, "[info] test: text \u30EB\u30FC\u30E0\n[info] test: name \u30EB\u30FC\u30E0\n");

  EXPECT_TRUE(LogIsValidUtf8("plain \xE3\x83\xAB"));
  EXPECT_FALSE(LogIsValidUtf8("\x83\x8B"));
  EXPECT_FALSE(LogIsValidUtf8("\xC0\xAF"));  // an overlong slash
  char out[5];
  ASSERT_TRUE(font::Cp932ToUtf8Into("A\x83\x8B\x83\x8B", out, sizeof out));
  EXPECT_STREQ(out, "A\u30EB") << "three bytes of the second character do not fit";
}

}  // namespace

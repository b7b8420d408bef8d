#include <gtest/gtest.h>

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

}  // namespace

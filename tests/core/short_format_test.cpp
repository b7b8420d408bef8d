/*
 * Checks that the fixed-size formatters return the length written, or -1 and an empty buffer when
 * text and NUL do not fit: eight bytes take 7 characters, not 8.
 */
#include "core/short_format.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortFormat, TextsThatFitAreWrittenAndLongerOnesLeaveTheBufferEmpty) {
  char eight[8] = "xxxxxxx";
  EXPECT_EQ(FormatString8(eight, "%s", ".env"), 4);
  EXPECT_STREQ(eight, ".env");
  EXPECT_EQ(FormatString8(eight, "%s%d", ".lsd", 123), 7);
  EXPECT_STREQ(eight, ".lsd123");
  EXPECT_EQ(FormatString8(eight, "%s", "12345678"), -1);
  EXPECT_STREQ(eight, "");
  char four[4] = "xxx";
  EXPECT_EQ(FormatString4(four, "%02d", 7), 2);
  EXPECT_STREQ(four, "07");
  EXPECT_EQ(FormatString4(four, "%d", 1234), -1);
  EXPECT_STREQ(four, "");
}

}  // namespace

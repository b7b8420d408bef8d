/*
 * Checks small shell helpers against exact results: formatting into fixed buffers of 256 and 64
 * bytes, substring search, and running a table of steps forward at start-up and backward at
 * shutdown. The step functions append marks to one shared string, so the order of the calls can be
 * compared as text. That string and the failure switch are globals, and a test must set both
 * before it runs the table.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cmain.h"

TEST(ShellUtil, BoundedFormattingNeverPassesItsBuffer) {
  struct Case {
    std::size_t max_count;
    std::size_t expected_len;
  };
  std::string long_text(300, 'q');
  for (const Case& c : {Case{5, 5}, Case{0, 0}, Case{255, 255}, Case{1000, 255}}) {
    char buffer[257];
    // The 257th byte keeps its '#' only if the call stays within 256 bytes; a count of 1000 is cut
    // to 255 characters plus the terminator.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(SnprintfBuf256(buffer, c.max_count, "%s", long_text.c_str()), static_cast<int>(c.expected_len));
    EXPECT_EQ(std::strlen(buffer), c.expected_len);
    EXPECT_EQ(buffer[256], '#') << "wrote past 256 bytes";
  }
  char small[65];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(SnprintfBuf64(small, 1000, "%d-%s", 42, long_text.c_str()), 63);
  EXPECT_EQ(std::strncmp(small, "42-qqq", 6), 0);
  EXPECT_EQ(small[64], '#');
}

TEST(ShellUtil, StrFindFindsTheFirstOccurrence) {
  const char* text = "SAVE_CONFIRM_SAVE";
  EXPECT_EQ(StrFind(text, "SAVE"), text);
  // Starting one character in skips the match at 0, so the answer is the second SAVE, at index 13
  // of the full string.
  EXPECT_EQ(StrFind(text + 1, "SAVE"), text + 13);
  EXPECT_EQ(StrFind(text, "LOAD"), nullptr);
  EXPECT_EQ(StrFind(nullptr, "x"), nullptr);
  EXPECT_EQ(StrFind(text, nullptr), nullptr);
}

namespace {

std::string g_calls;
bool g_fail_c = false;

bool InitA() { return g_calls += "+a", true; }
bool InitB() { return g_calls += "+b", true; }
// The comma operator logs the call before yielding the result, so a failing c still leaves its
// "+c".
bool InitC() { return g_calls += "+c", !g_fail_c; }
void ReleaseA() { g_calls += "-a"; }
void ReleaseC() { g_calls += "-c"; }
void ReleaseMark() { g_calls += "-m"; }

// b has no release; the mark has no init but its release comes before a's.
constexpr ShellStep kSteps[] = {
    {"a", InitA, ReleaseA},
    {"mark", nullptr, ReleaseMark},
    {"b", InitB, nullptr},
    {"c", InitC, ReleaseC},
};

}  // namespace

TEST(ShellSteps, StartForwardReleaseBackwardAndAFailureUndoesOnlyWhatStarted) {
  g_calls.clear();
  g_fail_c = false;
  std::size_t started = 99;
  ASSERT_TRUE(RunStartupSteps(kSteps, &started));
  EXPECT_EQ(started, 4u);
  RunShutdownSteps(kSteps, &started);
  EXPECT_EQ(g_calls, "+a+b+c-c-m-a");
  EXPECT_EQ(started, 0u);
  RunShutdownSteps(kSteps, &started);  // a second shutdown finds nothing to release
  EXPECT_EQ(g_calls, "+a+b+c-c-m-a");

  g_calls.clear();
  g_fail_c = true;
  EXPECT_FALSE(RunStartupSteps(kSteps, &started));
  EXPECT_EQ(g_calls, "+a+b+c-m-a") << "the failed step is not released, the started ones are";
  EXPECT_EQ(started, 0u);
}

/*
 * Checks reading and writing of ini files by comparing return values, whole file contents and
 * logged messages. Each test creates its own temporary folder first and then uses bare names such
 * as "a.ini", which must lead to that folder, so the ScopedTempDir has to come before any other
 * step. Reads fall back to the caller's default when there is no usable value. Writes change one
 * key, go through a ".tmp" file beside the target and leave the old file alone when refused.
 */
#include "platform/system/profile_ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "support/log_capture.h"
#include "support/temp_dir.h"

TEST(ProfileIni, ReadsIntegersLikeThePrivateProfileReader) {
  ScopedTempDir dir;
  // Mixes both line endings, spaces around names and values, and keys that also occur in other
  // sections. Only the lines under [Screen_Param] may answer, so 77 and 5 must not appear.
  dir.Write("a.ini",
            "; settings\r\n"
            "[other]\r\nscreen_size=77\r\n"
            "[Screen_Param]\r\n"
            "  Screen_Size = 12  \r\n"
            "neg=-3\n"
            "plus=+8\n"
            "trailing=42px\n"
            "word=abc\n"
            "empty=\n"
            "fullwidth=\xef\xbc\x95\n"
            "equals===3\n"
            "huge=99999999999\n"
            "tiny=-99999999999\n"
            "quoted=\"7\"\n"
            "no equals sign\n"
            "[later]\nneg=5\n");
  struct Case {
    const char* key;
    int expected;
  };
  // Names match without regard to case. The first = splits the line, so "equals===3" has the value
  // "==3" and gives the default. Numbers beyond the range of int stop at its ends. The smallest
  // int is written as a subtraction because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {"screen_size", 12},
      {"neg", -3},
      {"plus", 8},
      {"trailing", 42},
      // Not numbers: the default, never a 0 nobody chose.
      {"word", 1234},
      {"empty", 1234},
      {"fullwidth", 1234},
      {"equals", 1234},
      {"huge", 2147483647},
      {"tiny", -2147483647 - 1},
      {"quoted", 7},
      {"missing", 1234},
      {"no equals sign", 1234},
  };
  for (const Case& c : cases) EXPECT_EQ(ProfileReadInt("screen_param", c.key, 1234, "a.ini"), c.expected) << c.key;
  // The key exists in other sections, but a missing section must not borrow it.
  EXPECT_EQ(ProfileReadInt("nosuch", "neg", 9, "a.ini"), 9);
  EXPECT_EQ(ProfileReadInt("screen_param", "neg", 9, "missing.ini"), 9);
}

TEST(ProfileIni, ReadStringTruncatesAndTerminates) {
  ScopedTempDir dir;
  dir.Write("a.ini", "[s]\nname = hello world \n");
  // Room for five characters and the terminator. The returned length leaves the terminator out,
  // for a cut value as well as for the default.
  char out[6];
  EXPECT_EQ(ProfileReadString("s", "name", "x", out, sizeof out, "a.ini"), 5);
  EXPECT_STREQ(out, "hello");
  EXPECT_EQ(ProfileReadString("s", "none", "dflt", out, sizeof out, "a.ini"), 4);
  EXPECT_STREQ(out, "dflt");
}

TEST(ProfileIni, WritesKeepEverythingElseInPlace) {
  ScopedTempDir dir;
  dir.Write("a.ini", "; keep me\n[first]\nx=1\n\n[screen_param]\nscreen_size=3\nother=yes\n\n[last]\ny=2\n");
  // The header is found although its case differs, and it keeps its old spelling in the file.
  ASSERT_TRUE(ProfileWriteString("SCREEN_PARAM", "screen_size", "9", "a.ini"));  // replace
  ASSERT_TRUE(ProfileWriteString("screen_param", "screen_type", "1", "a.ini"));  // append in section
  ASSERT_TRUE(ProfileWriteString("new", "k", "v", "a.ini"));                     // new section
  ASSERT_TRUE(ProfileWriteString("first", "x", nullptr, "a.ini"));               // remove
  // Line endings all become CRLF. The appended key goes in front of the blank line that closes its
  // section, and [first] keeps its header after losing its last key.
  EXPECT_EQ(dir.Read("a.ini"),
            "; keep me\r\n[first]\r\n\r\n[screen_param]\r\nscreen_size=9\r\nother=yes\r\nscreen_type=1\r\n\r\n"
            "[last]\r\ny=2\r\n[new]\r\nk=v\r\n");
  EXPECT_EQ(ProfileReadInt("screen_param", "screen_size", 0, "a.ini"), 9);
  EXPECT_EQ(ProfileReadInt("screen_param", "screen_type", 0, "a.ini"), 1);
  EXPECT_FALSE(dir.Exists("a.ini.tmp"));
}

TEST(ProfileIni, CreatesTheFileAndRefusesTextThatWouldBreakLines) {
  ScopedTempDir dir;
  ASSERT_TRUE(ProfileWriteString("screen_param", "screen_size", "5", "c.ini"));
  EXPECT_EQ(dir.Read("c.ini"), "[screen_param]\r\nscreen_size=5\r\n");
  // Written as it stands, this value would start a new section. The ] would end a header early,
  // and "k=x" would be read back as key k.
  EXPECT_FALSE(ProfileWriteString("screen_param", "k", "1\n[evil]", "c.ini"));
  EXPECT_FALSE(ProfileWriteString("a]b", "k", "1", "c.ini"));
  EXPECT_FALSE(ProfileWriteString("s", "k=x", "1", "c.ini"));
  EXPECT_FALSE(ProfileWriteString("s", "k", "1", "no/such/folder/c.ini"));
  EXPECT_EQ(dir.Read("c.ini"), "[screen_param]\r\nscreen_size=5\r\n");
}

TEST(ProfileIni, ValuesThatAreNoNumbersAreNamedInAWarning) {
  ScopedTempDir dir;
  dir.Write("a.ini", "[s]\nword=abc\nnumber=4\n");
  LogCapture log;
  // The valid number is read first, while the log is still empty; the capture keeps what it has
  // heard, so the order matters.
  EXPECT_EQ(ProfileReadInt("s", "number", 9, "a.ini"), 4);
  EXPECT_EQ(log.Count(LogLevel::Warn), 0) << log.All();
  EXPECT_EQ(ProfileReadInt("s", "word", 9, "a.ini"), 9);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"a.ini", "word", "abc", "not a number"})) << log.All();
}

TEST(ProfileIni, RewritesKeepLinesThatHoldANul) {
  ScopedTempDir dir;
  // The explicit length keeps the bytes behind the NUL and takes in the literal's terminator, so
  // the line has one NUL in the middle and one at its end.
  const std::string other = std::string("note=a\0b tail", 14);
  dir.Write("a.ini", "[s]\r\n" + other + "\r\nk=1\r\n");
  ASSERT_TRUE(ProfileWriteString("s", "k", "2", "a.ini"));
  EXPECT_EQ(dir.Read("a.ini"), "[s]\r\n" + other + "\r\nk=2\r\n");
}

TEST(ProfileIni, AFifoInPlaceOfTheFileIsRefusedWithoutBlocking) {
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo("a.ini", 0600), 0);
  // Blocks the temporary file of b.ini, so the write path is tested apart from the target itself.
  ASSERT_EQ(mkfifo("b.ini.tmp", 0600), 0);
  LogCapture log;
  // Run apart so that a blocking open fails the test instead of hanging it.
  auto reads = std::async(std::launch::async, [] {
    return ProfileReadInt("s", "k", 7, "a.ini") == 7 && !ProfileWriteString("s", "k", "1", "a.ini") &&
           !ProfileWriteString("s", "k", "1", "b.ini");
  });
  if (reads.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Let a blocked open go (the other end of each FIFO opens, then closes) so
    // the test fails instead of hanging.
    for (int i = 0; i < 50 && reads.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i) {
      // Opening with O_RDWR supplies the missing end of the FIFO. This has to succeed before FAIL
      // returns, because a future from std::async waits for its task in the destructor. It is
      // repeated since the task may block again at its next open.
      for (const char* f : {"a.ini", "b.ini.tmp"}) close(open(f, O_RDWR | O_NONBLOCK));
    }
    FAIL() << "the reader blocked on a FIFO";
  }
  EXPECT_TRUE(reads.get());
  EXPECT_TRUE(log.Has(LogLevel::Error, {"a.ini", "FIFO", "not a regular file"})) << log.All();
  EXPECT_TRUE(log.Has(LogLevel::Error, {"b.ini.tmp", "not a regular file"})) << log.All();
}

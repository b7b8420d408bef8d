/*
 * Drives the message back log and the other run-time values that ResetSystemArea clears. Entries
 * are added at the end and read by index from the oldest, and a full log drops its oldest entry to
 * take a new one. A reset before each test gives it an empty log.
 */
#include <cstring>
#include <memory>
#include <string>

#include "gamedata/runtime_area.h"
#include "gamedata/system_record.h"
#include <gtest/gtest.h>

class BackLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSystemArea(); }
};

TEST_F(BackLogTest, KeepsTheLastHundredMessagesOldestFirst) {
  // Message 0 is pushed out by the 101st entry, so index 0 then holds message 1.
  for (int i = 0; i < 101; ++i) {
    const std::string text = "message " + std::to_string(i);
    AddBackLogEntry(text.c_str(), "speaker", "voice", i);
  }
  EXPECT_EQ(GetBackLogCount(), 100);
  EXPECT_STREQ(GetBackLogText(0), "message 1");
  EXPECT_STREQ(GetBackLogText(99), "message 100");
  EXPECT_EQ(GetBackLogAttribute(99), 100);
  EXPECT_EQ(GetBackLogText(100), nullptr);
  EXPECT_EQ(MakeBackLogRoom(), 99);
}

TEST_F(BackLogTest, MakeRoomBelowTheLimitMovesNothing) {
  for (int i = 0; i < 50; ++i) AddBackLogEntry("x", "", "", 0);
  SetBackLogText(0, "first");
  EXPECT_EQ(MakeBackLogRoom(), 50);
  EXPECT_STREQ(GetBackLogText(0), "first");
  // The destination comes first: entry 0 is copied over entry 1.
  CopyBackLogEntry(1, 0);
  EXPECT_STREQ(GetBackLogText(1), "first");
}

TEST_F(BackLogTest, SettersStopAtTheSourceAndTruncateLongOnes) {
  // Exact-size heap buffers: reading past them is caught by the address sanitizer.
  auto shortText = std::make_unique<char[]>(3);
  std::memcpy(shortText.get(), "hi", 3);
  AddBackLogEntry(shortText.get(), shortText.get(), shortText.get(), 1);
  EXPECT_STREQ(GetBackLogText(0), "hi");
  EXPECT_STREQ(GetBackLogName(0), "hi");
  const std::string longName(200, 'n');
  SetBackLogName(0, longName.c_str());
  // Names are cut to 31 characters plus the null.
  EXPECT_EQ(std::strlen(GetBackLogName(0)), 31u);
  SetBackLogVoice(0, nullptr);
  EXPECT_STREQ(GetBackLogVoice(0), "");
  SetBackLogText(-1, "ignored");
}

TEST_F(BackLogTest, FullResetClearsTheSlotAndModes) {
  SetCurrentSlot(4);
  SetAdvModeByte(2, 9);
  AddBackLogEntry("a", "b", "c", 0);
  PauseFieldScroll();
  EXPECT_EQ(GetFieldScrollRate(), 0.0f);
  ResetSystemArea();
  EXPECT_EQ(GetCurrentSlot(), -1);
  EXPECT_EQ(GetAdvModeByte(2), 0);
  EXPECT_EQ(GetAdvModeByte(3), 0);
  EXPECT_EQ(GetBackLogCount(), 0);
  // Counted in frames at 60 a second: 999:59:59 is 3,599,999 seconds, times 60.
  EXPECT_EQ(GetPlayTimeCap(), 215999940.0f);
  EXPECT_FLOAT_EQ(GetFieldScrollRate(), 0.001f);
}

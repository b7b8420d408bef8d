#include "net/chat_log_scroll.h"

#include <gtest/gtest.h>

namespace {

TEST(ChatLogScrollTest, TheActiveEntryInterpolatesItsScroll) {
  CNetRoomUI_ChatLog log;
  EXPECT_EQ(log.GetScrollValue(), 0.0f);
  ChatScrollEntry& e = log.ScrollEntry(1);
  e = ChatScrollEntry{true, 10.0f, 50.0f, 5.0f, 20.0f};
  EXPECT_FLOAT_EQ(log.GetScrollValue(), 20.0f);
  e.elapsed = 20.0f;
  EXPECT_FLOAT_EQ(log.GetScrollValue(), 50.0f);
  // The first active entry plays.
  log.ScrollEntry(0) = ChatScrollEntry{true, 0.0f, -8.0f, 1.0f, 4.0f};
  EXPECT_FLOAT_EQ(log.GetScrollValue(), -2.0f);
  // An entry without duration stands at its end (no division by zero).
  log.ScrollEntry(0).duration = 0.0f;
  EXPECT_FLOAT_EQ(log.GetScrollValue(), -8.0f);
}

}  // namespace

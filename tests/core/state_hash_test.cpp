/*
 * Checks that a registered contribution changes the game-state hash only while it feeds a value,
 * and that different values give different hashes.
 */
#include "core/state_hash.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

bool g_feeds = false;
int g_value = 0;

// State that exists only in some scenes, as the stage's characters do.
void Sometimes(StateHasher& h) {
  if (g_feeds) h.I32(g_value);
}

}  // namespace

TEST(StateHash, AContributionFeedingNothingLeavesTheHashAsItWasAndOneFeedingStateIsPinned) {
  g_feeds = false;
  const std::uint64_t without = HashGameState();
  ASSERT_TRUE(RegisterStateHash("test: sometimes", Sometimes));
  EXPECT_EQ(HashGameState(), without) << "recordings made before it keep their hashes";
  g_feeds = true;
  g_value = 1;
  const std::uint64_t one = HashGameState();
  EXPECT_NE(one, without);
  g_value = 2;
  EXPECT_NE(HashGameState(), one);
  // Feeding nothing again must restore the first hash, so no earlier value may linger between
  // calls.
  g_feeds = false;
  EXPECT_EQ(HashGameState(), without);
}

// Character key lookups at the ends of their tables and the frame-window test
// that gates the timed entries of action data.
#include <gtest/gtest.h>

#include "chara/chara_keys.h"
#include "chara/frame_window.h"
#include "gamedata/chara_tables.h"

namespace {

// The key lookups answer ids, types and keys outside their tables with fixed values, 0 for a key
// and -1 for an id, and the frame window is tried at and just beside both its ends.
TEST(CharaKeys, LookupsRefuseIdsAndKeysOutsideTheTable) {
  EXPECT_EQ(GetCharaKey(35), 0u);
  EXPECT_EQ(GetCharaKey(-1), 0u);
  EXPECT_EQ(FindCharaId(0), -1) << "the empty key is no character";
  EXPECT_FALSE(IsTransformedCharaKey(NameHash("n00")));
  EXPECT_TRUE(IsTransformedCharaKey(NameHash("g13")));
  EXPECT_FALSE(IsPlayableCharaKey(NameHash("n99")));
  EXPECT_TRUE(IsPlayableCharaKey(NameHash("g13")));
}

TEST(CharaKeys, SupportTypesSelectTheSupportCharacters) {
  const struct {
    int type;
    // A null name stands for a type without a support character, where key 0 is expected.
    const char* name;
  } cases[] = {{0, nullptr}, {1, "n99"}, {4, "n96"}, {7, "n93"}, {8, nullptr}, {-1, nullptr}};
  for (const auto& c : cases)
    EXPECT_EQ(GetSupportCharaKey(c.type), c.name ? NameHash(c.name) : 0u) << "type " << c.type;
}

// Equal ends are the special case: 5 to 5 still holds at exactly 5, though 10 to 20 leaves out 20.
// Reversed ends, 20 to 10, don't hold at 15.
TEST(FrameWindow, HoldsFromTheFirstFrameUpToTheLast) {
  const struct {
    float from, to, x;
    bool in;
  } cases[] = {
      {10, 20, 10, true}, {10, 20, 19.99f, true}, {10, 20, 20, false},  {10, 20, 9.99f, false},   {20, 10, 15, false},
      {5, 5, 5, true},    {5, 5, 5.01f, false},   {5, 5, 4.99f, false}, {0, 16777216, 300, true}, {-3, -1, -2, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsInFrameWindow(c.from, c.to, c.x), c.in) << c.from << ".." << c.to << " at " << c.x;
}

}  // namespace

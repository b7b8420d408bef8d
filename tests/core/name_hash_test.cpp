/*
 * Pins NameHash to fixed keys and checks its edges: a null or empty name gives 0, case matters,
 * and hashing ends at the first NUL, where it agrees with NameHashBytes.
 */
#include "core/name_hash.h"

#include <gtest/gtest.h>

TEST(NameHash, KnownKeys) {
  struct Case {
    const char* name;
    NameKey key;
  };
  const Case cases[] = {
      {nullptr, 0},
      {"", 0},
      {"abc", 0xC8232689u},
      {"a", 0x4DB26158u},
      {"BOOTSTRAP", 0x5FCBFA6Au},
      {"FIELD_MEM", 0x9A6CFC5Au},
      {"COMMON_UI_MEM_DZ", 0x14BC2408u},
      {"\x83\x65\x83\x58\x83\x67", 0x419424F8u},  // Shift-JIS bytes above 0x7F
  };
  for (const auto& c : cases) EXPECT_EQ(NameHash(c.name), c.key) << (c.name ? c.name : "(null)");
}

TEST(NameHash, DiffersFromCommonCrcAndIsCaseSensitive) {
  EXPECT_NE(NameHash("abc"), 0x352441C2u);
  EXPECT_NE(NameHash("SCENE"), NameHash("scene"));
}

TEST(NameHash, NulEndsTheName) {
  // The arrays differ only behind the embedded NUL, so that last letter must not change the key.
  const char a[] = "AB\0X";
  const char b[] = "AB\0Y";
  EXPECT_EQ(NameHash(a), NameHash(b));
  EXPECT_EQ(NameHash(a), NameHashBytes("AB", 2));
  EXPECT_EQ(NameHashBytes("AB", 0), 0u);
}

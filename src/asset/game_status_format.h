#pragma once
// The "GAMESTATUS" parameter block of the boot cat: a count and records of five
// words, then a count and records of ten words (the first word a key).
#include <cstdint>

constexpr int kGameStatusRecordsA = 4;
constexpr int kGameStatusRecordsB = 32;

struct GameStatusRecordA {
  std::int32_t words[5];
};
static_assert(sizeof(GameStatusRecordA) == 20);

struct GameStatusRecordB {
  std::uint32_t key;
  std::int32_t words[9];
};
static_assert(sizeof(GameStatusRecordB) == 40);

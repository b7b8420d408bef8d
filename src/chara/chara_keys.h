#pragma once
// Character keys the character code needs beyond the game database's key
// table, and the work-memory sizes of the enemy slots.
#include <cstdint>

#include "core/name_hash.h"

constexpr int kSupportCharaTypes = 8;

// The key of a support character type 1..7 ("n99".."n93"); 0 for type 0 (no
// character) and for any type outside the table.
NameKey GetSupportCharaKey(int type);

// Work memory of one large enemy slot (also one party member's share) and of
// one normal enemy slot.
constexpr std::int32_t GetLargeEnemySlotMemSize() { return 0x40000; }
constexpr std::int32_t GetNormalEnemySlotMemSize() { return 0x10800; }

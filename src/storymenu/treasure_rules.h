#pragma once
// The treasure screen's view of a treasure: its record in the game database,
// whether it shows its name, is complete or was claimed, and the claim that
// pays its rewards once. Materials and claims live in game variables (the
// progress rules); this unit only reads them and grants the rewards.
#include <cstdint>

#include "core/name_hash.h"

constexpr int kTreasureRewardSlots = 10;

struct TreasureRewardItem {
  std::int16_t kind;  // 0 for none
  std::int16_t count;
};

struct TreasureRecord {
  NameKey obtainedKey;
  NameKey materialKeys[5];
  std::int32_t credits;
  std::int32_t points;  // given to each of the 14 characters
  NameKey weaponKeys[kTreasureRewardSlots];
  std::int32_t accessories[kTreasureRewardSlots];  // -1 for none
  TreasureRewardItem items[kTreasureRewardSlots];
  TreasureRewardItem codes[kTreasureRewardSlots];   // kind: code number + 1, 0 for none
  std::int32_t costumeParts[kTreasureRewardSlots];  // -1 for none
};
static_assert(sizeof(TreasureRecord) == 232);

enum class TreasureState : int { kIncomplete = 0, kComplete = 1, kClaimed = 2 };

// Treasure t's record (a zero record outside the table).
TreasureRecord GetTreasureRecord(int t);
// Some material of t has been found: the list shows its name.
bool HasTreasureMaterial(int t);
bool IsTreasureMaterialFound(int t, int material);
TreasureState GetTreasureState(int t);
// Claims a complete, unclaimed treasure: marks it claimed, then grants its
// rewards. False (nothing granted) for any other treasure, and for one whose
// claim cannot be recorded.
bool ClaimTreasure(int t);

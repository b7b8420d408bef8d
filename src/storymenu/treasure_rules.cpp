/*
 * Turns progress flags and a raw database record into a treasure's state, its record and its
 * one-time payout. The state is derived from the flags on each call and not cached here. A claim
 * passes from the state check to the flag, then to a check that the flag stuck, and last to the
 * rewards.
 */
#include "storymenu/treasure_rules.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/progress.h"

namespace {

constexpr int kCharaNormalForms = 14;

void GrantRewards(const TreasureRecord& r) {
  AddMoney(r.credits);
  for (int c = 0; c < kCharaNormalForms; ++c) AddCharaPoints(c, r.points);
  for (int i = 0; i < kTreasureRewardSlots; ++i) {
    if (r.weaponKeys[i] != 0) GrantWeaponByKey(r.weaponKeys[i]);
    if (r.accessories[i] != -1) GrantAccessory(r.accessories[i]);
    const int kind = r.items[i].kind;
    // Kind 0 means an empty slot, and a zero or negative count makes the loop below run no times.
    if (kind > 0 && kind < kItemKindCount) {
      // AddItem stops at the kind's maximum.
      const int n = std::min<int>(r.items[i].count, GetItemCarryLimit(kind));
      for (int k = 0; k < n; ++k) AddItem(kind);
    }
    // Codes are stored one higher than their number: kind 1 gives code 0, and an empty slot gives
    // -1 and is skipped.
    const int code = r.codes[i].kind - 1;
    if (code >= 0 && code < kCodeCount) {
      const int n = std::min<int>(r.codes[i].count, kStockMax);
      for (int k = 0; k < n; ++k) AddCode(code);
    }
    if (r.costumeParts[i] != -1) OpenCostume(r.costumeParts[i]);
  }
}

}  // namespace

TreasureRecord GetTreasureRecord(int t) {
  TreasureRecord r{};
  if (t < 0 || t >= kTreasureSetCount) return r;
  std::uint8_t bytes[kSetRecordSize];
  GetTreasureSet(bytes, t);
  // Needs kSetRecordSize to be at least the record's 232 bytes.
  std::memcpy(&r, bytes, sizeof r);
  return r;
}

bool IsTreasureMaterialFound(int t, int material) {
  // The range checks come first because the flat index would otherwise run into the next
  // treasure's materials.
  return t >= 0 && t < kTreasureSetCount && material >= 0 && material < kTreasuresPerSet &&
         IsTreasureObtained(t * kTreasuresPerSet + material);
}

bool HasTreasureMaterial(int t) {
  for (int m = 0; m < kTreasuresPerSet; ++m)
    if (IsTreasureMaterialFound(t, m)) return true;
  return false;
}

TreasureState GetTreasureState(int t) {
  // The claim is tested before completeness, so a claimed treasure that is also complete reports
  // kClaimed.
  if (IsTreasureSetRewarded(t)) return TreasureState::kClaimed;
  return IsTreasureSetComplete(t) ? TreasureState::kComplete : TreasureState::kIncomplete;
}

bool ClaimTreasure(int t) {
  if (GetTreasureState(t) != TreasureState::kComplete) return false;
  MarkTreasureSetRewarded(t);
  // A claim that does not stick (no claim variable) would pay again on every
  // visit: nothing is granted then.
  if (!IsTreasureSetRewarded(t)) {
    LOG_ERROR("storymenu", "treasure %d has no claim variable; its rewards are not paid", t);
    return false;
  }
  GrantRewards(GetTreasureRecord(t));
  return true;
}

/*
 * Manages upgrade programs fitted to weapons and merges their effects. A weapon's index in the
 * weapon table also picks its entry in the game record's programSlots, which holds six ids and six
 * levels, with id 0 for an empty slot. Remaining uses are also kept per program id in a stock
 * cell, shared by all installed copies. InstallProgram starts a slot from that cell,
 * ConsumeProgramUses lowers both, and TrimInstalledProgram takes out copies that the stock no
 * longer covers. To merge effects, call InitProgramEffects, then SumProgramEffects.
 */
#include "gamedata/program_slots.h"

#include <algorithm>
#include <cstring>

#include "gamedata/game_record.h"
#include "gamedata/equip_tables.h"

namespace {
// Fields of an upgrade program record.
constexpr int kCostOffset = 8;
constexpr int kDefaultLevelOffset = 12;
constexpr int kThresholdOffset = 14;
constexpr int kBonusOffset = 16;
constexpr int kFactorOffset = 28;
constexpr int kOverrideOffset = 32;
constexpr int kPair1Offset = 36;
constexpr int kPair2Offset = 44;
constexpr int kSingleOffset = 52;
constexpr int kPair3Offset = 56;
constexpr int kFlag64Offset = 64;
constexpr int kConsumeOffset = 66;
constexpr int kFlag68Offset = 68;
// Fields of a weapon record.
constexpr int kCapacityOffset = 16;
constexpr int kWeaponValueOffset = 20;

int32_t I32(const uint8_t* r, int o) {
  int32_t v;
  std::memcpy(&v, r + o, 4);
  return v;
}
int16_t I16(const uint8_t* r, int o) {
  int16_t v;
  std::memcpy(&v, r + o, 2);
  return v;
}
float F32(const uint8_t* r, int o) {
  float v;
  std::memcpy(&v, r + o, 4);
  return v;
}

ProgramSlotRecord* SlotsOf(NameKey key) {
  const int i = GetEquipSlotIndex(key);
  return i < 0 ? nullptr : &GetGameRecord()->programSlots[i];
}

ProgramSlotRecord* SlotsAtWeapon(int weaponIndex) {
  return weaponIndex < kEquipSlotRecords ? &GetGameRecord()->programSlots[weaponIndex] : nullptr;
}

int DefaultLevel(int id) {
  const uint8_t* r = UpgradeProgramRecord(id);
  return r ? I16(r, kDefaultLevelOffset) : 0;
}

int Cost(int id) {
  const uint8_t* r = UpgradeProgramRecord(id);
  return r ? I32(r, kCostOffset) : 0;
}

int InstalledCost(const ProgramSlotRecord& s) {
  int sum = 0;
  for (int k = 0; k < kProgramSlotsPerEquip; ++k)
    if (s.ids[k] != 0) sum += Cost(s.ids[k]);
  return sum;
}

int Capacity(NameKey key) {
  const uint8_t* w = GetWeaponRecordAt(FindWeaponRecordIndex(key));
  return w ? I32(w, kCapacityOffset) : 0;
}
}  // namespace

// Weapons at index kEquipSlotRecords or later have no slots and give -1, like unknown keys.
// Because the table index is the storage index, reordering the weapon table would hand stored
// programs to other weapons.
int GetEquipSlotIndex(NameKey equipKey) {
  const int i = FindWeaponRecordIndex(equipKey);
  return (i >= 0 && i < kEquipSlotRecords) ? i : -1;
}

void GetEquipProgramSlots(uint8_t* out12, NameKey equipKey) {
  if (!out12) return;
  if (const ProgramSlotRecord* s = SlotsOf(equipKey))
    std::memcpy(out12, s, sizeof *s);
  else
    std::memset(out12, 0, sizeof(ProgramSlotRecord));
}

const uint8_t* GetEquipProgram(NameKey equipKey, int slot) {
  const ProgramSlotRecord* s = SlotsOf(equipKey);
  if (!s || slot < 0 || slot >= kProgramSlotsPerEquip || s->ids[slot] == 0) return nullptr;
  return UpgradeProgramRecord(s->ids[slot]);
}

// An exact fit passes: capacity 10 with costs 3 and 4 installed accepts a program of cost 3. A
// program about to be replaced still counts, so remove it before asking.
bool CanInstallProgram(NameKey equipKey, int programId) {
  const ProgramSlotRecord* s = SlotsOf(equipKey);
  if (!s) return false;
  return Capacity(equipKey) >= InstalledCost(*s) + Cost(programId);
}

int GetFreeCapacity(NameKey equipKey) {
  const ProgramSlotRecord* s = SlotsOf(equipKey);
  return s ? Capacity(equipKey) - InstalledCost(*s) : 0;
}

int GetEquipCapacity(NameKey equipKey) { return Capacity(equipKey); }

int GetProgramCost(int programId) { return Cost(programId); }

void SetEquipProgramSlots(NameKey equipKey, const uint8_t* in12) {
  if (ProgramSlotRecord* s = SlotsOf(equipKey); s && in12) std::memcpy(s, in12, sizeof *s);
}

// Checks neither capacity nor stock, so ask CanInstallProgram first. A stock level of 0 stands for
// a fresh copy and is filled from the program's default; a partly used level carries over to the
// slot.
void InstallProgram(NameKey equipKey, int slot, int programId) {
  ProgramSlotRecord* s = SlotsOf(equipKey);
  if (programId <= 0 || programId > kProgramCount || slot < 0 || slot >= kProgramSlotsPerEquip || !s) return;
  ProgramStockCell* cell = GetProgramStockCell(programId - 1);
  int level = cell->level;
  if (level <= 0) {
    level = DefaultLevel(programId);
    cell->level = static_cast<uint8_t>(level);
  }
  s->ids[slot] = static_cast<uint8_t>(programId);
  s->levels[slot] = static_cast<uint8_t>(level);
}

void RemoveProgramFromSlot(NameKey equipKey, int slot) {
  ProgramSlotRecord* s = SlotsOf(equipKey);
  if (!s || slot < 0 || slot >= kProgramSlotsPerEquip) return;
  s->ids[slot] = 0;
  s->levels[slot] = 0;
}

void ClearEquipPrograms(NameKey equipKey) {
  if (ProgramSlotRecord* s = SlotsOf(equipKey)) std::memset(s, 0, sizeof *s);
}

void ConsumeProgramUses(NameKey equipKey) {
  ProgramSlotRecord* s = SlotsOf(equipKey);
  if (!s) return;
  // If a fitted program has a non-zero consume field, only such programs lose a use; otherwise all
  // fitted ones do.
  bool consumeOnly = false;
  for (int k = 0; k < kProgramSlotsPerEquip; ++k) {
    const uint8_t* r = s->ids[k] ? UpgradeProgramRecord(s->ids[k]) : nullptr;
    if (r && I16(r, kConsumeOffset) != 0) consumeOnly = true;
  }
  for (int k = 0; k < kProgramSlotsPerEquip; ++k) {
    const int id = s->ids[k];
    if (id == 0 || id > kProgramCount) continue;
    const uint8_t* r = UpgradeProgramRecord(id);
    if (consumeOnly && !(r && I16(r, kConsumeOffset) != 0)) continue;
    if (s->levels[k] > 0) --s->levels[k];
    ProgramStockCell* cell = GetProgramStockCell(id - 1);
    const int def = DefaultLevel(id);
    // With default 5, a cell at 0 drops to 4 and a cell at 1 drops to 0. Reaching 0 spends one
    // copy: count 3 becomes 2 and the level stays 0, read as fresh next time. When the last copy
    // goes, the level returns to the default.
    int level = cell->level == 0 ? def - 1 : cell->level - 1;
    if (level < 0) level = 0;
    cell->level = static_cast<uint8_t>(level);
    if (level <= 0) {
      if (cell->count > 0 && --cell->count == 0) cell->level = static_cast<uint8_t>(def);
      TrimInstalledProgram(id);
    }
  }
}

int CountInstalledProgram(int programId) {
  if (programId <= 0) return 0;
  int n = 0;
  for (int i = 0; i < kWeaponTableMax && GetWeaponRecordAt(i); ++i)
    if (const ProgramSlotRecord* s = SlotsAtWeapon(i))
      for (uint8_t id : s->ids) n += id == programId;
  return n;
}

// Walks the weapons in table order, so earlier ones keep their copies. With stock 1 and a copy on
// weapons 0 and 2, the running total reaches 2 at weapon 2, whose slot is cleared. At most one
// slot per weapon goes in a call.
void TrimInstalledProgram(int programId) {
  if (programId <= 0 || programId > kProgramCount) return;
  const int stock = GetProgramStockCell(programId - 1)->count;
  int running = 0;
  for (int i = 0; i < kWeaponTableMax && GetWeaponRecordAt(i); ++i) {
    ProgramSlotRecord* s = SlotsAtWeapon(i);
    if (!s) continue;
    for (uint8_t id : s->ids) running += id == programId;
    if (running <= stock) continue;
    for (int k = 0; k < kProgramSlotsPerEquip; ++k)
      if (s->ids[k] == programId) {
        s->ids[k] = 0;
        s->levels[k] = 0;
        --running;
        break;
      }
  }
}

int GetEquipOverrideId(NameKey equipKey) {
  const uint8_t* w = GetWeaponRecordAt(FindWeaponRecordIndex(equipKey));
  int id = w ? I32(w, kWeaponValueOffset) : 0;
  if (const ProgramSlotRecord* s = SlotsOf(equipKey))
    for (uint8_t pid : s->ids) {
      const uint8_t* r = pid ? UpgradeProgramRecord(pid) : nullptr;
      // Later slots win, and a program value other than -1 replaces the weapon's own.
      if (r && I32(r, kOverrideOffset) != -1) id = I32(r, kOverrideOffset);
    }
  return id;
}

void InitProgramEffects(ProgramEffects* e) {
  if (!e) return;
  std::memset(e, 0, sizeof *e);
  e->overrideId = -1;
}

// Adds to what e already holds, so run InitProgramEffects first. Bonuses add up, factor keeps the
// largest, and the override, pairs and single value come from the last slot that sets them.
void SumProgramEffects(const uint8_t* slots12, ProgramEffects* e, int threshold) {
  if (!slots12 || !e) return;
  for (int k = 0; k < kProgramSlotsPerEquip; ++k) {
    const uint8_t* r = slots12[k] ? UpgradeProgramRecord(slots12[k]) : nullptr;
    if (!r) continue;
    const int level = I16(r, kThresholdOffset);
    // A level of 0 or less has no condition. With threshold 30, a program at level 20 adds its
    // bonuses and one at 40 doesn't. Effects after this block ignore the threshold.
    if (level <= 0 || level > threshold) {
      for (int b = 0; b < 3; ++b) {
        const float v = F32(r, kBonusOffset + 4 * b);
        if (v > 0.0f) e->bonus[b] += v;
      }
      if (level > 0 && I16(r, kFlag64Offset) != 0) e->flagA = 1;
    }
    const float factor = F32(r, kFactorOffset);
    if (factor > 0.0f) e->factor = std::max(e->factor, factor);
    if (I32(r, kOverrideOffset) != -1) e->overrideId = I32(r, kOverrideOffset);
    auto pair = [r](int offset, float* dst) {
      const float a = F32(r, offset), b = F32(r, offset + 4);
      if (a > 0.0f && b > 0.0f) {
        dst[0] = a;
        dst[1] = b;
      }
    };
    pair(kPair1Offset, e->pair1);
    pair(kPair2Offset, e->pair2);
    pair(kPair3Offset, e->pair3);
    if (F32(r, kSingleOffset) > 0.0f) e->single = F32(r, kSingleOffset);
    if (I16(r, kFlag68Offset) != 0) e->flagB = 1;
  }
}

// Collects each positive level once, in rising order: 30, 0, 10, 30 gives 10, 30 and count 2.
// outList needs room for six; if it's null the count is 0.
void ListProgramThresholdLevels(const uint8_t* ids, int* outList, int* outCount) {
  int n = 0;
  if (ids && outList)
    for (int k = 0; k < kProgramSlotsPerEquip; ++k) {
      const uint8_t* r = ids[k] ? UpgradeProgramRecord(ids[k]) : nullptr;
      const int level = r ? I16(r, kThresholdOffset) : 0;
      if (level <= 0 || std::find(outList, outList + n, level) != outList + n) continue;
      outList[n++] = level;
    }
  if (outList) std::sort(outList, outList + n);
  if (outCount) *outCount = n;
}

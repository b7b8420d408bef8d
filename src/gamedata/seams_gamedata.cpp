/*
 * Answers character key, unlock and equipment lookups, several of them with fixed results.
 * BindEquipTable points the weapon or program globals at the caller's array, and the weapon and
 * program lookups then scan those records in place, first record first. Until a table is bound its
 * count is 0, so a scan ends at once and finds nothing.
 */
#include "gamedata/seams_gamedata.h"

#include <cstdio>
#include <cstring>

#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"

namespace {
const uint8_t* g_weapons = nullptr;
int g_weaponCount = 0;
const uint8_t* g_programs = nullptr;
int g_programCount = 0;

// Copies the bytes because a byte pointer promises no 4-byte alignment.
int32_t ReadI32(const uint8_t* p, int offset) {
  int32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}
}  // namespace

NameKey GetCharaKey(int id) {
  char name[8];
  if (id >= 0 && id < 14) {
    std::snprintf(name, sizeof name, "n%02d", id);
  } else if (id >= 14 && id < 28) {
    std::snprintf(name, sizeof name, "g%02d", id - 14);
  } else if (id >= 28 && id < 35) {
    // Counts down from 99: id 30 gives 99 - 2, so the name is "n97".
    std::snprintf(name, sizeof name, "n%02d", 99 - (id - 28));
  } else {
    return 0;
  }
  return NameHash(name);
}

void MakeDefaultLoadout(NameKey, FormHalf* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  for (auto& group : out->colours) group[7] = group[8] = group[9] = 100;
}

int GetLevelPointGain(int) { return 0; }

int ListCostumesOf(NameKey, NameKey* out, int max) {
  if (out && max > 0) out[0] = 0;
  return 1;
}

// A record holds its own key at offset 0 and its character's key at offset 4. With a null out no
// match is counted and the result is 0.
int ListWeaponsOf(NameKey chara, NameKey* out, int max) {
  int n = 0;
  for (int i = 0; i < g_weaponCount && n < max; ++i) {
    const uint8_t* r = g_weapons + i * kWeaponRecordSize;
    if (static_cast<NameKey>(ReadI32(r, 4)) == chara && out) out[n++] = static_cast<NameKey>(ReadI32(r, 0));
  }
  if (n == 0 && out && max > 0) out[n++] = 0;
  return n;
}

bool IsGameVarOpen(NameKey key) {
  const GameVarDef* def = FindGameVarDefByHash(key);
  // A default of 1 wins even when the variable's current value is 0.
  if (def && def->defaultValue == 1) return true;
  return GetGameVarBoolByHash(key);
}

bool IsAccessoryOwnedByHash(NameKey) { return false; }

bool IsEquipTableBound(int table) {
  if (table == 1) return g_weapons != nullptr;
  if (table == 5) return g_programs != nullptr;
  return false;
}

void BindEquipTable(int table, const void* records, int count) {
  // A null array counts as empty, which keeps the lookups from reading through it.
  if (count < 0 || !records) count = 0;
  if (table == 1) {
    // Only the pointer is kept, so the array must outlive its use here.
    g_weapons = static_cast<const uint8_t*>(records);
    g_weaponCount = count > kWeaponTableMax ? kWeaponTableMax : count;
  } else if (table == 5) {
    g_programs = static_cast<const uint8_t*>(records);
    g_programCount = count;
  }
}

int FindWeaponRecordIndex(NameKey key) {
  for (int i = 0; i < g_weaponCount; ++i)
    if (static_cast<NameKey>(ReadI32(g_weapons + i * kWeaponRecordSize, 0)) == key) return i;
  return -1;
}

const uint8_t* GetWeaponRecordAt(int index) {
  if (index < 0 || index >= g_weaponCount) return nullptr;
  return g_weapons + index * kWeaponRecordSize;
}

const uint8_t* UpgradeProgramRecord(int id) {
  for (int i = 0; i < g_programCount; ++i) {
    const uint8_t* r = g_programs + i * kProgramRecordSize;
    if (ReadI32(r, 0) == id) return r;
  }
  return nullptr;
}

void ResetPlayState() {}

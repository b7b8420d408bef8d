/*
 * Copies equipment records into fixed arrays and answers lookups from them by linear scan. Blocks
 * enter through BindEquipTableBlock or AppendCostumes, which check the header with ReadBlockHeader
 * before copying. Binding the costume table again replaces appended costumes too, so appending has
 * to follow the bind. Searches by key, owner or position share g_tables, and the loadout functions
 * use them to fill a FormHalf or the live save record.
 */
#include "gamedata/equip_tables.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/inventory.h"

namespace {

constexpr int kTotalBytes(int t) { return kEquipRecordSize[t] * kEquipCapacity[t]; }

// Only the first count records are valid; bytes behind them may be left from an earlier bind. The
// bound flag lets ValidateForm avoid judging saved keys against a table without data.
struct EquipTable {
  uint8_t* records;
  int count;
  bool bound;
};

uint8_t g_costumes[kTotalBytes(0)];
uint8_t g_weapons[kTotalBytes(1)];
uint8_t g_table2[kTotalBytes(2)];
uint8_t g_accessories[kTotalBytes(3)];
uint8_t g_processors[kTotalBytes(4)];
uint8_t g_programs[kTotalBytes(5)];
uint8_t g_sets[kTotalBytes(6)];
uint8_t g_table7[kTotalBytes(7)];

EquipTable g_tables[kEquipTableCount] = {{g_costumes, 0, false},    {g_weapons, 0, false},    {g_table2, 0, false},
                                         {g_accessories, 0, false}, {g_processors, 0, false}, {g_programs, 0, false},
                                         {g_sets, 0, false},        {g_table7, 0, false}};

// All zero but for the upgrade programs' default: no override id (word 8) and
// a neutral factor (word 13).
const uint8_t kZeroRecord[kSetRecordSize] = {};
struct ProgramDefault {
  uint8_t bytes[kProgramRecordSize] = {};
  ProgramDefault() {
    const int32_t none = -1;
    const float one = 1.0f;
    std::memcpy(bytes + 32, &none, 4);
    std::memcpy(bytes + 52, &one, 4);
  }
};
const ProgramDefault kProgramDefault;

// An unknown weapon still names a model, "w0", and no type (-1); an unknown
// head names "h0". The other tables answer all zero.
struct KeyedFallback {
  uint8_t bytes[kWeaponRecordSize] = {};
  KeyedFallback(const char* model, int32_t last, int size) {
    const int32_t key = static_cast<int32_t>(NameHash(model));
    std::memcpy(bytes + 8, &key, 4);
    // The head record is 12 bytes long, so its fallback ends with word 2; only a weapon has the
    // word at offset 20.
    if (size >= kWeaponRecordSize) std::memcpy(bytes + kWeaponFurtherOffset, &last, 4);
  }
};
// The returned pointers stay valid for the rest of the run. kZeroRecord has the length of the
// largest record, 232 bytes, so it can stand in for a shorter one.
const uint8_t* FallbackRecord(int t) {
  static const KeyedFallback weapon("w0", -1, kWeaponRecordSize);
  static const KeyedFallback head("h0", 0, kEquipRecordSize[kEquipTable2]);
  if (t == kEquipWeapons) return weapon.bytes;
  if (t == kEquipTable2) return head.bytes;
  return kZeroRecord;
}

bool ValidTable(int t) { return t >= 0 && t < kEquipTableCount; }

// Nothing is checked here: the caller has to pass a valid table and an index below its count.
// Weapon record 3 starts at byte 3 * 24 = 72.
const uint8_t* At(int t, int i) { return g_tables[t].records + static_cast<size_t>(i) * kEquipRecordSize[t]; }

// With duplicate keys the first record wins. Key 0 gets no special treatment and matches a record
// that holds 0. Programs pass their own offset because their word 0 is the id, not the key.
int IndexOfKey(int t, NameKey key, int offset = kEquipKeyOffset) {
  for (int i = 0; i < g_tables[t].count; ++i)
    if (static_cast<NameKey>(EquipI32(At(t, i), offset)) == key) return i;
  return -1;
}

// A found record is returned as a pointer into the table itself, so a later bind changes what it
// shows.
const uint8_t* RecordOrDefault(int t, NameKey key) {
  const int i = IndexOfKey(t, key);
  return i < 0 ? FallbackRecord(t) : At(t, i);
}

// Stops silently at max. When nothing matches it writes one 0, so a non-null out with room for one
// entry always gets a readable out[0], which ValidateForm in the game record depends on.
int ListByOwner(int t, NameKey chara, NameKey* out, int max) {
  if (!out || max <= 0) return 0;
  int n = 0;
  for (int i = 0; i < g_tables[t].count && n < max; ++i)
    if (static_cast<NameKey>(EquipI32(At(t, i), kEquipOwnerOffset)) == chara)
      out[n++] = static_cast<NameKey>(EquipI32(At(t, i), kEquipKeyOffset));
  if (n == 0) out[n++] = 0;
  return n;
}

// The order of the records in the data decides the default: the first match wins, and 0 means
// none.
NameKey FirstOfOwner(int t, NameKey chara) {
  for (int i = 0; i < g_tables[t].count; ++i)
    if (static_cast<NameKey>(EquipI32(At(t, i), kEquipOwnerOffset)) == chara)
      return static_cast<NameKey>(EquipI32(At(t, i), kEquipKeyOffset));
  return 0;
}

// Reads count and offset of an equipment block and checks that the records fit.
bool ReadBlockHeader(int t, const void* block, int size, const char* what, int32_t* count, int32_t* offset) {
  if (size < kEquipBlockHeader) {
    LOG_ERROR("gamedata", "%s refused: %d bytes hold no header", what, size);
    return false;
  }
  std::memcpy(count, block, 4);
  std::memcpy(offset, static_cast<const uint8_t*>(block) + 4, 4);
  // Summed in 64 bits, since a large count times the record size could overflow 32 bits and slip
  // under size. Ten costumes at offset 8 end at 8 + 10 * 12 = 128, so a block of 127 bytes is
  // refused.
  const int64_t end = int64_t(*offset) + int64_t(*count) * kEquipRecordSize[t];
  if (*count < 0 || *offset < kEquipBlockHeader || *offset > size || end > size) {
    LOG_ERROR("gamedata", "%s refused: %d records at offset %d do not fit %d bytes", what, *count, *offset, size);
    return false;
  }
  return true;
}

}  // namespace

int32_t EquipI32(const uint8_t* record, int offset) {
  int32_t v;
  std::memcpy(&v, record + offset, 4);
  return v;
}

void BindEquipTable(int table, const void* records, int count) {
  if (!ValidTable(table)) return;
  EquipTable& t = g_tables[table];
  // Emptying also drops the bound flag, so ValidateForm then leaves saved keys of this table alone
  // instead of clearing them.
  if (!records || count <= 0) {
    t.count = 0;
    t.bound = false;
    return;
  }
  if (count > kEquipCapacity[table]) {
    LOG_ERROR("gamedata", "EQUIP_PARAM %d: %d records cut to the table's %d", table, count, kEquipCapacity[table]);
    count = kEquipCapacity[table];
  }
  std::memcpy(t.records, records, static_cast<size_t>(count) * kEquipRecordSize[table]);
  t.count = count;
  t.bound = true;
}

bool BindEquipTableBlock(int table, const void* block, int size) {
  if (!ValidTable(table) || !block) return false;
  char what[32];
  std::snprintf(what, sizeof what, "EQUIP_PARAM %d", table);
  int32_t count = 0, offset = 0;
  // The checks come before the bind, so a refused block leaves the old records in place. A
  // well-formed block with a count of 0 passes, empties the table and still returns true.
  if (!ReadBlockHeader(table, block, size, what, &count, &offset)) return false;
  BindEquipTable(table, static_cast<const uint8_t*>(block) + offset, count);
  return true;
}

bool AppendCostumes(const void* block, int size, const char* source) {
  if (!block) return false;
  char what[96];
  std::snprintf(what, sizeof what, "EQUIP_COS of %s", source ? source : "add-on");
  int32_t count = 0, offset = 0;
  if (!ReadBlockHeader(kEquipCostumes, block, size, what, &count, &offset)) return false;
  EquipTable& t = g_tables[kEquipCostumes];
  // With 740 costumes held and 20 in the block, room is 10: ten are copied, the count ends at 750
  // and the result is still true.
  const int room = kEquipCapacity[kEquipCostumes] - t.count;
  if (count > room) {
    LOG_ERROR("gamedata", "%s: %d costumes cut to the %d left of %d", what, count, room, kEquipCapacity[0]);
    count = room;
  }
  std::memcpy(t.records + static_cast<size_t>(t.count) * kEquipRecordSize[0],
              static_cast<const uint8_t*>(block) + offset, static_cast<size_t>(count) * kEquipRecordSize[0]);
  t.count += count;
  if (count > 0) t.bound = true;
  return true;
}

int GetEquipRecordCount(int table) { return ValidTable(table) ? g_tables[table].count : 0; }
bool IsEquipTableBound(int table) { return ValidTable(table) && g_tables[table].bound; }

const uint8_t* GetEquipRecordAt(int table, int index) {
  if (!ValidTable(table) || index < 0 || index >= g_tables[table].count) return nullptr;
  return At(table, index);
}

const uint8_t* FindCostumeRecord(NameKey key) { return RecordOrDefault(kEquipCostumes, key); }
const uint8_t* FindEquipRecord(NameKey key) { return RecordOrDefault(kEquipWeapons, key); }
const uint8_t* FindTable2Record(NameKey key) { return RecordOrDefault(kEquipTable2, key); }
const uint8_t* FindAccessoryRecord(NameKey key) { return RecordOrDefault(kEquipAccessories, key); }
const uint8_t* FindProcessorRecord(NameKey key) { return RecordOrDefault(kEquipProcessors, key); }
const uint8_t* FindTable7Record(NameKey key) { return RecordOrDefault(kEquipTable7, key); }

void FindSetRecord(uint8_t* out, int index) {
  if (!out) return;
  const uint8_t* r = GetEquipRecordAt(kEquipSets, index);
  std::memcpy(out, r ? r : kZeroRecord, kSetRecordSize);
}

// Matches the id in word 0, not the position. It gives null instead of the default program record
// when nothing matches, so callers have to test the result.
const uint8_t* UpgradeProgramRecord(int id) {
  for (int i = 0; i < g_tables[kEquipPrograms].count; ++i)
    if (EquipI32(At(kEquipPrograms, i), 0) == id) return At(kEquipPrograms, i);
  return nullptr;
}

const uint8_t* GetUpgradeProgramDefaultRecord() { return kProgramDefault.bytes; }

int FindCostumeIndex(NameKey key) { return IndexOfKey(kEquipCostumes, key); }
int FindWeaponRecordIndex(NameKey key) { return IndexOfKey(kEquipWeapons, key); }
int FindAccessoryIndex(NameKey key) { return IndexOfKey(kEquipAccessories, key); }
int FindUpgradeProgramIndex(NameKey key) { return IndexOfKey(kEquipPrograms, key, kProgramKeyOffset); }
const uint8_t* GetWeaponRecordAt(int index) { return GetEquipRecordAt(kEquipWeapons, index); }

// Without owned, n is the record's position. With it, n counts down on owned weapons alone,
// because && skips the decrement for the others: if records 0, 3 and 5 are owned, n = 1 drops to 0
// at record 0 and record 3 is returned.
NameKey GetWeaponKey(int n, bool owned) {
  if (!owned) {
    const uint8_t* r = GetEquipRecordAt(kEquipWeapons, n);
    return r ? static_cast<NameKey>(EquipI32(r, 0)) : 0;
  }
  if (n < 0) return 0;
  // Ownership exists for the named weapons only, the first records of the table.
  for (int i = 0; i < kWeaponNameCount && i < g_tables[kEquipWeapons].count; ++i)
    if (IsWeaponOwned(i) && n-- == 0) return static_cast<NameKey>(EquipI32(At(kEquipWeapons, i), 0));
  return 0;
}

// Both modes stop at 272 entries although the table can hold 285. A processor counts as owned when
// the game variable named by its key is true.
NameKey GetProcessorKey(int n, bool owned) {
  const int count = g_tables[kEquipProcessors].count < kProcessorIndexMax ? g_tables[kEquipProcessors].count
                                                                          : kProcessorIndexMax;
  if (!owned) return n >= 0 && n < count ? static_cast<NameKey>(EquipI32(At(kEquipProcessors, n), 0)) : 0;
  if (n < 0) return 0;
  for (int i = 0; i < count; ++i) {
    const NameKey key = static_cast<NameKey>(EquipI32(At(kEquipProcessors, i), 0));
    if (GetGameVarBoolByHash(key) && n-- == 0) return key;
  }
  return 0;
}

NameKey GetUpgradeProgramKey(int n, bool owned) {
  const int count = g_tables[kEquipPrograms].count;
  auto key = [](int i) { return static_cast<NameKey>(EquipI32(At(kEquipPrograms, i), kProgramKeyOffset)); };
  if (!owned) return n >= 0 && n < count ? key(n) : 0;
  if (n < 0) return 0;
  // Stock is asked for by table position, so the order of the program records has to agree with
  // the stock cells.
  for (int i = 0; i < count && i < kProgramCount; ++i)
    if (GetProgramStock(i) > 0 && n-- == 0) return key(i);
  return 0;
}

int ListCostumesOf(NameKey chara, NameKey* out, int max) { return ListByOwner(kEquipCostumes, chara, out, max); }
int ListWeaponsOf(NameKey chara, NameKey* out, int max) { return ListByOwner(kEquipWeapons, chara, out, max); }
int ListTable2Of(NameKey chara, NameKey* out, int max) { return ListByOwner(kEquipTable2, chara, out, max); }

int ListAccessories(NameKey* out, int max) {
  if (!out || max <= 0) return 0;
  int n = 0;
  for (int i = 0; i < g_tables[kEquipAccessories].count && n < max; ++i)
    out[n++] = static_cast<NameKey>(EquipI32(At(kEquipAccessories, i), 0));
  if (n == 0) out[n++] = 0;
  return n;
}

int ListProcessorsOf(NameKey chara, NameKey* out, int max) {
  if (!out || max <= 0) return 0;
  int n = 0;
  out[n++] = 0;
  for (int i = 0; i < g_tables[kEquipProcessors].count && n < max; ++i)
    if (static_cast<NameKey>(EquipI32(At(kEquipProcessors, i), kEquipOwnerOffset)) == chara)
      out[n++] = static_cast<NameKey>(EquipI32(At(kEquipProcessors, i), 0));
  return n;
}

NameKey GetDefaultCostume(NameKey chara) { return FirstOfOwner(kEquipCostumes, chara); }
NameKey GetDefaultWeapon(NameKey chara) { return FirstOfOwner(kEquipWeapons, chara); }
NameKey GetDefaultTable2(NameKey chara) { return FirstOfOwner(kEquipTable2, chara); }

// Second forms alone have one: the key of "g02" gives "g02Pro00_00". Unlike the default accessory,
// the result is not looked up in the table and may have no record there.
NameKey GetDefaultProcessor(NameKey chara) {
  const int id = FindCharaId(chara);
  if (id < kCharaCount || id >= kCharaIdCount) return 0;
  char name[16];
  std::snprintf(name, sizeof name, "g%02dPro00_00", id - kCharaCount);
  return NameHash(name);
}

NameKey GetDefaultAccessory(NameKey chara) {
  const char* base = GetCharaBaseName(FindCharaId(chara));
  if (!base) return 0;
  char name[16];
  std::snprintf(name, sizeof name, "%sAcc00_00", base);
  const NameKey key = NameHash(name);
  return FindAccessoryIndex(key) >= 0 ? key : 0;
}

// The character's own accessory passes without being owned. Key 0 is refused, which is harmless in
// ValidateForm, where it just writes 0 over 0.
bool MayWearAccessory(NameKey chara, NameKey key) {
  return key != 0 && (IsAccessoryOwned(FindAccessoryIndex(key)) || key == GetDefaultAccessory(chara));
}

namespace {
FormHalf* FormOf(int id) {
  CharaSaveRecord* r = GetCharaSaveRecord(id);
  if (!r) return nullptr;
  return id < kCharaCount ? &r->formA : &r->formB;
}
}  // namespace

void SetDefaultWeapon(int id) {
  if (FormHalf* f = FormOf(id)) f->weaponKey = static_cast<int32_t>(GetDefaultWeapon(GetCharaKey(id)));
}

void SetDefaultCostume(int id) {
  if (FormHalf* f = FormOf(id)) f->costumeKey = static_cast<int32_t>(GetDefaultCostume(GetCharaKey(id)));
}

void MakeDefaultLoadout(NameKey chara, FormHalf* out) {
  if (!out) return;
  // Has to come first, as it zeroes the slots and colours not written below. Weapon, costume and
  // table 2 keys come out as 0 when their table has no record for the character, so the tables
  // should be bound before this runs.
  std::memset(out, 0, sizeof *out);
  out->weaponKey = static_cast<int32_t>(GetDefaultWeapon(chara));
  out->costumeKey = static_cast<int32_t>(GetDefaultCostume(chara));
  out->table2Key = static_cast<int32_t>(GetDefaultTable2(chara));
  out->processorKey = static_cast<int32_t>(GetDefaultProcessor(chara));
  // A character the data dresses from the start wears that accessory in its
  // first slot; the others start with all five slots empty.
  out->accessoryKeys[0] = static_cast<int32_t>(GetDefaultAccessory(chara));
  for (auto& group : out->colours) group[7] = group[8] = group[9] = 100;
}

void MakeDefaultLoadoutNormal(int i, FormHalf* out) { MakeDefaultLoadout(GetCharaKey(i), out); }
void MakeDefaultLoadoutTransformed(int i, FormHalf* out) { MakeDefaultLoadout(GetCharaKey(i + kCharaCount), out); }

// Slot order counts: the same accessories in other slots compare unequal, and so do differing
// colours of an empty slot.
bool LoadoutsEqual(const FormHalf& a, const FormHalf& b) {
  if (a.weaponKey != b.weaponKey || a.costumeKey != b.costumeKey || a.table2Key != b.table2Key ||
      a.processorKey != b.processorKey)
    return false;
  for (int s = 0; s < 5; ++s)
    if (a.accessoryKeys[s] != b.accessoryKeys[s] || std::memcmp(a.colours[s], b.colours[s], sizeof a.colours[s]) != 0)
      return false;
  return true;
}

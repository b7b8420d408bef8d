#pragma once
// The eight equipment tables of the game database. Each "EQUIP_PARAM" block
// (int32 count, int32 offset of the first record, then the records) is copied
// into its table's fixed array at boot; add-on content appends costume records.
// Lookups by key never fail: an absent key gives the table's default record.
#include <cstdint>

#include "core/name_hash.h"

struct FormHalf;

enum EquipTableId : int {
  kEquipCostumes = 0,
  kEquipWeapons = 1,
  kEquipTable2 = 2,
  kEquipAccessories = 3,
  kEquipProcessors = 4,
  kEquipPrograms = 5,
  kEquipSets = 6,
  kEquipTable7 = 7,
  kEquipTableCount = 8,
};

constexpr int kEquipRecordSize[kEquipTableCount] = {12, 24, 12, 8, 24, 72, 232, 88};
constexpr int kEquipCapacity[kEquipTableCount] = {750, 200, 54, 285, 285, 100, 125, 150};
constexpr int kWeaponRecordSize = 24;
constexpr int kProgramRecordSize = 72;
constexpr int kSetRecordSize = 232;
constexpr int kWeaponTableMax = 200;
constexpr int kProcessorIndexMax = 272;  // processors addressable by index
constexpr int kEquipBlockHeader = 8;

// Field offsets read by the game.
constexpr int kEquipKeyOffset = 0;
constexpr int kEquipOwnerOffset = 4;
constexpr int kWeaponAttackOffset = 12;
constexpr int kWeaponCapacityOffset = 16;
constexpr int kWeaponFurtherOffset = 20;
constexpr int kProcessorHpOffset = 12;
constexpr int kProcessorDefenceOffset = 16;
constexpr int kProcessorRateOffset = 20;
constexpr int kProgramKeyOffset = 4;
constexpr int kProgramLevelLimitOffset = 12;

// Copies `count` records into the table (cut at its capacity with a logged
// error). Null records or a count of 0 empty the table.
void BindEquipTable(int table, const void* records, int count);
// Binds a table from its block of `size` bytes; a null block leaves the table
// as it was. A block whose header or records do not fit is refused (false,
// logged, table unchanged); more records than the table holds are cut.
bool BindEquipTableBlock(int table, const void* block, int size);
// Appends an add-on costume block (same layout) behind the costumes bound so
// far; records past the costume capacity are cut with a logged error.
bool AppendCostumes(const void* block, int size, const char* source);
int GetEquipRecordCount(int table);
// Whether `table` holds records bound from data.
bool IsEquipTableBound(int table);
// Record n of a table, null outside the bound records.
const uint8_t* GetEquipRecordAt(int table, int index);

int32_t EquipI32(const uint8_t* record, int offset);

// Records by key; the table's default record when absent.
const uint8_t* FindCostumeRecord(NameKey key);
const uint8_t* FindEquipRecord(NameKey key);  // weapons
const uint8_t* FindTable2Record(NameKey key);
const uint8_t* FindAccessoryRecord(NameKey key);
const uint8_t* FindProcessorRecord(NameKey key);
const uint8_t* FindTable7Record(NameKey key);
// Set record `index` copied into out (232 bytes); the default when outside.
void FindSetRecord(uint8_t* out, int index);
// Upgrade program by its 1-based id; null when absent (program slots test it).
const uint8_t* UpgradeProgramRecord(int id);
const uint8_t* GetUpgradeProgramDefaultRecord();

// Indexes of keys, -1 when absent.
int FindCostumeIndex(NameKey key);
int FindWeaponRecordIndex(NameKey key);
int FindAccessoryIndex(NameKey key);
int FindUpgradeProgramIndex(NameKey key);
const uint8_t* GetWeaponRecordAt(int index);  // null outside the bound records

// Keys by position; with `owned`, the n-th owned entry. Null when none.
NameKey GetWeaponKey(int n, bool owned);
NameKey GetProcessorKey(int n, bool owned);
NameKey GetUpgradeProgramKey(int n, bool owned);

// Keys of a character's records in table order, or a single 0 when none;
// the count written (at most max).
int ListCostumesOf(NameKey chara, NameKey* out, int max);
int ListWeaponsOf(NameKey chara, NameKey* out, int max);
int ListTable2Of(NameKey chara, NameKey* out, int max);
int ListAccessories(NameKey* out, int max);
// A leading 0 (no processor), then the character's processors.
int ListProcessorsOf(NameKey chara, NameKey* out, int max);

NameKey GetDefaultCostume(NameKey chara);
NameKey GetDefaultWeapon(NameKey chara);
NameKey GetDefaultTable2(NameKey chara);
NameKey GetDefaultProcessor(NameKey chara);  // "gNNPro00_00" for second forms
// The accessory a character wears from a new game: "<chara>Acc00_00" (say
// "n00Acc00_00") when the accessory table holds that key, else 0.
NameKey GetDefaultAccessory(NameKey chara);
// Whether a character may keep `key` in an accessory slot: the story slot
// owns it, or it is the character's own.
bool MayWearAccessory(NameKey chara, NameKey key);
void SetDefaultWeapon(int id);
void SetDefaultCostume(int id);
void MakeDefaultLoadout(NameKey chara, FormHalf* out);
void MakeDefaultLoadoutNormal(int i, FormHalf* out);
void MakeDefaultLoadoutTransformed(int i, FormHalf* out);
bool LoadoutsEqual(const FormHalf& a, const FormHalf& b);

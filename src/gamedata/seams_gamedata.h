#pragma once
// Game database lookups, inventory rules and play-state resets that the save
// records call but that are built later in this folder. Each does the least
// its callers need; see docs/seams.md.
#include <cstdint>

#include "core/name_hash.h"

struct FormHalf;

// Character key by id: 0..13 "n00".."n13", 14..27 "g00".."g13", 28..34 "n99".."n93".
NameKey GetCharaKey(int id);
// A character's default loadout: table keys (none yet, so 0) and the colour defaults.
void MakeDefaultLoadout(NameKey chara, FormHalf* out);
// Points gained on reaching a level; 0 until the level table is bound.
int GetLevelPointGain(int level);
// Keys of the character's costumes / weapons in table order, or a single 0 when none.
int ListCostumesOf(NameKey chara, NameKey* out, int max);
int ListWeaponsOf(NameKey chara, NameKey* out, int max);
// Costume or other unlock variable: open when its default is 1 or it is set.
bool IsGameVarOpen(NameKey key);
// Owned accessory by key ("GET_ACCE%03d" of its index in the accessory table).
bool IsAccessoryOwnedByHash(NameKey key);

// Equipment tables: bound as arrays of fixed-size records (table 1 weapons,
// 24 bytes; table 5 upgrade programs, 72 bytes). Unbound tables have no records.
constexpr int kWeaponRecordSize = 24;
constexpr int kProgramRecordSize = 72;
constexpr int kWeaponTableMax = 200;
void BindEquipTable(int table, const void* records, int count);
// Whether the lookups of equipment table `table` (0 costumes, 1 weapons,
// 3 accessories, 5 upgrade programs) answer from bound records. Only tables 1
// and 5 are kept so far; the others count as unbound.
bool IsEquipTableBound(int table);
int FindWeaponRecordIndex(NameKey key);       // -1 when absent
const uint8_t* GetWeaponRecordAt(int index);  // null outside the bound records
const uint8_t* UpgradeProgramRecord(int id);  // by 1-based id at offset 0; null when absent

// Play state of the current play; reset after a new game.
void ResetPlayState();

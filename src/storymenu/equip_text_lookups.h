#pragma once
// Equipment numbers to the description texts the shop and the setup pages
// show in their help line, and weapon and costume keys back to numbers. Each
// kind of equipment has a constant key list; entry i is equipment number i of
// its kind, and its description is the text of that key in the equipment
// description table.
#include <cstdint>

#include "core/name_hash.h"

enum EquipKeyKind : int {
  kEquipKeyWeapon = 0,
  kEquipKeyCostume,
  kEquipKeyAccessory,
  kEquipKeyHead,
  kEquipKeyParts,
  kEquipKeyKindCount,
};

// Weapons share the game data's owned-weapon list: a weapon number means the
// same weapon to the shop, the setup pages and the ownership bits.
constexpr int kWeaponKeyCount = 86;
constexpr int kCostumeKeyCount = 126;
constexpr int kAccessoryKeyCount = 62;
constexpr int kHeadKeyCount = 64;
// Entry 0 is the empty key (no parts), then eight parts per normal form and
// ten per transformed form.
constexpr int kPartsKeyCount = 253;

// The number of keys of a kind (0 for another kind), and key i of it: null
// outside the list. The data builder writes its description rows from the
// same lists.
int GetEquipKeyCount(int kind);
const char* GetEquipKey(int kind, int i);

// Occurrence n of key in the equipment description table; null when absent.
const char* GetEquipDescText(const char* key, int n);

// The first weapon whose key hashes to `key`; 0 when none does, as callers
// index with the result directly.
int FindWeaponIndex(NameKey key);
// The same over the costume keys (the database's costume table has its own
// lookup, which answers -1).
int FindCostumeKeyIndex(NameKey key);

// The head (parts) description number of entry b of character id `chara`'s
// head (parts) list: the lists follow the characters in id order. Parts
// entries count from 1, entry 0 being no parts.
int HeadDescIndex(int chara, int b);
int PartsDescIndex(int chara, int b);

// Descriptions of equipment number i; the empty text for an index outside
// the kind's list, null when the key has no text.
const char* GetWeaponDescText(int i);
const char* GetHeadDescText(int i);
const char* GetCostumeDescText(int i);
const char* GetAccessoryDescText(int i);
const char* GetPartsDescText(int i);
// Occurrence n of "UPD_PRG" in the description table; empty for n < 0.
const char* GetProgramDescText(int n);

// The description of entry n of a shop category: 0 weapons, 1 items, 2
// accessories, 3 upgrade programs, 4 upgrade codes; empty for n < 0 or
// another category.
const char* GetShopEntryDescText(int category, int n);

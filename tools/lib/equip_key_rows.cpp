/*
 * Makes database rows from the constant equipment key lists. EquipKeyRows finds the list for a
 * kind's name, walks it by index and splits each key into owner, number and variant. Keys and
 * owners are stored as name hashes, and the demo values are worked out from the number and
 * variant, so the same lists give the same rows.
 */
#include "lib/equip_key_rows.h"

#include <cstdio>
#include <stdexcept>

#include "core/name_hash.h"
#include "storymenu/equip_text_lookups.h"

namespace {

// Database table numbers, which are separate from the kEquipKey list numbers: the list tells where
// keys come from, the table where the row goes.
constexpr int kCostumeTable = 0, kWeaponTable = 1, kAccessoryTable = 3, kPartsTable = 4;

int32_t Hash(const std::string& s) { return static_cast<int32_t>(NameHash(s.c_str())); }

// "n03Wep01_00": the owner "n03", the number 1 and the variant 0.
struct KeyParts {
  std::string owner;
  int number = 0;
  int variant = 0;
};
KeyParts Split(const std::string& key) {
  KeyParts p;
  const std::size_t underscore = key.rfind('_');
  // The two characters before the last underscore are read as the number, so an underscore nearer
  // the start would leave too few. In "n03Wep01_00" it is at index 8, and the number starts at 6.
  if (underscore == std::string::npos || underscore < 2)
    throw std::runtime_error("equipment key without a number: " + key);
  p.number = std::stoi(key.substr(underscore - 2, 2));
  p.variant = std::stoi(key.substr(underscore + 1));
  p.owner = key.substr(0, 3);
  return p;
}

struct Kind {
  const char* name;
  int list;
};
constexpr Kind kKinds[] = {
    {"weapon", kEquipKeyWeapon}, {"costume", kEquipKeyCostume}, {"accessory", kEquipKeyAccessory},
    {"head", kEquipKeyHead},     {"parts", kEquipKeyParts},
};

const Kind& FindKind(const std::string& name) {
  for (const Kind& k : kKinds)
    if (name == k.name) return k;
  throw std::runtime_error("no equipment key list named " + name);
}

}  // namespace

std::vector<EquipKeyRow> EquipKeyRows(const std::string& kindName) {
  const Kind& kind = FindKind(kindName);
  // The heads' table is smaller than their list: it holds only what the
  // source gives it.
  if (kind.list == kEquipKeyHead) throw std::runtime_error("head keys get no rows of their own");
  std::vector<EquipKeyRow> rows;
  for (int i = 0; i < GetEquipKeyCount(kind.list); ++i) {
    const std::string key = GetEquipKey(kind.list, i);
    if (key.empty()) continue;
    const KeyParts p = Split(key);
    EquipKeyRow row;
    switch (kind.list) {
      // Weapon number 1 with variant 0 gets attack 110 and capacity 8.
      case kEquipKeyWeapon:
        // key, owner, weapon number, attack, program capacity, further
        row = {kWeaponTable, {Hash(key), Hash(p.owner), p.number, 100 + 10 * p.number, 8 + 2 * p.variant, 0}};
        break;
      case kEquipKeyCostume: row = {kCostumeTable, {Hash(key), Hash(p.owner), p.variant}}; break;
      // The second word is the key's place in the list counted from 1, so skipped empty keys still
      // count.
      case kEquipKeyAccessory: row = {kAccessoryTable, {Hash(key), i + 1}}; break;
      // Only parts arrive here, since heads were refused above. Number 2 gets hp 200 and defence
      // 15.
      default:
        // key, owner, value, hp, defence, rate
        row = {kPartsTable, {Hash(key), Hash(p.owner), p.number, 100 + 50 * p.number, 5 + 5 * p.number, 100}};
        break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

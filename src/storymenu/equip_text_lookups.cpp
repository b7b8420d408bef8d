/*
 * Turns equipment indices and name hashes into keys and description texts. The key lists of all
 * five kinds are built together on first use, and a key's position in its list is its index
 * everywhere else. The index formulas for heads and parts repeat the order in which the lists are
 * filled, so list builders, counts and formulas must change together. Texts are then found by key
 * and occurrence.
 */
#include "storymenu/equip_text_lookups.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/inventory.h"
#include "gamedata/text_tables.h"

namespace {

static_assert(kWeaponKeyCount == kWeaponNameCount, "one weapon list for the shop, the setup and ownership");

constexpr int kFormCount = 14;

// "n00".."n13" for the normal forms, "g00".."g13" for the transformed ones.
std::string FormCode(bool transformed, int chara) {
  char code[8];
  std::snprintf(code, sizeof code, "%c%02d", transformed ? 'g' : 'n', chara);
  return code;
}

// Form "n03", kind "Cos", number 2 and variant 1 give "n03Cos02_01"; accessories pass an empty
// form, as in "faceAcc05_00".
std::string Key(const std::string& form, const char* kind, int number, int variant) {
  char key[32];
  std::snprintf(key, sizeof key, "%s%s%02d_%02d", form.c_str(), kind, number, variant);
  return key;
}

// Normal forms wear seven costumes (three of set 0, one of set 1, three of
// set 2), transformed forms two of set 0.
std::vector<std::string> CostumeKeys() {
  std::vector<std::string> keys;
  for (int c = 0; c < kFormCount; ++c) {
    const std::string form = FormCode(false, c);
    for (int v = 0; v < 3; ++v) keys.push_back(Key(form, "Cos", 0, v));
    keys.push_back(Key(form, "Cos", 1, 0));
    for (int v = 0; v < 3; ++v) keys.push_back(Key(form, "Cos", 2, v));
  }
  for (int c = 0; c < kFormCount; ++c)
    for (int v = 0; v < 2; ++v) keys.push_back(Key(FormCode(true, c), "Cos", 0, v));
  return keys;
}

// Face, body and arm accessories 00-13, 00-13 and 00-12, head ones 00-20.
std::vector<std::string> AccessoryKeys() {
  std::vector<std::string> keys;
  const struct {
    const char* kind;
    int count;
  } kinds[] = {{"faceAcc", 14}, {"bodyAcc", 14}, {"armAcc", 13}, {"headAcc", 21}};
  for (const auto& k : kinds)
    for (int i = 0; i < k.count; ++i) keys.push_back(Key("", k.kind, i, 0));
  return keys;
}

// Normal forms have three heads each, transformed forms 0-7 two and 8-13 one.
std::vector<std::string> HeadKeys() {
  std::vector<std::string> keys;
  for (int c = 0; c < kFormCount; ++c)
    for (int h = 0; h < 3; ++h) keys.push_back(Key(FormCode(false, c), "head", h, 0));
  for (int c = 0; c < kFormCount; ++c)
    for (int h = 0; h < (c < 8 ? 2 : 1); ++h) keys.push_back(Key(FormCode(true, c), "head", h, 0));
  return keys;
}

// The empty key, then eight parts per normal form and ten per transformed
// form: the quests' part sets address the transformed forms' parts 2-9.
std::vector<std::string> PartsKeys() {
  std::vector<std::string> keys{""};
  for (int c = 0; c < kFormCount; ++c)
    for (int p = 0; p < 8; ++p) keys.push_back(Key(FormCode(false, c), "Parts", p, 0));
  for (int c = 0; c < kFormCount; ++c)
    for (int p = 0; p < 10; ++p) keys.push_back(Key(FormCode(true, c), "Parts", p, 0));
  return keys;
}

struct KeyList {
  std::vector<std::string> names;
  std::vector<NameKey> hashes;
};

// Built once and never changed afterwards, which keeps the pointers GetEquipKey returns valid
// until the program ends.
const std::array<KeyList, kEquipKeyKindCount>& Lists() {
  static const std::array<KeyList, kEquipKeyKindCount> lists = [] {
    std::array<KeyList, kEquipKeyKindCount> out;
    for (int i = 0; i < kWeaponKeyCount; ++i) out[kEquipKeyWeapon].names.emplace_back(GetWeaponName(i));
    out[kEquipKeyCostume].names = CostumeKeys();
    out[kEquipKeyAccessory].names = AccessoryKeys();
    out[kEquipKeyHead].names = HeadKeys();
    out[kEquipKeyParts].names = PartsKeys();
    for (KeyList& l : out)
      for (const std::string& n : l.names) l.hashes.push_back(NameHash(n.c_str()));
    return out;
  }();
  return lists;
}

// GetEquipKey checks its index against these constants and not the list sizes, so a count larger
// than its list would read past the end.
constexpr int kCounts[kEquipKeyKindCount] = {kWeaponKeyCount, kCostumeKeyCount, kAccessoryKeyCount, kHeadKeyCount,
                                             kPartsKeyCount};

// Returns the first match. An unknown key gives 0, which callers can't tell from a real match on
// entry 0.
int IndexOf(int kind, NameKey key) {
  const std::vector<NameKey>& hashes = Lists()[kind].hashes;
  for (int i = 0; i < static_cast<int>(hashes.size()); ++i)
    if (hashes[i] == key) return i;
  return 0;
}

const char* DescOf(int kind, int i) {
  const char* key = GetEquipKey(kind, i);
  return key ? GetEquipDescText(key, 0) : "";
}

}  // namespace

int GetEquipKeyCount(int kind) { return kind >= 0 && kind < kEquipKeyKindCount ? kCounts[kind] : 0; }

const char* GetEquipKey(int kind, int i) {
  if (i < 0 || i >= GetEquipKeyCount(kind)) return nullptr;
  return Lists()[kind].names[i].c_str();
}

const char* GetEquipDescText(const char* key, int n) { return GameTextFind(kTextArmsInfo, key, n); }

int FindWeaponIndex(NameKey key) { return IndexOf(kEquipKeyWeapon, key); }
int FindCostumeKeyIndex(NameKey key) { return IndexOf(kEquipKeyCostume, key); }

// Characters 14 and up are the transformed forms, and b counts from 0. Normal heads fill 0-41, the
// two-headed forms 14-21 follow from 42 and the one-headed forms from 58: character 15 with b 1
// gives 45, "g01head01_00".
int HeadDescIndex(int chara, int b) {
  if (chara < kFormCount) return 3 * chara + b;
  return chara > 21 ? chara + 36 + b : 2 * chara + 14 + b;
}

// Here b counts from 1, because the list's first entry shifts the parts by one. Character 2 with b
// 3 gives 19, "n02Parts02_00"; character 14 with b 1 gives 113, the first transformed part.
int PartsDescIndex(int chara, int b) { return chara < kFormCount ? 8 * chara + b : 10 * chara - 28 + b; }

const char* GetWeaponDescText(int i) { return DescOf(kEquipKeyWeapon, i); }
const char* GetHeadDescText(int i) { return DescOf(kEquipKeyHead, i); }
const char* GetCostumeDescText(int i) { return DescOf(kEquipKeyCostume, i); }
const char* GetAccessoryDescText(int i) { return DescOf(kEquipKeyAccessory, i); }
const char* GetPartsDescText(int i) { return DescOf(kEquipKeyParts, i); }

// Programs share one key and differ only by occurrence, so n goes to the text search instead of a
// key list.
const char* GetProgramDescText(int n) { return n < 0 ? "" : GetEquipDescText("UPD_PRG", n); }

const char* GetShopEntryDescText(int category, int n) {
  // Needed before the switch: in category 1 an n of -1 would otherwise become occurrence 0.
  if (n < 0) return "";
  switch (category) {
    case 0: return GetWeaponDescText(n);
    case 1:
      // Occurrence 0 of "USE_R" is no item kind: item kind n is occurrence n + 1.
      return GetEquipTextByName("USE_R", n + 1);
    case 2: return GetAccessoryDescText(n);
    case 3: return GetProgramDescText(n);
    case 4: return GetEquipTextByName("UPD_CODE_HELP", n);
    default: return "";
  }
}

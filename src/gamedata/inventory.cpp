/*
 * Enforces the rules for money, goods and quest pickups on top of counts stored in the game record
 * and in game variables. A purchase makes its checks first, then takes the price and adds the
 * goods. During a quest, g_slots holds pointers into the item records, g_used logs what was
 * consumed, and the g_pending arrays hold pickups until ApplyAllPending grants them.
 * RebuildItemSlots has to run before the slot queries reflect the saved slots, and
 * SnapshotItemStock before RestoreItemStock or ApplyUsedItems.
 */
#include "gamedata/inventory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/achievements.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/text_tables.h"

namespace {

// Each string is both a game variable name and the input to NameHash in GrantWeaponByKey, and its
// index is the number of the owned bit, so entries must not be moved or respelled.
const char* const kWeaponNames[kWeaponNameCount] = {
    "n00Wep00_00", "n00Wep01_00", "n00Wep02_00", "n00Wep04_00", "n01Wep00_00", "n01Wep01_00", "n01Wep02_00",
    "n01Wep04_00", "n02Wep00_00", "n02Wep01_00", "n02Wep02_00", "n02Wep04_00", "n03Wep00_00", "n03Wep01_00",
    "n03Wep02_00", "n03Wep04_00", "n04Wep00_00", "n04Wep01_00", "n04Wep02_00", "n04Wep04_00", "n05Wep00_00",
    "n05Wep01_00", "n05Wep02_00", "n05Wep04_00", "n06Wep00_00", "n06Wep01_00", "n06Wep02_00", "n06Wep04_00",
    "n07Wep00_00", "n07Wep01_00", "n07Wep02_00", "n07Wep04_00", "n08Wep00_00", "n08Wep00_01", "n08Wep00_02",
    "n08Wep00_03", "n09Wep00_00", "n09Wep00_01", "n09Wep00_02", "n09Wep00_03", "n10Wep00_00", "n10Wep01_00",
    "n10Wep02_00", "n10Wep04_00", "n11Wep00_00", "n11Wep01_00", "n11Wep02_00", "n11Wep04_00", "n12Wep00_00",
    "n12Wep00_01", "n12Wep01_00", "n12Wep02_00", "n13Wep00_00", "n13Wep00_01", "n13Wep00_02", "n13Wep00_03",
    "g00Wep00_00", "g00Wep01_00", "g01Wep00_00", "g01Wep01_00", "g02Wep00_00", "g02Wep01_00", "g03Wep00_00",
    "g03Wep01_00", "g04Wep01_00", "g04Wep00_01", "g05Wep00_00", "g05Wep01_00", "g06Wep00_00", "g06Wep01_00",
    "g07Wep00_00", "g07Wep01_00", "g08Wep00_00", "g08Wep00_01", "g09Wep00_00", "g09Wep00_01", "g10Wep00_00",
    "g10Wep00_01", "g11Wep00_00", "g11Wep01_00", "g12Wep00_00", "g12Wep01_00", "g13Wep00_00", "g13Wep00_01",
    "g13Wep00_02", "g13Wep00_03"};

// Indexed by kind: kind 1 stops at 10, kind 18 at 1. Kind 0 has limit 0, so it counts as full with
// nothing in stock, and AddItem and BuyItem refuse it.
const int kCarryLimits[kItemKindCount] = {0, 10, 5, 3, 2, 2, 1, 5, 3, 3, 2, 5, 3, 5, 3, 5, 3, 2, 1};

struct ItemKindRow {
  int buy = 0, sell = 0;
};
// Prices are 0 until the two setters fill them, and BuyItem charges nothing for a kind whose price
// was not set.
ItemKindRow g_itemKinds[kItemKindCount];

// An empty slot has kind 0 and a null stock. Here count is the number placed in the slot, while
// stock points at the record's entry for the kind, whose own count is the whole stock.
struct ItemSlot {
  int16_t kind;
  int16_t count;
  ItemRecord* stock;
};
ItemSlot g_slots[kItemSlotCount];

struct StockBackup {
  int16_t kind, count;
};
StockBackup g_stockBackup[kItemKindCount];

struct UsedItem {
  int16_t kind, remaining;
};
// One entry per kind used since the last SnapshotItemStock; kind 0 marks a free entry.
UsedItem g_used[kItemSlotCount];

int g_pendingPrograms[kPendingProgramCount];
int g_pendingCodes[kCodeCount];
// A set pickup marks its first processor here and the others in g_pendingFurther. GetPending reads
// this array alone, so a set of 28 shows as one entry, while ApplyAllPending grants from both.
uint8_t g_pendingFirst[kPendingProcessorFlags];
uint8_t g_pendingFurther[kPendingProcessorFlags];
uint8_t g_pendingSets[kPendingSetFlags];

bool ValidKind(int kind) { return kind >= 0 && kind < kItemKindCount; }
bool ValidProgram(int i) { return i >= 0 && i < kProgramCount; }
bool ValidCode(int i) { return i >= 0 && i < kCodeCount; }

// The buffer holds the longest name built here for any int: "UPD_CODE_" has 9 characters and an
// int at most 11.
std::string Format(const char* format, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

std::string AccessoryVar(int n) { return Format("GET_ACCE%03d", n); }

int CountBits(bool (*test)(int), int n) {
  int c = 0;
  for (int i = 0; i < n; ++i) c += test(i);
  return c;
}

// Counts the recorded owned bits, not the game variables. SellWeapon clears the variable and does
// not touch the bit, so a weapon bought and sold again still counts towards the 50.
void CheckWeaponCount() {
  if (CountBits(IsWeaponOwnedBit, kWeaponNameCount) >= 50) UnlockAchievement(11);
}
void CheckAccessoryCount() {
  if (CountBits(IsAccessoryOwnedBit, kAccessoryCountedBits) >= 20) UnlockAchievement(12);
}

// The position in this list is the costume index, so the order of the calls is part of the data.
// It begins "n00Cos02_00", "n00Cos02_01", "n00Cos02_02", "n00Cos00_00". The calls add up to 105
// names, which must equal kCostumeNameCount, the bound GetCostumeName checks before it indexes the
// list.
std::vector<std::string> BuildCostumeNames() {
  std::vector<std::string> v;
  auto add = [&](const char* chara, int cos, int first, int last) {
    for (int k = first; k <= last; ++k) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%sCos%02d_%02d", chara, cos, k);
      v.push_back(buf);
    }
  };
  auto six = [&](const char* c) {
    add(c, 2, 0, 2);
    add(c, 0, 0, 2);
  };
  auto four = [&](const char* c) {
    add(c, 2, 0, 2);
    add(c, 0, 0, 0);
  };
  six("n00");
  six("n01");
  add("n02", 2, 0, 3);
  add("n02", 0, 0, 2);
  for (const char* c : {"n03", "n04", "n05", "n06", "n07"}) six(c);
  for (const char* c : {"n08", "n09", "n10", "n11", "n12"}) four(c);
  add("n13", 2, 0, 2);
  for (const char* c : {"g00", "g01", "g02", "g03", "g04", "g05", "g06", "g07"}) add(c, 0, 0, 1);
  four("g08");
  four("g09");
  for (const char* c : {"g10", "g11", "g12"}) add(c, 0, 0, 1);
  add("g13", 2, 0, 2);
  return v;
}

const std::vector<std::string>& CostumeNames() {
  static const std::vector<std::string> v = BuildCostumeNames();
  return v;
}

const std::vector<NameKey>& RewardKeys() {
  // Index 0 is "USE_N", 1 to 52 are the programs and 53 to 135 the codes, so code 10 sits at 63.
  // The total of 1 + 52 + 83 must stay equal to kRewardKeyCount, the bound GetRewardKey checks.
  static const std::vector<NameKey> keys = [] {
    std::vector<NameKey> k{NameHash("USE_N")};
    for (int i = 0; i < 52; ++i) k.push_back(NameHash(Format("UPD_PRG_%02d", i).c_str()));
    for (int i = 0; i < kCodeCount; ++i) k.push_back(NameHash(Format("UPD_CODE_%02d", i).c_str()));
    return k;
  }();
  return keys;
}

// Whether the listed codes are in stock n times over; a null key needs nothing.
bool HaveCodeList(const NameKey keys[5], const int counts[5], int n) {
  for (int k = 0; k < 5; ++k) {
    if (!keys[k]) continue;
    // A key that is not a code gives a negative index and fails the whole list. With n = 3 and a
    // count of 2, at least 6 must be in stock.
    const int c = FindCodeIndex(keys[k]);
    if (c < 0 || counts[k] < 0 || GetCodeStock(c) < n * counts[k]) return false;
  }
  return true;
}

}  // namespace

// ---- money

int GetMoney() { return GetMoneyField(); }

void AddMoney(int delta) {
  // The sum is made in 64 bits so that a large delta cannot overflow before the clamp. With 300
  // held, a delta of -500 leaves 0 and reports nothing, which is why the buying functions compare
  // GetMoney with the price first.
  const int64_t total = std::clamp<int64_t>(int64_t(GetMoneyField()) + delta, 0, kMoneyMax);
  SetMoneyField(static_cast<int>(total));
  if (total >= 100000) UnlockAchievement(15);
}

// ---- weapons and accessories

const char* GetWeaponName(int i) { return i >= 0 && i < kWeaponNameCount ? kWeaponNames[i] : nullptr; }

bool IsWeaponOwned(int i) { return GetWeaponName(i) && GetGameVarBool(kWeaponNames[i]); }

bool BuyWeapon(int i, int price) {
  // A weapon whose ownership the variable table cannot hold would be paid for
  // and never given.
  if (!GetWeaponName(i) || !FindGameVarDef(kWeaponNames[i]) || GetMoney() < price) return false;
  AddMoney(-price);
  SetGameVar(kWeaponNames[i], 1);
  SetWeaponOwnedBit(i);
  CheckWeaponCount();
  return true;
}

bool SellWeapon(int i, int price) {
  if (!IsWeaponOwned(i)) return false;
  AddMoney(price);
  SetGameVar(kWeaponNames[i], 0);
  return true;
}

// A variable that is already set ends the call early. A key that matches no weapon name still has
// its variable set, but no owned bit changes.
void GrantWeaponByKey(NameKey key) {
  if (GetGameVarBoolByHash(key)) return;
  SetGameVarByHash(key, 1);
  for (int i = 0; i < kWeaponNameCount; ++i)
    if (NameHash(kWeaponNames[i]) == key) SetWeaponOwnedBit(i);
  CheckWeaponCount();
}

bool IsAccessoryOwned(int n) { return n >= 0 && GetGameVarBool(AccessoryVar(n).c_str()); }

bool IsAccessoryOwnedByHash(NameKey key) { return key != 0 && GetGameVarBoolByHash(key); }

bool BuyAccessory(int n, int price) {
  // As for weapons: no sale of what the variable table cannot record.
  if (n < 0 || !FindGameVarDef(AccessoryVar(n).c_str()) || GetMoney() < price) return false;
  AddMoney(-price);
  SetGameVar(AccessoryVar(n).c_str(), 1);
  SetAccessoryOwnedBit(n);
  CheckAccessoryCount();
  return true;
}

bool SellAccessory(int n, int price) {
  if (!IsAccessoryOwned(n)) return false;
  AddMoney(price);
  SetGameVar(AccessoryVar(n).c_str(), 0);
  return true;
}

void GrantAccessory(int n) {
  if (n < 0 || IsAccessoryOwned(n)) return;
  SetGameVar(AccessoryVar(n).c_str(), 1);
  SetAccessoryOwnedBit(n);
  CheckAccessoryCount();
}

void CheckCollectionAchievements() {
  if (AreAllPartsObtained()) UnlockAchievement(10);
  CheckAccessoryCount();
  CheckWeaponCount();
}

// ---- items

void SetItemBuyPrice(int kind, int price) {
  if (ValidKind(kind)) g_itemKinds[kind].buy = price;
}
void SetItemSellPrice(int kind, int price) {
  if (ValidKind(kind)) g_itemKinds[kind].sell = price;
}
int GetItemCount(int kind) { return ValidKind(kind) ? GetItemRecord(kind)->count : 0; }
int GetItemCarryLimit(int kind) { return ValidKind(kind) ? kCarryLimits[kind] : 0; }
// An invalid kind gives false, not full, so code that adds items must test ValidKind as well.
bool IsItemFull(int kind) { return ValidKind(kind) && GetItemCount(kind) >= GetItemCarryLimit(kind); }

void AddItem(int kind) {
  if (!ValidKind(kind) || IsItemFull(kind)) return;
  ItemRecord* r = GetItemRecord(kind);
  // The field named unknown carries the kind: GetNthOwnedItemKind returns it and SellItem finds
  // the price by it. RemoveItem zeroes it with the last item, so it has to be written again when
  // stock returns.
  r->unknown = static_cast<int16_t>(kind);
  ++r->count;
}

void RemoveItem(int kind) {
  if (!ValidKind(kind)) return;
  ItemRecord* r = GetItemRecord(kind);
  if (r->count <= 0) return;
  if (--r->count == 0) r->unknown = 0;
}

bool BuyItem(int kind) {
  // A full kind would take the money and add nothing.
  if (!ValidKind(kind) || IsItemFull(kind) || GetMoney() < g_itemKinds[kind].buy) return false;
  AddMoney(-g_itemKinds[kind].buy);
  AddItem(kind);
  return true;
}

bool SellItem(int kind) {
  // Nothing owned, nothing to pay for.
  if (!ValidKind(kind) || GetItemCount(kind) <= 0) return false;
  // Has to be read before RemoveItem, which may zero it. If the stored kind is invalid, the item
  // still goes but pays 0.
  const int stored = GetItemRecord(kind)->unknown;
  AddMoney(ValidKind(stored) ? g_itemKinds[stored].sell : 0);
  RemoveItem(kind);
  return true;
}

int CountOwnedItemKinds() {
  int n = 0;
  for (int k = 0; k < kItemKindCount; ++k) n += GetItemRecord(k)->count > 0;
  return n;
}

// The short circuit lowers n only for kinds in stock. With kinds 2, 5 and 7 owned and n = 1, kind
// 2 brings n to 0 and the search ends at record 5. A negative n, or one past the last owned kind,
// gives -1.
int GetNthOwnedItemKind(int n) {
  for (int k = 0; k < kItemKindCount; ++k)
    if (GetItemRecord(k)->count > 0 && n-- == 0) return GetItemRecord(k)->unknown;
  return -1;
}

// ---- quest item slots

void RebuildItemSlots() {
  // Packs the saved cells to the front: cells 4, 0, 7 become slots 0 and 1 if both kinds are in
  // stock. CountItemSlots and PickUpItem rely on there being no gaps. A positive kind that is out
  // of range or out of stock is also erased from its saved cell.
  std::memset(g_slots, 0, sizeof g_slots);
  int next = 0;
  for (int s = 0; s < kItemSlotCount; ++s) {
    int16_t* saved = GetItemSlotCell(s);
    const int kind = *saved;
    if (kind <= 0) continue;
    if (!ValidKind(kind) || GetItemRecord(kind)->count <= 0) {
      *saved = 0;
      continue;
    }
    ItemRecord* r = GetItemRecord(kind);
    // The number placed may exceed what is left, so 5 placed with 3 in stock gives a slot count of
    // 3.
    g_slots[next++] = {static_cast<int16_t>(kind), std::min(r->placed, r->count), r};
  }
}

// Stops at the first empty slot, so the result is also the index of the next free one, as
// PickUpItem uses it.
int CountItemSlots() {
  int n = 0;
  while (n < kItemSlotCount && g_slots[n].kind != 0) ++n;
  return n;
}

int GetItemSlotKind(int i) { return i >= 0 && i < kItemSlotCount ? g_slots[i].kind : 0; }
int GetItemSlotCount(int i) { return i >= 0 && i < kItemSlotCount && g_slots[i].stock ? g_slots[i].count : 0; }
bool IsItemSlotUsable(int i) { return GetItemSlotKind(i) != 0 && GetItemSlotCount(i) > 0; }

// Writes the record's placed field too, so a later RebuildItemSlots finds the same number as long
// as the stock covers it. The value is stored as given, without a clamp.
void SetItemSlotCount(int i, int n) {
  if (i < 0 || i >= kItemSlotCount || !g_slots[i].stock) return;
  g_slots[i].count = static_cast<int16_t>(n);
  g_slots[i].stock->placed = static_cast<int16_t>(n);
}

namespace {
// Kind 0 matches an empty slot. The callers cope with that: GetSlotCountOfKind gives 0, and
// IsSlotKindFull gives true because the stock pointer is null.
int SlotOfKind(int kind) {
  for (int s = 0; s < kItemSlotCount; ++s)
    if (g_slots[s].kind == kind) return s;
  return -1;
}
}  // namespace

int GetSlotCountOfKind(int kind) {
  if (kind < 0) return 0;
  const int s = SlotOfKind(kind);
  return s < 0 ? 0 : g_slots[s].count;
}

// For a kind already in a slot the carry limit decides; for another kind the question is whether a
// slot is free.
bool IsSlotKindFull(int kind) {
  const int s = SlotOfKind(kind);
  if (s >= 0) return !g_slots[s].stock || g_slots[s].stock->count >= GetItemCarryLimit(kind);
  return CountItemSlots() >= kItemSlotCount;
}

// Raises the stock but not the slot's count. A kind new to the slots therefore starts at count 0,
// and IsItemSlotUsable stays false until a number is placed. The IsSlotKindFull test also ensures
// that CountItemSlots gives a valid index for the new slot.
void PickUpItem(int kind) {
  if (!ValidKind(kind) || kind == 0 || IsSlotKindFull(kind)) return;
  int s = SlotOfKind(kind);
  if (s < 0) {
    s = CountItemSlots();
    g_slots[s] = {static_cast<int16_t>(kind), 0, GetItemRecord(kind)};
  }
  ItemRecord* r = g_slots[s].stock;
  r->unknown = static_cast<int16_t>(kind);
  ++r->count;
}

// Takes one from the stock and from the slot found by kind. When that slot runs out, the gap is
// closed at the index passed in, so slot and kind must name the same entry. An index out of range
// leaves the emptied slot where it is.
void UseSlotItem(int slot, int kind) {
  if (kind <= 0) return;
  const int s = SlotOfKind(kind);
  if (s < 0 || !g_slots[s].stock) return;
  --g_slots[s].stock->count;
  --g_slots[s].count;
  // Keeps the latest remainder for each kind: using kind 4 twice from a slot count of 3 ends with
  // the entry {4, 1}.
  for (UsedItem& u : g_used) {
    if (u.kind == 0 || u.kind == kind) {
      u = {static_cast<int16_t>(kind), g_slots[s].count};
      break;
    }
  }
  if (g_slots[s].count > 0) return;
  g_slots[s].count = 0;
  if (slot < 0 || slot >= kItemSlotCount) return;
  for (int k = slot; k + 1 < kItemSlotCount; ++k) g_slots[k] = g_slots[k + 1];
  g_slots[kItemSlotCount - 1] = {};
}

// Also empties the use log, so ApplyUsedItems covers just the uses made after this call.
void SnapshotItemStock() {
  for (int k = 0; k < kItemKindCount; ++k) g_stockBackup[k] = {GetItemRecord(k)->unknown, GetItemRecord(k)->count};
  std::memset(g_used, 0, sizeof g_used);
}

void RestoreItemStock() {
  for (int k = 0; k < kItemKindCount; ++k) {
    GetItemRecord(k)->unknown = g_stockBackup[k].kind;
    GetItemRecord(k)->count = g_stockBackup[k].count;
  }
}

// UseSlotItem leaves the placed field and the saved cells alone; they catch up here from the log.
// A kind with nothing remaining is removed from its saved cells, so the next RebuildItemSlots
// skips it.
void ApplyUsedItems() {
  for (const UsedItem& u : g_used) {
    if (u.kind <= 0 || !ValidKind(u.kind)) continue;
    GetItemRecord(u.kind)->placed = u.remaining;
    if (u.remaining > 0) continue;
    for (int s = 0; s < kItemSlotCount; ++s)
      if (*GetItemSlotCell(s) == u.kind) *GetItemSlotCell(s) = 0;
  }
}

void ClearItems() {
  std::memset(g_slots, 0, sizeof g_slots);
  for (int s = 0; s < kItemSlotCount; ++s) *GetItemSlotCell(s) = 0;
  for (int k = 0; k < kItemKindCount; ++k) {
    // The kind is stamped even though the count is 0, whereas RemoveItem leaves 0 here. Ownership
    // must be read from count, not from this field.
    GetItemRecord(k)->unknown = static_cast<int16_t>(k);
    GetItemRecord(k)->count = 0;
  }
}

// ---- upgrade programs

int GetProgramStock(int i) { return ValidProgram(i) ? GetProgramStockCell(i)->count : 0; }
bool IsProgramFull(int i) { return GetProgramStock(i) >= kStockMax; }
bool IsProgramOwned(int i) { return GetProgramStock(i) > 0; }

int CountOwnedPrograms() {
  int n = 0;
  for (int i = 0; i < kProgramCount; ++i) n += IsProgramOwned(i);
  return n;
}

void AddProgram(int i) {
  if (ValidProgram(i) && GetProgramStock(i) <= kStockMax - 1) ++GetProgramStockCell(i)->count;
}

void RemoveProgram(int i) {
  if (!ValidProgram(i) || GetProgramStock(i) <= 0) return;
  ProgramStockCell* c = GetProgramStockCell(i);
  // Copies of a program share one level. It returns to the default with the last copy, so a copy
  // gained later does not inherit the old level.
  if (--c->count == 0) c->level = static_cast<uint8_t>(GetProgramDefaultLevel(i));
}

int GetProgramLevel(int i) { return ValidProgram(i) ? GetProgramStockCell(i)->level : 0; }
void SetProgramLevel(int i, int level) {
  if (ValidProgram(i)) GetProgramStockCell(i)->level = static_cast<uint8_t>(level);
}

int GetProgramDefaultLevel(int i) {
  // The program slots read the same level field (an int16 of the record).
  const uint8_t* r = UpgradeProgramRecord(i + 1);
  if (!r) return 0;
  int16_t level;
  // Copied bytewise because a field at a byte offset need not be aligned for an int16 read.
  // Programs count from 0 here, while the record is asked for by i + 1.
  std::memcpy(&level, r + kProgramLevelLimitOffset, 2);
  return level;
}

// Steps down in a circle. With a default of 9, level 3 becomes 2 and level 0 becomes 8, one below
// the default.
void StepProgramLevelDown(int i) {
  if (!ValidProgram(i)) return;
  const int level = GetProgramLevel(i);
  SetProgramLevel(i, level == 0 ? GetProgramDefaultLevel(i) - 1 : level - 1);
}

bool BuyProgram(int i, int price) {
  if (!ValidProgram(i) || GetProgramStock(i) > kStockMax - 1 || GetMoney() < price) return false;
  AddMoney(-price);
  AddProgram(i);
  return true;
}

bool SellProgram(int i, int price) {
  if (GetProgramStock(i) <= 0) return false;
  AddMoney(price);
  RemoveProgram(i);
  return true;
}

bool FuseProgram(int i, int price, const NameKey codeKeys[5], const int codeCounts[5], int n) {
  // The whole fee and every code pay for n programs, so all n must fit under
  // the cap: a fusion the cap would cut short is refused before anything is
  // taken.
  if (!ValidProgram(i) || !codeKeys || !codeCounts || n <= 0 || price < 0 || GetProgramStock(i) + n > kStockMax ||
      GetMoney() < price || !HaveCodeList(codeKeys, codeCounts, n))
    return false;
  // HaveCodeList has already resolved each nonzero key and checked its stock, so the index is not
  // tested again. With n = 2 and a count of 3, six of that code go.
  for (int k = 0; k < 5; ++k)
    if (codeKeys[k]) RemoveCodes(FindCodeIndex(codeKeys[k]), n * codeCounts[k]);
  AddMoney(-price);
  for (int k = 0; k < n; ++k) AddProgram(i);
  return true;
}

NameKey GetUpgradeProgramNameKey(int n) { return NameHash(Format("UPD_PRG_%02d", n).c_str()); }

// ---- upgrade codes

int GetCodeStock(int i) { return ValidCode(i) ? *GetMaterialCountCell(i) : 0; }
bool IsCodeFull(int i) { return GetCodeStock(i) >= kStockMax; }
void AddCode(int i) {
  if (ValidCode(i) && GetCodeStock(i) < kStockMax) ++*GetMaterialCountCell(i);
}
void RemoveCode(int i) {
  if (ValidCode(i) && GetCodeStock(i) > 0) --*GetMaterialCountCell(i);
}
void RemoveCodes(int i, int n) {
  if (!ValidCode(i) || n <= 0) return;
  int16_t* c = GetMaterialCountCell(i);
  *c = static_cast<int16_t>(std::max(0, *c - n));
}

int CountOwnedCodes() {
  int n = 0;
  for (int i = 0; i < kCodeCount; ++i) n += GetCodeStock(i) > 0;
  return n;
}

int GetNthOwnedCode(int n) {
  for (int i = 0; i < kCodeCount; ++i)
    if (GetCodeStock(i) > 0 && n-- == 0) return i;
  return -1;
}

bool BuyCode(int i, int price) {
  if (!ValidCode(i) || IsCodeFull(i) || GetMoney() < price) return false;
  AddMoney(-price);
  AddCode(i);
  return true;
}

bool SellCode(int i, int price) {
  if (GetCodeStock(i) <= 0) return false;
  AddMoney(price);
  RemoveCode(i);
  return true;
}

bool HaveCodes(const NameKey keys[5], const int counts[5], int n) {
  return keys && counts && HaveCodeList(keys, counts, n);
}

// Wraps one key in the five-entry form. A key of 0 is skipped by HaveCodeList, so the answer is
// then true.
bool HaveCode(NameKey key, int n) {
  const NameKey keys[5] = {key, 0, 0, 0, 0};
  const int counts[5] = {1, 0, 0, 0, 0};
  return HaveCodeList(keys, counts, n);
}

// Depends on the code texts standing in one unbroken run in index order. If "UPD_CODE_00" is at
// row 200, a key at row 212 is code 12, and one at row 283 lies past the last code and gives -1.
int FindCodeIndex(NameKey key) {
  const int first = FindTableTextIndex(kTextItemName, NameHash("UPD_CODE_00"), 0);
  const int at = FindTableTextIndex(kTextItemName, key, 0);
  if (first < 0 || at < 0 || at - first >= kCodeCount) return -1;
  return at - first;
}

NameKey GetUpgradeCodeKey(int n) { return NameHash(Format("UPD_CODE_%02d", n).c_str()); }

// ---- costumes

const char* GetCostumeName(int i) { return i >= 0 && i < kCostumeNameCount ? CostumeNames()[i].c_str() : nullptr; }
// An index without a name counts as open, so true does not prove that the costume exists.
bool IsCostumeOpen(int i) { return !GetCostumeName(i) || GetGameVarBool(CostumeNames()[i].c_str()); }
void OpenCostume(int i) {
  if (GetCostumeName(i)) SetGameVar(CostumeNames()[i].c_str(), 1);
}

bool IsGameVarOpen(NameKey key) {
  const GameVarDef* def = FindGameVarDefByHash(key);
  if (def && def->defaultValue == 1) return true;
  return GetGameVarBoolByHash(key);
}

// ---- grants collected during a quest

int ExpandSet(int a, int out[28]) {
  if (!out) return 0;
  if (a >= 0 && a <= 7) {
    int n = 0;
    // Indexes below 112 lie in rows of eight, one for each a; from 112 on, in rows of ten whose
    // last eight belong to the sets. For a = 3 the loops give 3, 11 up to 107, then 117, 127 up to
    // 247, which fills the 28 entries of out.
    for (int k = 0; k <= 13; ++k) out[n++] = a + 8 * k;
    for (int k = 14; k <= 27; ++k) out[n++] = a + 10 * k - 26;
    return n;
  }
  // From 8 on, a names one of the two leading indexes in a row of ten: 8 gives 112, 9 gives 113,
  // 10 gives 122. The last that fits is 39 with 263; 40 gives 272 and is refused.
  const int index = ((a - 8) / 2) * 10 + (a - 8) % 2 + 112;
  if (index < 0 || index >= kPendingProcessorFlags) return 0;
  out[0] = index;
  return 1;
}

void AddPending(int type, int n) {
  switch (type) {
    case 2: {
      int list[28];
      const int count = ExpandSet(n, list);
      for (int k = 0; k < count; ++k) (k == 0 ? g_pendingFirst : g_pendingFurther)[list[k]] = 1;
      break;
    }
    case 3:
      if (n >= 0 && n < kPendingProgramCount) ++g_pendingPrograms[n];
      break;
    case 4:
      if (ValidCode(n)) ++g_pendingCodes[n];
      break;
    case 5:
      if (n >= 0 && n < kPendingSetFlags) g_pendingSets[n] = 1;
      break;
    default: break;
  }
}

// An item reaches the stock at once, while types 2 to 5 wait in the pending arrays. Other types
// are ignored.
void GrantByPickup(int type, int n) {
  if (type == 1)
    PickUpItem(n);
  else if (type >= 2 && type <= 5)
    AddPending(type, n);
}

// An unknown type gives -1, but a bad index within a known type gives 0.
int GetPending(int type, int i) {
  switch (type) {
    case 2: return i >= 0 && i < kPendingProcessorFlags ? g_pendingFirst[i] : 0;
    case 3: return i >= 0 && i < kPendingProgramCount ? g_pendingPrograms[i] : 0;
    case 4: return ValidCode(i) ? g_pendingCodes[i] : 0;
    case 5: return i >= 0 && i < kPendingSetFlags ? g_pendingSets[i] : 0;
    default: return -1;
  }
}

void ClearAllPending() {
  std::memset(g_pendingCodes, 0, sizeof g_pendingCodes);
  std::memset(g_pendingPrograms, 0, sizeof g_pendingPrograms);
  std::memset(g_pendingFirst, 0, sizeof g_pendingFirst);
  std::memset(g_pendingFurther, 0, sizeof g_pendingFurther);
  std::memset(g_pendingSets, 0, sizeof g_pendingSets);
}

void GrantProcessor(int i) {
  if (i < 0 || i >= kPendingProcessorFlags) return;
  const NameKey key = GetProcessorKey(i, false);
  if (key) SetGameVarByHash(key, 1);
  if (AreAllPartsObtained()) UnlockAchievement(10);
}

// Leaves the pending arrays filled, so a second call without ClearAllPending adds the codes and
// programs again. The stock cap still holds: with 98 of a code in stock and 3 pending, one is
// added and two are lost.
void ApplyAllPending() {
  for (int i = 0; i < kCodeCount; ++i)
    for (int k = 0; k < g_pendingCodes[i]; ++k) AddCode(i);
  for (int i = 0; i < kPendingProgramCount; ++i)
    for (int k = 0; k < g_pendingPrograms[i]; ++k) AddProgram(i);
  for (int i = 0; i < kPendingProcessorFlags; ++i) {
    if (g_pendingFirst[i]) GrantProcessor(i);
    if (g_pendingFurther[i]) GrantProcessor(i);
  }
  for (int i = 0; i < kPendingSetFlags; ++i)
    if (g_pendingSets[i]) ObtainTreasure(i);
}

NameKey GetRewardKey(int i) { return i >= 0 && i < kRewardKeyCount ? RewardKeys()[i] : 0; }

// ---- new game

void ResetInventoryForNewGame() {
  ClearItems();
  for (int i = 0; i < kCodeCount; ++i) *GetMaterialCountCell(i) = 0;
  // Pending codes and programs go with the stock, or a later ApplyAllPending would carry them into
  // the new game.
  std::memset(g_pendingCodes, 0, sizeof g_pendingCodes);
  for (int i = 0; i < kProgramCount; ++i) GetProgramStockCell(i)->count = 0;
  std::memset(g_pendingPrograms, 0, sizeof g_pendingPrograms);
  ClearPlayerNameSet();
  SetMoneyField(0);
  ResetTimeSlotForNewGame();
}

void ResetGameRecordForMenu() {
  // The defaults come first so that the equipment check works on the fresh record and not on the
  // old one.
  InitGameRecord(false);
  ValidateCharaEquipment();
}

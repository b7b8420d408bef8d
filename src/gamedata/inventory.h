#pragma once
// Inventory rules: money, owned weapons and accessories, consumable items and
// their quest item slots, upgrade programs and codes, costumes, and the
// grants that pickups collect during a quest. The counts live in the game
// record and in game variables; this unit owns the caps, prices and checks.
#include <cstdint>

#include "core/name_hash.h"

constexpr int kMoneyMax = 9999999;
constexpr int kWeaponNameCount = 86;
constexpr int kAccessoryCountedBits = 80;
constexpr int kItemKindCount = 19;
constexpr int kStockMax = 99;
constexpr int kCodeCount = 83;
constexpr int kPendingProgramCount = 52;
constexpr int kPendingProcessorFlags = 272;
constexpr int kPendingSetFlags = 125;
constexpr int kCostumeNameCount = 105;
constexpr int kRewardKeyCount = 136;

// Money
int GetMoney();
void AddMoney(int delta);  // clamped to 0..9,999,999; 100,000 or more unlocks 15

// Weapons (0..85) and accessories (number n: variable "GET_ACCE%03d")
const char* GetWeaponName(int i);
bool IsWeaponOwned(int i);
bool BuyWeapon(int i, int price);
bool SellWeapon(int i, int price);
void GrantWeaponByKey(NameKey key);
bool IsAccessoryOwned(int n);
// The game variable named by the key (weapons, parts and processors too).
bool IsAccessoryOwnedByHash(NameKey key);
bool BuyAccessory(int n, int price);
bool SellAccessory(int n, int price);
void GrantAccessory(int n);
// The collection achievements: 10 (every part obtained), 12 (20 accessories
// recorded) and 11 (50 weapons recorded).
void CheckCollectionAchievements();

// Items (kind 0..18; -1 no item)
void SetItemBuyPrice(int kind, int price);
void SetItemSellPrice(int kind, int price);
int GetItemCount(int kind);
int GetItemCarryLimit(int kind);
bool IsItemFull(int kind);
void AddItem(int kind);
void RemoveItem(int kind);
bool BuyItem(int kind);
bool SellItem(int kind);
int CountOwnedItemKinds();
int GetNthOwnedItemKind(int n);

// Quest item slots
void RebuildItemSlots();
int CountItemSlots();
int GetItemSlotKind(int i);
int GetItemSlotCount(int i);
bool IsItemSlotUsable(int i);
void SetItemSlotCount(int i, int n);
int GetSlotCountOfKind(int kind);
bool IsSlotKindFull(int kind);
void PickUpItem(int kind);
void UseSlotItem(int slot, int kind);
void SnapshotItemStock();
void RestoreItemStock();
void ApplyUsedItems();
void ClearItems();

// Upgrade programs (0..52)
int GetProgramStock(int i);
inline int GetProgramMax() { return kStockMax; }
bool IsProgramFull(int i);
bool IsProgramOwned(int i);
int CountOwnedPrograms();
void AddProgram(int i);
void RemoveProgram(int i);
int GetProgramLevel(int i);
void SetProgramLevel(int i, int level);
int GetProgramDefaultLevel(int i);
void StepProgramLevelDown(int i);
bool BuyProgram(int i, int price);
bool SellProgram(int i, int price);  // refused when none is in stock
bool FuseProgram(int i, int price, const NameKey codeKeys[5], const int codeCounts[5], int n);
NameKey GetUpgradeProgramNameKey(int n);

// Upgrade codes (0..82)
int GetCodeStock(int i);
bool IsCodeFull(int i);
void AddCode(int i);
void RemoveCode(int i);
void RemoveCodes(int i, int n);
int CountOwnedCodes();
int GetNthOwnedCode(int n);
bool BuyCode(int i, int price);
bool SellCode(int i, int price);  // refused when none is in stock
bool HaveCodes(const NameKey keys[5], const int counts[5], int n);
bool HaveCode(NameKey key, int n);
int FindCodeIndex(NameKey key);  // -1 when the key or "UPD_CODE_00" has no text
NameKey GetUpgradeCodeKey(int n);

// Costumes (0..104 of the costume name table)
const char* GetCostumeName(int i);
bool IsCostumeOpen(int i);
void OpenCostume(int i);
// A costume or other unlock variable: open when its default is 1 or it is set.
bool IsGameVarOpen(NameKey key);

// Grants collected during a quest
void GrantByPickup(int type, int n);
void AddPending(int type, int n);
int GetPending(int type, int i);
void ClearAllPending();
void ApplyAllPending();
void GrantProcessor(int i);
// Processor indexes set a stands for; the count written (28 or 1, 0 when none).
int ExpandSet(int a, int out[28]);
// The result screens' reward keys: "USE_N", "UPD_PRG_00".."51", "UPD_CODE_00".."82".
NameKey GetRewardKey(int i);

// New game
void ResetInventoryForNewGame();
// The menu's fresh record: the game record's defaults, then each character's
// equipment checked against the tables as after a load.
void ResetGameRecordForMenu();

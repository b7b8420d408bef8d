#pragma once
// The story slot record: one 0x8000-byte block that a story save file carries
// byte for byte, so every offset here is part of the file format.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/name_hash.h"

static_assert(std::endian::native == std::endian::little,
              "save records are stored as they lie in memory and are little-endian on disk");

constexpr int kCharaCount = 14;  // characters; ids 14..27 are their second forms
constexpr int kCharaIdCount = 28;
constexpr int kPairCount = 91;  // unordered pairs of 14 characters
constexpr int kUnlockNoticeMax = 100;
constexpr int kGameVarBankBytes = 7680;
constexpr int kEquipSlotRecords = 112;
constexpr int kProgramCount = 53;
constexpr int kMaterialCount = 83;
constexpr int kItemRecordCount = 19;
constexpr int kItemSlotCount = 10;
constexpr int kCharaMaxLevel = 99;
constexpr int kAbilityMax = 20;
constexpr int kCharaPointsMax = 9999999;
constexpr float kPlayTimeCap = 215999940.0f;  // 999 h 59 min 59 s in 1/60 s frames
constexpr int kGameRecordFormat = 100;

struct FormHalf {  // 136 bytes: one form's loadout
  int32_t weaponKey;
  int32_t costumeKey;
  int32_t table2Key;
  int32_t processorKey;      // 0 for the first form
  int32_t accessoryKeys[5];  // 0 = empty slot
  int16_t colours[5][10];
};
static_assert(sizeof(FormHalf) == 136);
static_assert(offsetof(FormHalf, accessoryKeys) == 16);
static_assert(offsetof(FormHalf, colours) == 36);

struct CharaSaveRecord {  // 300 bytes
  FormHalf formA;         // character id i
  FormHalf formB;         // character id i + 14
  int32_t level;
  int32_t experience;
  uint8_t abilities[4];
  int32_t points;
  int32_t unknown288;  // initialised only; kept as saved
  int32_t unknown292;
  uint8_t spare[4];  // not copied by SetCharaSaveRecord
};
static_assert(sizeof(CharaSaveRecord) == 300);
static_assert(offsetof(CharaSaveRecord, formB) == 136);
static_assert(offsetof(CharaSaveRecord, level) == 272);
static_assert(offsetof(CharaSaveRecord, abilities) == 280);
static_assert(offsetof(CharaSaveRecord, points) == 284);
static_assert(offsetof(CharaSaveRecord, spare) == 296);

// Travels in the online room packet as well, so the layout is fixed.
struct CharaSetupRecord {  // 164 bytes
  int16_t charaId;
  uint8_t unused[2];
  FormHalf form;
  int32_t level;
  int32_t experience;
  uint8_t abilities[4];
  uint8_t programSlots[12];
};
static_assert(sizeof(CharaSetupRecord) == 164);
static_assert(offsetof(CharaSetupRecord, form) == 4);
static_assert(offsetof(CharaSetupRecord, level) == 140);
static_assert(offsetof(CharaSetupRecord, abilities) == 148);
static_assert(offsetof(CharaSetupRecord, programSlots) == 152);

struct UnlockNotice {
  int32_t kind;
  uint32_t key;
};

struct ProgramSlotRecord {  // 12 bytes per equipment
  uint8_t ids[6];           // 1..53, 0 empty
  uint8_t levels[6];
};
static_assert(sizeof(ProgramSlotRecord) == 12);

struct ProgramStockCell {
  uint8_t count;  // 0..99
  uint8_t level;  // level of the copy in use
};

struct ItemRecord {
  int16_t unknown;
  int16_t count;
  int16_t placed;  // count placed in item slots
};
static_assert(sizeof(ItemRecord) == 6);

struct GameRecord {
  int32_t format;
  float playTime;
  CharaSaveRecord charas[kCharaCount];
  int32_t pairCounters[kPairCount];
  int32_t unlockNoticeCount;
  UnlockNotice unlockNotices[kUnlockNoticeMax];
  uint8_t storyBank[kGameVarBankBytes];
  ProgramSlotRecord programSlots[kEquipSlotRecords];
  ProgramStockCell programStock[kProgramCount];
  int16_t materialCounts[kMaterialCount];
  ItemRecord items[kItemRecordCount];
  int16_t itemSlots[kItemSlotCount];
  int16_t multiRank;
  int32_t multiClearCount;
  int32_t storyClearCount;
  int32_t multiPoints;
  int32_t money;
  uint32_t weaponBits[4];
  uint32_t accessoryBits[3];
  uint8_t rest[0x8000 - 0x3A04];
};
static_assert(offsetof(GameRecord, playTime) == 0x0004);
static_assert(offsetof(GameRecord, charas) == 0x0008);
static_assert(offsetof(GameRecord, pairCounters) == 0x1070);
static_assert(offsetof(GameRecord, unlockNoticeCount) == 0x11DC);
static_assert(offsetof(GameRecord, unlockNotices) == 0x11E0);
static_assert(offsetof(GameRecord, storyBank) == 0x1500);
static_assert(offsetof(GameRecord, programSlots) == 0x3300);
static_assert(offsetof(GameRecord, programStock) == 0x3840);
static_assert(offsetof(GameRecord, materialCounts) == 0x38AA);
static_assert(offsetof(GameRecord, items) == 0x3950);
static_assert(offsetof(GameRecord, itemSlots) == 0x39C2);
static_assert(offsetof(GameRecord, multiRank) == 0x39D6);
static_assert(offsetof(GameRecord, multiClearCount) == 0x39D8);
static_assert(offsetof(GameRecord, storyClearCount) == 0x39DC);
static_assert(offsetof(GameRecord, multiPoints) == 0x39E0);
static_assert(offsetof(GameRecord, money) == 0x39E4);
static_assert(offsetof(GameRecord, weaponBits) == 0x39E8);
static_assert(offsetof(GameRecord, accessoryBits) == 0x39F8);
static_assert(sizeof(GameRecord) == 0x8000);

// Record and size
GameRecord* GetGameRecord();
int GetGameRecordSize();

// Character records; ids 14..27 fold onto 0..13.
CharaSaveRecord* GetCharaSaveRecord(int id);
void SetCharaSaveRecord(int id, const CharaSaveRecord* source);
void SetCharaLevelExp(int id, int level, int experience);
int GetCharaAbility(int id, int n);
void SetCharaAbility(int id, int n, int value);
int GetCharaPoints(int id);
int AddCharaPoints(int id, int delta);
bool GetCharaSetup(int id, CharaSetupRecord* out);
void ResetFormHalf(FormHalf* half, CharaSaveRecord* tail);
void ResetCharaRecord(CharaSaveRecord* record);
CharaSaveRecord* GetCharaRecordAt(int index);

// Bonds
int PairIndex(int a, int b);  // -1 for equal or out-of-range ids
void AddPairCounter(int a, int b);
int GetPairCounter(int a, int b);
int GetBondRank(int a, int b);

// Play time
void AddPlayTime();
// The overlay task's play-time count (update pass 1).
inline void PlayTimeTick() { AddPlayTime(); }
float GetPlayTime();
int SplitPlayTime(int* seconds, int* minutes, int* hours);

// Counters, money and bits
int GetStoryClearCount();
void SetStoryClearCount(int n);
bool HasTotalClears(int n);
void AddMultiClearCount();
bool HasMultiClears(int n);
int GetMultiRank();
void ResetMultiProgress();
int GetMultiPoints();
void AddMultiPoints(int delta);
int GetMoneyField();
void SetMoneyField(int value);
void SetWeaponOwnedBit(int n);
bool IsWeaponOwnedBit(int n);
void SetAccessoryOwnedBit(int n);
bool IsAccessoryOwnedBit(int n);

// Inventory cells
ProgramStockCell* GetProgramStockCell(int index);
int16_t* GetMaterialCountCell(int index);
ItemRecord* GetItemRecord(int index);
int16_t* GetItemSlotCell(int index);
void SetItemSlot(int slot, int item);
void ClearItemSlot(int slot);
int FindItemSlot(int item);
int GetItemPlacedCount(int item);
void SetItemPlacedCount(int item, int n);

// Unlock notices
int GetUnlockNoticeCount();
void SetUnlockNoticeCount(int n);
void ClearUnlockNotices();
UnlockNotice* GetUnlockNoticeEntry(int i);
bool FindUnlockNotice(uint32_t key, int kind);

// Whole record
void InitGameRecord(bool keepProgress);
void ValidateCharaEquipment();
// The HUD's support-character selection, which a new game resets and
// ValidateCharaEquipment revalidates last (filled by the HUD; either may be
// null, and an unset one does nothing).
struct SupportCharaHooks {
  void (*reset)() = nullptr;
  void (*check)() = nullptr;
};
// Gives the previous hooks (null: none).
const SupportCharaHooks* SetSupportCharaHooks(const SupportCharaHooks* hooks);
// The weapon (costume) of character id 0-13 (form A) or 14-27 (form B) becomes
// the character's first in the weapon (costume) table; nothing without one.
void ResetCharaWeapon(int id);
void ResetCharaCostume(int id);
// Clamps every value of a freshly loaded record to the ranges the game uses,
// so that a damaged or edited file cannot drive an index outside a table.
// Returns false (and leaves the record untouched) when it is not a record at all.
bool SanitizeGameRecord(GameRecord* record);

#pragma once
// A character's data: everything its body needs besides models and motions,
// read from the parameter entries of its resource set's archives: the action,
// attack and AI tables, the parameter rows, the parts and target points, the
// attachment points of weapons and accessories, the breakable parts, the scale
// table, the link entries and the part resource table.
//
// Rows and entries that are kept as they are point into the archive data, which
// stays loaded while the set is in use; nothing is ever written into it.
#include <cstddef>
#include <cstdint>

#include "chara/chara_tables.h"
#include "chara/param_block.h"
#include "stage/hit_test.h"

struct CatSlot;
class CCatAsset;

constexpr int kAttachSlotCount = 8;  // "EQWP_0", "EQWP_1", "INWP_0".."INWP_5"
constexpr int kAccessoryCount = 5;
constexpr int kPosInfoBones = 18;
constexpr int kPartResourceRows = 17;
constexpr int kPartOptionParts = 8;
constexpr int kPartOptionPairs = 8;
constexpr int kCharaParamRowSize = 48;
constexpr int kScaleEntrySize = 20;
constexpr int kLinkEntrySize = 60;
constexpr int kAttachRecordSize = 72;
constexpr int kPartBreakRecordSize = 24;

// The archives of a resource set the build reads (null: not loaded).
struct CharaArchives {
  const CatSlot* main = nullptr;
  const CatSlot* motion = nullptr;
  const CatSlot* mainModel = nullptr;
  const CatSlot* headParts = nullptr;
  const CatSlot* weapon = nullptr;
  const CatSlot* bodyParts = nullptr;
  const CatSlot* accessories[kAccessoryCount] = {};
};

struct WeaponAttachment {
  std::int32_t boneKey;
  Vec4 position;
  Vec4 rotation;  // radians
  Vec4 scale;
  std::int32_t word;
  std::uint8_t present;
  std::uint8_t shown;
};

struct AccessoryAttachment {
  std::int32_t bone;  // 0 to 17
  Vec4 position;      // whole units
  Vec4 rotation;      // whole degrees
  Vec4 scale;         // hundredths
};

// An entry of a "POSINFO" bone.
struct PosInfoEntry {
  std::int32_t boneKey;
  Vec4 position;
  Vec4 rotation;  // degrees
  Vec4 scale;
  std::int32_t word;
  std::uint8_t flag;
  std::uint8_t present;
};

struct PartResourceRow {
  std::int16_t modelCount;
  std::int16_t size;
  std::int16_t third;
};

struct PartOptionRecord {
  std::int8_t pairs[kPartOptionPairs][2];  // {model slot, mesh index}
  std::int32_t pairCount;
};

struct PartOptionEntry {
  PartOptionRecord options[2];
  std::int32_t partId;
  std::int32_t optionCount;
};

struct CharaParamHeader {
  std::int32_t first;
  std::int32_t rowCount;
  std::int32_t words[2];  // words[0]: the character's group (a name key, 0 none)
};

struct CharaData {
  const CCatAsset* pool = nullptr;
  ActionTable action;
  MotionLookup motionLookup;
  AttackTable attack;
  AiBlock ai;
  CharaParamHeader paramHeader;
  const std::uint8_t* paramRows;  // rowCount rows of 48 bytes
  ParamBlockRef parts;
  // The parts as the stage's hit tests read them (the same bytes, checked
  // for those tests too).
  HitPartTable hitParts;
  ParamBlockRef targets;
  WeaponAttachment weapons[kAttachSlotCount];
  AccessoryAttachment accessories[kAccessoryCount];
  std::int32_t scaleCount;
  const std::uint8_t* scaleEntries;
  std::int32_t charaClass;
  std::int32_t markerKind;
  std::int32_t linkCount;
  const std::uint8_t* linkEntries;
  PartResourceRow partRows[kPartResourceRows];
  PartOptionEntry partOptions[kPartOptionParts];
  CharaArchives archives;
  bool facial;
};

// Clears every table (action-row links -1, the built-in parts and targets).
void ClearCharaData(CharaData* data);
// Builds the data from the set's archives; `player` picks the weapon archive as
// the fallback archive. Entries that are malformed are refused one by one
// (logged with `who`); their tables stay cleared.
void BuildCharaData(CharaData* data, const CharaArchives& archives, bool player, const char* who);

bool IsLargeChara(const CharaData& data);
bool HasFacialData(const CharaData& data);
// The row whose int16 key (byte 4) equals key, else the row with the smallest
// key; null without rows.
const std::uint8_t* FindCharaParamRow(const CharaData& data, std::int32_t key);
inline std::int32_t GetCharaClass(const CharaData& data) { return data.charaClass; }
inline std::int32_t GetMarkerKind(const CharaData& data) { return data.markerKind; }
// Record i of a "POSINFO" entry (72-byte records from byte 16); the caller has
// checked that the record lies inside the entry.
PosInfoEntry ReadPosInfoRecord(const std::uint8_t* entry, int i);
// Index 0 to 17 of a "POSINFO" bone name key; 0 when unknown.
int FindBoneIndex(std::int32_t boneKey);
// The bone name of a "POSINFO" bone index (0 to 17); null outside.
const char* PosInfoBoneName(int index);
int FindPartIndex(const CharaData& data, std::int32_t partId);
// For each of the 8 entries with a part id its option 0 record (null
// otherwise); true when any part has options.
bool ListPartOptions(const CharaData& data, const PartOptionRecord* out[kPartOptionParts]);
const PartOptionRecord* GetPartOptionRecord(const CharaData& data, int part, int option);

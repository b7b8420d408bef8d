#pragma once
// How a character acts, read from three parameter entries of its archives: the
// action table ("ANIME": action rows, their timed event lists, motion and
// camera-motion keys, sound lists, colour variants), the attack table
// ("ATTACK": attack chain groups and the hit data of each attack) and the AI
// block ("AI", read by the scripted brain).
//
// The loaders never write into the archive image, which other resource sets
// may share: every list is copied into a store owned by its table, and the
// records that refer to one another keep indices (checked, -1 for none) that
// the accessors below resolve. A table rebuilt from the same archive starts
// over from the untouched image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chara/character_records.h"
#include "core/math.h"

struct CatSlot;
class CKmo;
class CKcm;

constexpr int kCharaActionCount = 224;
constexpr int kActionKeyLists = 8;  // 0-6 motion keys, 7 camera-motion keys
constexpr int kActionMotionLists = 7;
constexpr int kActionKeyCapacity = 44;
constexpr int kActionSlotPairs = 5;
constexpr int kColorVariantCapacity = 20;
constexpr int kAttackKinds = 6;
constexpr int kAttackGroupEntries = 26;
constexpr int kAttackHitEntries = 128;
constexpr int kHitDataLists = 17;
constexpr int kAiRecords = 100;

// A sound name and the cue found for it (-1 when none).
struct SoundNameRecord {
  char name[32];
  std::int32_t cue;
};
static_assert(sizeof(SoundNameRecord) == 36);

// Eight references into the first sound list: the indices as read and the
// checked indices (-1 when the index lies outside the list).
struct SoundSetRecord {
  std::int32_t index[8];
  std::int32_t resolved[8];
};
static_assert(sizeof(SoundSetRecord) == 64);

struct ActionRefLists {
  std::vector<SoundNameRecord> s1;
  std::vector<SoundSetRecord> s2;
  std::vector<SoundNameRecord> s3;
};

// Sound record i of a list, or null when i lies outside it.
const SoundNameRecord* RefListS1(const ActionRefLists& lists, std::int32_t i);
const SoundSetRecord* RefListS2(const ActionRefLists& lists, std::int32_t i);
const SoundNameRecord* RefListS3(const ActionRefLists& lists, std::int32_t i);
// Reference k (0-7) of a second-list record, or null.
const SoundNameRecord* SoundSetEntry(const ActionRefLists& lists, const SoundSetRecord* set, int k);

struct ActionRow {
  std::int32_t links[8];  // motion links, -1 none
  std::int32_t words[7];
};
static_assert(sizeof(ActionRow) == 60);

struct ActionSlotPair {
  std::int32_t key;        // name key of an attachment slot name
  std::int32_t modelSlot;  // -1 until mapped
};

struct ActionKeyList {
  std::int32_t count;
  std::int32_t keys[kActionKeyCapacity];
};

// Red, green, blue, alpha in 0-255 steps per colour.
struct ColorVariantRecord {
  std::int32_t key;
  std::uint16_t colors[3][4];
};
static_assert(sizeof(ColorVariantRecord) == 28);

// Record sizes of the 36 lists of an action event record (0-based); list 28 is
// never in the data.
extern const std::uint16_t kActionEventListSizes[ActionEventRecord::kListCount];
constexpr int kActionEventAbsentList = 28;
// The lists whose records carry references: sound lists (fix-up of 80-byte
// records), the third sound list (48-byte records) and the chained 28-byte
// records.
constexpr int kActionSoundList = 4;
constexpr int kActionVoiceList = 5;
constexpr int kActionChainList = 35;
// Lists of an action record the effects and sounds of an action read: timed
// effects (20-byte records), bone effects (80-byte records), the sound events
// (kActionSoundList), the voice-set events (20-byte records) and the
// voice-choice events (kActionVoiceList).
constexpr int kActionTimedEffectList = 2;
constexpr int kActionBoneEffectList = 3;
constexpr int kActionVoiceSetList = 6;

struct ActionTable {
  std::int32_t version = 0;
  ActionRefLists refs;
  ActionSlotPair slots[kActionSlotPairs];
  ActionKeyList keyLists[kActionKeyLists];
  ActionRow rows[kCharaActionCount];
  ActionEventRecord events[kCharaActionCount];
  std::int32_t colorCount = 0;
  ColorVariantRecord colors[kColorVariantCapacity];
  // The records of every event list, copied from the entry; the lists' offsets
  // resolve against it (offset 0 is never a record).
  std::vector<std::uint8_t> store;

  ActionImage Image() const { return ActionImage{store.data(), store.size()}; }
};

// The motion and camera-motion objects of a character's key lists.
struct MotionLookup {
  const ActionTable* table = nullptr;
  const CKmo* motions[kActionMotionLists][kActionKeyCapacity] = {};
  const CKcm* cameras[kActionKeyCapacity] = {};
};

// One entry of an attack chain group: 13 records of 20 bytes whose meaning
// belongs to the attack chain lookup.
struct AttackChainEntry {
  std::uint8_t records[13][20];
};
static_assert(sizeof(AttackChainEntry) == 260);

// The hit data of one attack: 17 lists (count, offset into the attack store).
struct HitDataEntry {
  ActionList lists[kHitDataLists];
};
static_assert(sizeof(HitDataEntry) == 136);

extern const std::uint16_t kHitDataListSizes[kHitDataLists];
constexpr int kHitDataVersionedList = 8;  // only from version 103 on
constexpr int kHitDataAttackList = 4;     // 136-byte records
constexpr int kHitDataShotList = 5;       // 112-byte records
constexpr int kHitDataBlastList = 6;      // 180-byte records
constexpr int kHitDataChainList = 16;     // 36-byte records: the condition list
// Lists of an attack's hit data the permissions read: the cancel, jump and
// turn windows (36-byte records), the hold records (36 bytes, from version
// 103 on), the homing windows (24 bytes) and the air-carry factor (16 bytes).
constexpr int kHitDataWindowList = 1;
constexpr int kHitDataHoldList = 8;
constexpr int kHitDataHomingList = 13;
constexpr int kHitDataAirCarryList = 15;
// The speed windows of an attack (32-byte records): the motion speed moves
// toward a target while the frame lies in a window.
constexpr int kHitDataSpeedList = 7;
// Timed-effect cues of an attack (24-byte records): a timed effect the
// character takes when the frame reaches the cue's time.
constexpr int kHitDataTimedEffectCueList = 14;

struct AttackTable {
  std::int32_t version = 0;
  AttackChainEntry groups[kAttackKinds][kAttackGroupEntries];
  std::int32_t groupCounts[kAttackKinds] = {};
  ActionRefLists refs;
  std::int32_t hitCount = 0;
  HitDataEntry hits[kAttackHitEntries];
  std::vector<std::uint8_t> store;

  ActionImage Image() const { return ActionImage{store.data(), store.size()}; }
};

struct AiBlock {
  std::uint8_t header[12];
  std::uint8_t rules[kAiRecords][88];
  std::int32_t count;
  std::uint8_t records[kAiRecords][144];
};
static_assert(sizeof(AiBlock) == 12 + 8800 + 4 + 14400);

// The records of the AI block as the scripted brain reads them. The header
// holds the near, mid and far distances; there is one level record per enemy
// level (from level 1) and up to 100 entries.
struct AiLevelRecord {
  static constexpr int kGroundThink = 10;  // think interval on the ground, bands 0 to 3
  static constexpr int kAirThink = 14;     // in the air, bands 0 to 3
  static constexpr int kReactionGroundThink = 18;
  static constexpr int kReactionAirThink = 19;
  static constexpr int kAirRecoverChance = 20;  // percent
  std::int32_t words[22];
};
static_assert(sizeof(AiLevelRecord) == 88);

// A condition of an entry, or a trigger of one of its follow-ups.
struct AiCondition {
  std::int32_t type, a, b;
};

struct AiEntryRecord {
  std::int32_t action;  // the action number the entry plays
  std::int32_t unused;
  AiCondition conditions[4];
  AiCondition triggers[3][2];  // two per follow-up
  std::int32_t key;
  std::int32_t next[3];  // key of the entry each follow-up leads to (below 0: none)
};
static_assert(sizeof(AiEntryRecord) == 144);

struct AiDistances {
  std::int32_t nearDistance, midDistance, farDistance;
};
static_assert(sizeof(AiDistances) == sizeof(AiBlock::header));

// Copies of the block's records; the level is clamped to the block's 100
// records and the entry must lie below the block's count.
AiDistances GetAiDistances(const AiBlock& block);
AiLevelRecord GetAiLevelRecord(const AiBlock& block, int index);
AiEntryRecord GetAiEntryRecord(const AiBlock& block, int index);

// The loaders: each clears its table first; without data the table stays
// cleared. A malformed entry (a count that is negative or runs past the entry,
// a truncated record) is refused with a logged error naming `who` and the
// entry, and its table is left cleared. True when the entry was taken (or
// absent).
void ClearActionTable(ActionTable* table);
bool LoadActionTable(ActionTable* table, const void* data, std::size_t size, const char* who);
void ClearAttackTable(AttackTable* table);
bool LoadAttackTable(AttackTable* table, const void* data, std::size_t size, const char* who);
bool LoadAiBlock(AiBlock* block, const void* data, std::size_t size, const char* who);

// Looks each key of the motion lists up in the motion archive (camera motions
// for list 7).
void BuildMotionLookup(MotionLookup* lookup, const ActionTable* table, const CatSlot* motions);
// Gives every slot pair whose key names an attachment slot ("EQWP_0", "EQWP_1",
// "INWP_0".."INWP_5") that slot's model slot (4 to 11).
void MapAttachmentSlots(ActionTable* table);

// Records of list `list` of an action's event record and of an attack's hit
// data (null, count 0, when the list is empty or out of range).
const std::uint8_t* ActionEventList(const ActionTable& table, int action, int list, int* count);
const std::uint8_t* HitDataList(const AttackTable& table, int attack, int list, int* count);

// The table (of `count` tables) in which action `action` has a link, the
// preferred one first; null when none has.
const ActionTable* FindStateTable(const ActionTable* const* tables, int count, int action);
const ActionTable* GetStateLink(const ActionTable* const* tables, int count, int action, int link,
                                const ActionTable* preferred);

// Colour `variant` (0-2, or 32-35 for a random pick) of the record with `key`;
// white for any other variant or an unknown key.
Vec4 GetColorVariant(const ActionTable& table, std::int32_t key, int variant);

float DecodeBlowLevel(float value, float distance);
float DecodeStopFrames(int kind, float value);

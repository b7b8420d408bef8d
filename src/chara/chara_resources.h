#pragma once
// The 12 character resource sets: each holds the archives of one character
// (its main archive or model, motions, costume, head parts, weapon, body parts
// and accessories) and the character data built from them by a load job of
// kind 6 once they are in. Sets 0 to 3 are the party players' (memory areas
// "PLAYER_1".."PLAYER_4"); sets 4 to 11 share "CHARA_RESORCE".
//
// Requests are made on the main thread; the archives load and the data is built
// on the load thread; a set's data is read only once the load queue is empty.
#include <cstdint>

#include "asset/cat_archive.h"
#include "chara/chara_data.h"
#include "core/name_hash.h"
#include "gamedata/play_state.h"

struct LoadRequest;
struct MemoryArea;

constexpr int kCharaSetCount = 12;
constexpr int kPlayerSetCount = 4;
constexpr int kCharaSetSlots = 11;

// CharaBuildRecord words (gamedata): key, costume, weapon, body parts
// ("processor"), head parts ("table2"), five accessories, set kind ("last":
// 0 non-player set, 1 player set, 2 any free set).
enum CharaSetKind : std::int32_t { kCharaSetNonPlayer = 0, kCharaSetPlayer = 1, kCharaSetAny = 2 };

struct CharaResourceSet {
  CharaData data;
  CCatAsset pool;
  MemoryArea* area = nullptr;
  CharaBuildRecord request{};
  std::int32_t playerSet = 0;
  // The set was loaded as a playable character (head parts found).
  bool loadedAsPlayer = false;
};

// Start-up and shutdown of the sets (the start-up table's "character data").
void CharaDataReset();
void CharaResourceAreasFree();
void InitCharaResourceSets();
void ShutdownCharaResourceSets();
int CharaSetsInService();

// Finds the archives, queues their loads and the data build; the set index, or
// -1 when no set is free (the request is dropped).
int RequestCharaResources(const CharaBuildRecord& build);
int RequestCharaResourcesAt(int set, const CharaBuildRecord& build);
int FindCharaSet(const CharaBuildRecord* build, bool allowNew);
const CharaData* FindCharaData(NameKey chara);
const CharaData* FindCharaSetData(const CharaBuildRecord& build);
CharaResourceSet* FindCharaSetByKey(NameKey chara);
bool IsCharaSetLoaded(const CharaBuildRecord& build);
void ReleaseCharaSet(int set);
void ReleaseCharaSetByKey(NameKey chara);
void ReleasePlayerResources();
void ReleasePlayerSet(int set);
void ResetCharaResources();
int RequestSharedCharaSet(const CharaBuildRecord& build);
CharaResourceSet* GetCharaSet(int set);
CatMotionObject* FindCharaMotion(int set, const char* name);

// The kind-6 job: builds the set's character data from what its archives hold.
void RunCharaResourceSetup(void* set);
bool QueueCharaResourceSetup(void* set);
void CharaResourceLoadStep(LoadRequest* request);

// Lays the "COMMON_ATK" parameter block out and fills the common attack tables;
// a null block is ignored.
void ReadCommonAttackTables(const void* data, int size);
const void* GetCommonAttackTables();
constexpr int kCommonAttackHead = 16;
constexpr int kCommonAttackEntrySize = 136;
// The number of whole attack entries of the block, and entry i (null outside).
int GetCommonAttackCount();
const void* GetCommonAttackEntry(int i);

// ---- accessory placement data ----
// Where an accessory sits on a character: the joint (0-17, the accessory
// joints "head" to "hand_L"), rotation in degrees, position in model units
// and scale in percent; the layout of a slot of the save record's forms.
struct AccessoryPlacement {
  std::int16_t joint;
  std::int16_t rotation[3];
  std::int16_t position[3];
  std::int16_t scale[3];
};
static_assert(sizeof(AccessoryPlacement) == 20);
constexpr int kAccessoryPosInfoSlots = 19;
constexpr int kAccessoryPositionLimit = 600;
constexpr int kAccessoryScaleMin = 50, kAccessoryScaleMax = 300;
// The placement of an empty slot: joint 0, no turn, no offset, scale 100.
constexpr AccessoryPlacement kNeutralAccessoryPlacement{0, {0, 0, 0}, {0, 0, 0}, {100, 100, 100}};

// Reads the "POSINFO" entry of an accessory's cat into the placement table
// (after clearing it): its records in order, at most 19 and only those that
// lie whole inside the entry. Gives the first record's joint key; 0 when the
// cat has no such entry or the entry holds no record.
NameKey ReadAccessoryPosInfo(const CatSlot* cat);
// The same from the entry's bytes; `who` names it in the log.
NameKey ReadAccessoryPosInfoData(const void* data, std::int32_t size, const char* who);
void ClearAccessoryPosInfo();
// Index of a joint key among the 18 accessory joints; 0 when it is none.
int FindAccessoryJoint(NameKey jointKey);
// The placement the table's record for joint `joint` gives (the first
// record naming it); the neutral placement at that joint when none does.
// Values are brought into the editor's ranges: position -600 to 600,
// rotation -359 to 359, scale 50 to 300, a value that is not a number 0
// (scale 100).
AccessoryPlacement GetAccessoryDefaultPlacement(int joint);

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

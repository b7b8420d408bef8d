/*
 * Moves an array of character sets through request, archive loading, data build and release. A
 * request finds a matching or free set, LoadCharaSet queues the archive loads and then one setup
 * job, and that job builds the set's data from the slots that loaded. A set is taken while its
 * request key is nonzero, and g_inService bounds the searches, so InitCharaResourceSets must run
 * first. Releases cancel pending loads before letting go of slots, and an area is reset after its
 * sets are released. The common attack block and the accessory placement table are separate state,
 * replaced by the next read.
 */
#include "chara/chara_resources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "gamedata/chara_tables.h"

namespace {

constexpr const char* kTag = "chara";
// The order matters: the accessory slots start at index 6, and both LoadCharaSet and
// RunCharaResourceSetup reach accessory i as 6 + i, so accessory 2 is "EQACCE02" at index 8.
const char* const kSlotNames[kCharaSetSlots] = {"main",     "MOTION",   "MAINMDL",  "HEADPARTS", "EQWEAPON", "EQPPARTS",
                                                "EQACCE00", "EQACCE01", "EQACCE02", "EQACCE03",  "EQACCE04"};
const char* const kPlayerAreas[kPlayerSetCount] = {"PLAYER_1", "PLAYER_2", "PLAYER_3", "PLAYER_4"};
constexpr const char* kSharedArea = "CHARA_RESORCE";

CharaResourceSet g_sets[kCharaSetCount];
int g_inService = 0;
const void* g_commonAttack = nullptr;

bool InUse(const CharaResourceSet& s) { return s.request.key != 0; }

// Compares whole records, set kind included, so the same character with another costume or kind is
// a different build.
bool SameBuild(const CharaBuildRecord& a, const CharaBuildRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

NameKey Key(const char* text) { return NameHash(text); }

const AssetDirEntry* Entry3(const char* group, NameKey chara, NameKey k2, NameKey k3 = 0) {
  return FindAssetEntry(Key(group), chara, k2, k3, 0);
}

// Puts a file into a cat slot of the set: nothing when the slot already holds
// it; a non-player set shares the file when any set has it loaded already.
void LoadEntry(CharaResourceSet& set, const AssetDirEntry* entry, const char* slotName) {
  CatSlot* slot = set.pool.GetCat(slotName);
  // A loaded slot is known by the key of the path it was read from.
  if (!entry || !slot || CatIsFromFile(slot, entry->fullPath)) return;
  // Cancelled before the release, so that an older queued load cannot fill the slot after the new
  // file is chosen.
  CancelLoadRequestsFor(slot);
  CatRelease(slot, false);
  if (!set.playerSet) {
    const NameKey file = NameHash(entry->fullPath);
    for (int i = 0; i < g_inService; ++i) {
      CatSlot* other = g_sets[i].pool.FindCatByFileKey(file);
      // A slot that is not loaded yet cannot lend its file. When sharing fails the search goes on,
      // and the file is queued for loading if no other slot shares it.
      if (other && other != slot && CatIsLoaded(other)) {
        if (CatShare(other, slot)) return;
      }
    }
  }
  if (!QueueLoadCatEntry2(entry, slot, set.area, nullptr))
    LOG_ERROR(kTag, "set %d: %s not queued", static_cast<int>(&set - g_sets), entry->fullPath);
}

// The request is stored first, so the set counts as taken from here on, even when the early return
// for a character without archives is reached.
void LoadCharaSet(CharaResourceSet& set, const CharaBuildRecord& build) {
  set.request = build;
  const auto chara = static_cast<NameKey>(build.key);
  bool player = IsPlayableCharaKey(chara);
  const AssetDirEntry* head = nullptr;
  if (player) {
    // A key of 0 would match any entry of the character.
    if (build.table2) head = Entry3("CHARA", chara, static_cast<NameKey>(build.table2));
    if (!head) head = Entry3("CHARA", chara, Key("h0"));
    player = head != nullptr;
  }
  set.loadedAsPlayer = player;
  if (player) {
    LoadEntry(set, head, "HEADPARTS");
    LoadEntry(set, Entry3("CHARA", chara, Key("MAIN")), "main");
    const AssetDirEntry* costume = build.costume ? Entry3("CHARACOS", chara, static_cast<NameKey>(build.costume))
                                                 : nullptr;
    // Here the open key is wanted: a second key of 0 accepts whichever costume entry the directory
    // gives for the character.
    if (!costume) costume = Entry3("CHARACOS", chara, 0);
    LoadEntry(set, costume, "MAINMDL");
  } else {
    const AssetDirEntry* model = Entry3("CHARA", chara, Key("MODEL"));
    if (!model) {
      LOG_WARN(kTag, "character %08x has no archives", chara);
      return;
    }
    LoadEntry(set, model, "main");
  }
  const AssetDirEntry* motion = Entry3("CHARA", chara, Key("MOTION"), Key("cmn"));
  if (!motion) motion = Entry3("CHARA", chara, Key("MOTION"), Key("act"));
  LoadEntry(set, motion, "MOTION");
  if (build.weapon) LoadEntry(set, Entry3("WEAPON", chara, static_cast<NameKey>(build.weapon)), "EQWEAPON");
  if (build.processor) LoadEntry(set, Entry3("PPARTS", chara, static_cast<NameKey>(build.processor)), "EQPPARTS");
  for (int i = 0; i < kAccessoryCount; ++i)
    if (build.accessories[i])
      LoadEntry(set, FindAssetEntry(Key("ACC"), static_cast<NameKey>(build.accessories[i]), 0, 0, 0),
                kSlotNames[6 + i]);
  // Queued after the archive loads, because the build takes what is in the slots at the moment it
  // runs.
  if (!QueueCharaResourceSetup(&set)) LOG_ERROR(kTag, "character %08x: data build not queued", chara);
}

void ReleaseSet(CharaResourceSet& set) {
  if (!InUse(set)) return;
  // The setup job was queued with the set itself as its object, so cancelling the slots' loads
  // below would not reach it.
  CancelLoadRequestsFor(&set);
  for (int i = 0; i < set.pool.SlotCount(); ++i) {
    CatSlot* slot = set.pool.SlotAt(i);
    CancelLoadRequestsFor(slot);
    CatRelease(slot, false);
  }
  ClearCharaData(&set.data);
  set.request = CharaBuildRecord{};
  set.loadedAsPlayer = false;
}

const CatSlot* LoadedSlot(CharaResourceSet& set, const char* name) {
  CatSlot* slot = set.pool.GetCat(name);
  return CatIsLoaded(slot) ? slot : nullptr;
}

}  // namespace

void InitCharaResourceSets() {
  for (int i = 0; i < kCharaSetCount; ++i) {
    CharaResourceSet& s = g_sets[i];
    s.pool.ReleaseAll();
    s.pool.MakeBuff(kCharaSetSlots);
    for (const char* name : kSlotNames) s.pool.GetCat(name);
    ClearCharaData(&s.data);
    s.playerSet = i < kPlayerSetCount ? 1 : 0;
    s.area = GetArea(i < kPlayerSetCount ? kPlayerAreas[i] : kSharedArea);
    s.request = CharaBuildRecord{};
    s.loadedAsPlayer = false;
  }
  g_inService = kCharaSetCount;
}

void ShutdownCharaResourceSets() {
  for (int i = 0; i < g_inService; ++i) {
    ReleaseSet(g_sets[i]);
    g_sets[i].pool.ReleaseAll();
    g_sets[i].area = nullptr;
  }
  g_inService = 0;
  for (const char* name : kPlayerAreas) ResetArea(name);
  ResetArea(kSharedArea);
}

int CharaSetsInService() { return g_inService; }

void CharaDataReset() { InitCharaResourceSets(); }
void CharaResourceAreasFree() { ShutdownCharaResourceSets(); }

int FindCharaSet(const CharaBuildRecord* build, bool allowNew) {
  // Free sets hold a record whose key is 0, so an empty build has to be refused before the
  // comparison or it could match a free set.
  if (!build || build->key == 0) return -1;
  for (int i = 0; i < g_inService; ++i)
    if (SameBuild(g_sets[i].request, *build)) return i;
  if (!allowNew) return -1;
  // The set found here is not reserved; it counts as free until LoadCharaSet stores a request in
  // it. For kCharaSetAny the scan meets the player sets first, as they have the lowest indices.
  for (int i = 0; i < g_inService; ++i)
    if (!InUse(g_sets[i]) && (build->last == kCharaSetAny || g_sets[i].playerSet == build->last)) return i;
  return -1;
}

int RequestCharaResources(const CharaBuildRecord& build) {
  int found = -1;
  if (build.key == 0) return -1;
  // Players skip the search for an equal build, so two players with the same character get a set
  // each. For other kinds a repeated request returns the same set, and LoadEntry leaves alone the
  // slots that already hold the right file.
  if (build.last == kCharaSetPlayer) {
    for (int i = 0; i < kPlayerSetCount && i < g_inService; ++i)
      if (!InUse(g_sets[i])) {
        found = i;
        break;
      }
  } else {
    found = FindCharaSet(&build, true);
  }
  if (found < 0) {
    LOG_WARN(kTag, "no free set for character %08x (kind %d): request dropped", static_cast<NameKey>(build.key),
             build.last);
    return -1;
  }
  LoadCharaSet(g_sets[found], build);
  return found;
}

int RequestCharaResourcesAt(int set, const CharaBuildRecord& build) {
  if (set < 0 || set >= g_inService) return -1;
  LoadCharaSet(g_sets[set], build);
  return set;
}

const CharaData* FindCharaData(NameKey chara) {
  for (int i = 0; i < g_inService; ++i)
    if (InUse(g_sets[i]) && !g_sets[i].playerSet && static_cast<NameKey>(g_sets[i].request.key) == chara)
      return &g_sets[i].data;
  return nullptr;
}

const CharaData* FindCharaSetData(const CharaBuildRecord& build) {
  const int i = FindCharaSet(&build, false);
  return i < 0 ? nullptr : &g_sets[i].data;
}

CharaResourceSet* FindCharaSetByKey(NameKey chara) {
  // Testing the key in the loop condition makes 0 find nothing; otherwise it would match the first
  // free set.
  for (int i = 0; chara && i < g_inService; ++i)
    if (static_cast<NameKey>(g_sets[i].request.key) == chara) return &g_sets[i];
  return nullptr;
}

bool IsCharaSetLoaded(const CharaBuildRecord& build) {
  const int i = FindCharaSet(&build, false);
  // One loaded archive is enough for true; the others and the data build may still be pending.
  return i >= 0 && g_sets[i].pool.AnyCatLoaded();
}

void ReleaseCharaSet(int set) {
  if (set >= 0 && set < g_inService) ReleaseSet(g_sets[set]);
}

void ReleaseCharaSetByKey(NameKey chara) {
  if (CharaResourceSet* s = FindCharaSetByKey(chara)) ReleaseSet(*s);
}

void ReleasePlayerResources() {
  for (int i = 0; i < g_inService; ++i) ReleaseSet(g_sets[i]);
  for (const char* name : kPlayerAreas) ResetArea(name);
  ResetArea(kSharedArea);
}

void ReleasePlayerSet(int set) {
  if (set < 0 || set >= kPlayerSetCount || set >= g_inService) return;
  ReleaseSet(g_sets[set]);
  ResetArea(kPlayerAreas[set]);
}

void ResetCharaResources() {
  // The lounge's character lives in the shared area.
  for (int i = kPlayerSetCount; i < g_inService; ++i) ReleaseSet(g_sets[i]);
  ResetArea(kSharedArea);
}

int RequestSharedCharaSet(const CharaBuildRecord& build) {
  // Emptying sets 4 to 11 first leaves set 4 as the first free one for a build of the non-player
  // kind.
  ResetCharaResources();
  const int i = FindCharaSet(&build, true);
  if (i < 0) return -1;
  LoadCharaSet(g_sets[i], build);
  return i;
}

CharaResourceSet* GetCharaSet(int set) { return set >= 0 && set < g_inService ? &g_sets[set] : nullptr; }

CatMotionObject* FindCharaMotion(int set, const char* name) {
  CharaResourceSet* s = GetCharaSet(set);
  return s ? CatFindMotion(s->pool.GetCat("MOTION"), name, 0) : nullptr;
}

void RunCharaResourceSetup(void* object) {
  auto* set = static_cast<CharaResourceSet*>(object);
  if (!set || !InUse(*set)) return;
  CharaArchives a;
  a.main = LoadedSlot(*set, "main");
  a.motion = LoadedSlot(*set, "MOTION");
  a.mainModel = LoadedSlot(*set, "MAINMDL");
  a.headParts = LoadedSlot(*set, "HEADPARTS");
  a.weapon = LoadedSlot(*set, "EQWEAPON");
  a.bodyParts = LoadedSlot(*set, "EQPPARTS");
  for (int i = 0; i < kAccessoryCount; ++i) a.accessories[i] = LoadedSlot(*set, kSlotNames[6 + i]);
  char who[32];
  std::snprintf(who, sizeof who, "character %08x", static_cast<NameKey>(set->request.key));
  BuildCharaData(&set->data, a, set->loadedAsPlayer, who);
  set->data.pool = &set->pool;
}

namespace {
struct CommonAttackBlock {
  const std::uint8_t* data = nullptr;
  int count = 0;
} g_commonAttackBlock;
}  // namespace

// The block is a 16-byte head and then whole 136-byte attack entries; a block
// too small for its head is refused, and a tail shorter than an entry is not
// an entry.
void ReadCommonAttackTables(const void* data, int size) {
  // The old table is dropped before the checks, so a null or refused block leaves a count of 0 and
  // null pointers.
  g_commonAttack = nullptr;
  g_commonAttackBlock = {};
  if (!data) return;
  if (size < kCommonAttackHead) {
    LOG_ERROR("chara", "the common attack block of %d bytes has no room for its head", size);
    return;
  }
  // The bytes are not copied: the caller's block must stay in place for as long as entries are
  // read from it.
  g_commonAttack = data;
  g_commonAttackBlock.data = static_cast<const std::uint8_t*>(data);
  // A block of 338 bytes leaves 322 after the head, which is 2 whole entries and 50 bytes left
  // over.
  g_commonAttackBlock.count = (size - kCommonAttackHead) / kCommonAttackEntrySize;
}
const void* GetCommonAttackTables() { return g_commonAttack; }
int GetCommonAttackCount() { return g_commonAttackBlock.count; }
const void* GetCommonAttackEntry(int i) {
  if (i < 0 || i >= g_commonAttackBlock.count) return nullptr;
  return g_commonAttackBlock.data + kCommonAttackHead + static_cast<std::size_t>(i) * kCommonAttackEntrySize;
}

bool QueueCharaResourceSetup(void* object) {
  return QueueLoadRequest(kLoadCharaResource, object, nullptr, nullptr, nullptr);
}

void CharaResourceLoadStep(LoadRequest* r) {
  RunCharaResourceSetup(r->p[0]);
  EndLoadRequest(r);
}

// ---- accessory placement data ----

namespace {

PosInfoEntry g_posInfo[kAccessoryPosInfoSlots];

// Drops the fraction toward zero, then clamps: 12.9 becomes 12 and -12.9 becomes -12. The finite
// test comes first because a NaN would pass through the clamp and has no int16 value to convert
// to.
std::int16_t Bounded(float value, float low, float high, std::int16_t otherwise) {
  if (!std::isfinite(value)) return otherwise;
  return static_cast<std::int16_t>(std::clamp(std::trunc(value), low, high));
}

}  // namespace

void ClearAccessoryPosInfo() {
  for (PosInfoEntry& e : g_posInfo) e = PosInfoEntry{};
}

NameKey ReadAccessoryPosInfoData(const void* data, std::int32_t size, const char* who) {
  ClearAccessoryPosInfo();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (!bytes || size < 16) {
    if (bytes) LOG_ERROR(kTag, "%s: \"POSINFO\" refused: truncated header", who ? who : "?");
    return 0;
  }
  std::int32_t count;
  std::memcpy(&count, bytes, sizeof count);
  const std::int32_t whole = (size - 16) / kAttachRecordSize;
  if (count < 0 || count > whole)
    LOG_ERROR(kTag, "%s: \"POSINFO\" counts %d records, %d read", who ? who : "?", count, std::clamp(count, 0, whole));
  // Takes the smallest of the stated count, the records that fit and the table's room: a count of
  // 25 with 22 whole records present reads 19.
  const int n = std::min({std::max(count, 0), whole, kAccessoryPosInfoSlots});
  for (int i = 0; i < n; ++i) g_posInfo[i] = ReadPosInfoRecord(bytes, i);
  return n > 0 ? static_cast<NameKey>(g_posInfo[0].boneKey) : 0;
}

NameKey ReadAccessoryPosInfo(const CatSlot* cat) {
  std::int32_t size = 0;
  const void* data = cat ? CatFindParamData(cat, "POSINFO", 0, &size) : nullptr;
  if (!data) {
    ClearAccessoryPosInfo();
    return 0;
  }
  return ReadAccessoryPosInfoData(data, size, "accessory");
}

int FindAccessoryJoint(NameKey jointKey) { return FindBoneIndex(static_cast<std::int32_t>(jointKey)); }

AccessoryPlacement GetAccessoryDefaultPlacement(int joint) {
  AccessoryPlacement p = kNeutralAccessoryPlacement;
  p.joint = static_cast<std::int16_t>(std::clamp(joint, 0, kPosInfoBones - 1));
  // A joint outside the range gets the neutral placement at the nearest end and no table lookup,
  // so -1 gives joint 0.
  if (p.joint != joint) return p;
  const char* name = PosInfoBoneName(p.joint);
  const auto key = static_cast<std::int32_t>(NameHash(name));
  for (const PosInfoEntry& e : g_posInfo) {
    if (!e.present || e.boneKey != key) continue;
    const float position[3] = {e.position.x, e.position.y, e.position.z};
    const float rotation[3] = {e.rotation.x, e.rotation.y, e.rotation.z};
    const float scale[3] = {e.scale.x, e.scale.y, e.scale.z};
    const auto limit = static_cast<float>(kAccessoryPositionLimit);
    for (int a = 0; a < 3; ++a) {
      p.position[a] = Bounded(position[a], -limit, limit, 0);
      // fmod keeps the sign and removes whole turns: 725.5 becomes 5.5 and is stored as 5, -370
      // becomes -10. An infinite angle turns into NaN there and ends as 0.
      p.rotation[a] = Bounded(std::fmod(rotation[a], 360.0f), -359.0f, 359.0f, 0);
      // The table holds scale as a factor and the placement holds percent: 1.25 becomes 125, while
      // 0.2 becomes 20 and is raised to 50.
      p.scale[a] = Bounded(scale[a] * 100.0f, kAccessoryScaleMin, kAccessoryScaleMax, 100);
    }
    break;
  }
  return p;
}

/*
 * Turns the "ANIME", "ATTACK" and "AI" byte blocks into in-memory tables and answers lookups on
 * them. A loader clears its table, reads the stream in order through a ByteReader, and on a
 * refusal clears again and logs, so a refused entry leaves an empty table. Variable-length lists
 * are copied into the table's byte store and kept as offsets; a second pass then writes checked
 * indices and chain links into the copies. BuildMotionLookup and MapAttachmentSlots tie a loaded
 * action table to motions and model slots, and the closing functions turn coded numbers into
 * colours, blow levels and stop frames.
 */
#include "chara/chara_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/byte_reader.h"
#include "core/name_hash.h"
#include "core/random.h"
#include "sound/cue_sheets.h"
#include "sound/sound_engine.h"

// Record width in bytes of each event list, by list number. ReadList steps through the stream by
// these widths, so a wrong one misreads what follows. The literal 80, 48 and 28 in the resolving
// pass of ReadActionTable have to agree with the widths of their lists.
const std::uint16_t kActionEventListSizes[ActionEventRecord::kListCount] = {
    16, 16, 20, 80, 80, 48, 20, 24, 12, 20, 16, 36, 36, 16, 20, 20, 16, 20,
    60, 8,  20, 28, 8,  16, 16, 28, 8,  12, 0,  16, 24, 28, 12, 28, 16, 28};

// The same for the hit-data lists; the literal 136, 112, 180 and 36 in ReadAttackTable have to
// agree with these.
const std::uint16_t kHitDataListSizes[kHitDataLists] = {40, 36, 88, 60, 136, 112, 180, 32, 36,
                                                        64, 32, 24, 32, 24,  24,  16,  36};

namespace {

constexpr const char* kTag = "chara";
constexpr int kAnimeSkipBelow106 = 4480;
const char* const kAttachSlotNames[8] = {"EQWP_0", "EQWP_1", "INWP_0", "INWP_1",
                                         "INWP_2", "INWP_3", "INWP_4", "INWP_5"};

std::int32_t GetWord(const std::uint8_t* record, int word) {
  std::int32_t v;
  std::memcpy(&v, record + 4 * word, 4);
  return v;
}
void PutWord(std::uint8_t* record, int word, std::int32_t v) { std::memcpy(record + 4 * word, &v, 4); }

// A reason for refusing an entry; the loaders log it once with the entry name.
struct Refusal {
  const char* why = nullptr;
  bool Fail(const char* reason) {
    if (!why) why = reason;
    return false;
  }
};

bool ReadCount(ByteReader& r, std::size_t width, std::int32_t* n, Refusal& refusal) {
  if (!r.I32(*n)) return refusal.Fail("truncated count");
  if (*n < 0) return refusal.Fail("negative count");
  // Checks the count against the bytes that remain before a caller sizes a vector by it: 10
  // records of 48 bytes with 400 bytes left are refused, as they need 480.
  if (!ArrayInside(r.size(), r.pos(), static_cast<std::size_t>(*n), width))
    return refusal.Fail("count runs past the entry");
  return true;
}

bool ReadSoundNames(ByteReader& r, std::vector<SoundNameRecord>& out, Refusal& refusal) {
  std::int32_t n;
  if (!ReadCount(r, sizeof(SoundNameRecord), &n, refusal)) return false;
  out.resize(static_cast<std::size_t>(n));
  const int bank = ActionSeSlot();
  for (SoundNameRecord& s : out) {
    if (!r.Bytes(&s, sizeof s)) return refusal.Fail("truncated sound list");
    // FindCueId gets the name as a C string, so a name that fills its field without a terminator
    // is refused first.
    if (BoundedStrLen(s.name, sizeof s.name) < 0) return refusal.Fail("sound name without its end");
    s.cue = s.name[0] ? FindCueId(s.name, bank) : -1;
  }
  return true;
}

bool ReadRefLists(ByteReader& r, ActionRefLists* lists, Refusal& refusal) {
  if (!ReadSoundNames(r, lists->s1, refusal)) return false;
  std::int32_t n;
  if (!ReadCount(r, 64, &n, refusal)) return false;
  lists->s2.resize(static_cast<std::size_t>(n));
  const auto s1Count = static_cast<std::int32_t>(lists->s1.size());
  for (SoundSetRecord& s : lists->s2) {
    if (!r.Bytes(s.index, sizeof s.index) || !r.Skip(32)) return refusal.Fail("truncated sound set");
    // These indices point into s1, which is why s1 is read first. With 3 names there, index 2 is
    // kept while 3 and -5 become -1; the index as read stays beside the result.
    for (int k = 0; k < 8; ++k) s.resolved[k] = s.index[k] >= 0 && s.index[k] < s1Count ? s.index[k] : -1;
  }
  return ReadSoundNames(r, lists->s3, refusal);
}

// Copies a list's records into the store; the list gets the count and their
// offset in the store.
bool ReadList(ByteReader& r, std::vector<std::uint8_t>& store, std::size_t width, ActionList* out, Refusal& refusal) {
  std::int32_t n;
  out->count = 0;
  out->entries.offset = 0;
  if (!ReadCount(r, width, &n, refusal)) return false;
  if (n == 0) return true;
  const std::size_t bytes = static_cast<std::size_t>(n) * width;
  if (store.size() + bytes > 0x7fffffffu) return refusal.Fail("lists too large");
  const std::uint8_t* p = r.Take(bytes);
  if (!p) return refusal.Fail("truncated list");
  out->count = n;
  // Offsets are stored rather than pointers because the store can move as it grows. A first list
  // of 3 records of 16 bytes gets offset 16 and leaves the store 64 bytes long.
  out->entries.offset = static_cast<std::uint32_t>(store.size());
  store.insert(store.end(), p, p + bytes);
  return true;
}

// The pointer holds until the store next grows, so ReadActionTable and ReadAttackTable call this
// after their last ReadList.
std::uint8_t* ListRecords(std::vector<std::uint8_t>& store, const ActionList& list, std::size_t width) {
  if (list.count <= 0 || list.entries.IsNull()) return nullptr;
  return ResolveOffset<std::uint8_t>(store.data(), store.size(), list.entries.offset,
                                     static_cast<std::size_t>(list.count) * width);
}

std::int32_t CheckedIndex(std::int32_t i, std::size_t count) {
  return i >= 0 && static_cast<std::size_t>(i) < count ? i : -1;
}

// Each record's `from` word becomes the `take` word of the first record at or
// after it whose `mark` word is 4 (-1 when none).
void ChainRecords(std::uint8_t* records, int count, std::size_t width, int from, int take, int mark) {
  // Walking backward lets one variable carry the answer: with marks 0, 4, 0, 4, 0 and `take` words
  // 10 to 14, the `from` words become 11, 11, 13, 13, -1.
  std::int32_t next = -1;
  for (int i = count - 1; i >= 0; --i) {
    std::uint8_t* rec = records + static_cast<std::size_t>(i) * width;
    if (GetWord(rec, mark) == 4) next = GetWord(rec, take);
    PutWord(rec, from, next);
  }
}

// Copies n consecutive words starting at `from` into those starting at `to`, replacing an index
// outside the list by -1. The source words stay as they were read.
void ResolveRefs(std::uint8_t* records, int count, std::size_t width, int from, int to, int n, std::size_t listSize) {
  for (int i = 0; i < count; ++i) {
    std::uint8_t* rec = records + static_cast<std::size_t>(i) * width;
    for (int k = 0; k < n; ++k) PutWord(rec, to + k, CheckedIndex(GetWord(rec, from + k), listSize));
  }
}

void StartStore(std::vector<std::uint8_t>& store) {
  store.clear();
  // Offset 0 stands for "no records".
  store.resize(16, 0);
}

bool RefuseEntry(const char* who, const char* entry, const Refusal& refusal) {
  LOG_ERROR(kTag, "%s: \"%s\" refused: %s", who ? who : "?", entry, refusal.why ? refusal.why : "malformed");
  return false;
}

// Reads the blocks in stream order, and some exist only in certain versions: the old block below
// 106, event lists in 114, colours from 106 on. A false return can leave the table partly filled,
// which LoadActionTable then clears.
bool ReadActionTable(ActionTable* t, ByteReader& r, Refusal& refusal) {
  if (!r.I32(t->version)) return refusal.Fail("no version");
  if (!ReadRefLists(r, &t->refs, refusal)) return false;
  for (ActionSlotPair& s : t->slots) {
    if (!r.I32(s.key)) return refusal.Fail("truncated slot keys");
    s.modelSlot = -1;
  }
  std::int16_t counts[kActionKeyLists];
  if (!r.Bytes(counts, sizeof counts)) return refusal.Fail("truncated key counts");
  for (int l = 0; l < kActionKeyLists; ++l) {
    const std::int32_t n = counts[l];
    if (n < 0) return refusal.Fail("negative key count");
    if (!ArrayInside(r.size(), r.pos(), static_cast<std::size_t>(n), 4)) return refusal.Fail("key list runs past");
    // Keys past the list's capacity are read over.
    const int kept = std::min(n, kActionKeyCapacity);
    ActionKeyList& list = t->keyLists[l];
    list.count = kept;
    // These reads need no check of their own, since ArrayInside has already found room for all n
    // keys.
    for (int i = 0; i < kept; ++i) r.I32(list.keys[i]);
    r.Skip(static_cast<std::size_t>(n - kept) * 4);
  }
  if (t->version < 106 && !r.Skip(kAnimeSkipBelow106)) return refusal.Fail("truncated old block");
  if (!r.Bytes(t->rows, sizeof t->rows)) return refusal.Fail("truncated action rows");
  if (t->version == 114) {
    for (ActionEventRecord& e : t->events) {
      if (!r.I32(e.dataFlag)) return refusal.Fail("truncated event record");
      // A zero flag means that nothing else of this event is stored; the next word is the next
      // event's flag.
      if (e.dataFlag == 0) continue;
      for (int l = 0; l < ActionEventRecord::kListCount; ++l) {
        if (l == kActionEventAbsentList) continue;
        if (!ReadList(r, t->store, kActionEventListSizes[l], &e.lists[l], refusal)) return false;
      }
      if (!r.I32(e.last)) return refusal.Fail("truncated event record");
    }
  }
  if (t->version >= 106) {
    const int room = t->version == 114 ? kColorVariantCapacity : 16;
    std::int32_t n;
    if (!r.I32(n)) return refusal.Fail("no colour count");
    if (n < 0) return refusal.Fail("negative colour count");
    // The block has a fixed number of records whatever the count says, so it is taken whole: in
    // version 110 a count of 20 takes 16 records and keeps 16, a count of 3 takes 16 and keeps 3.
    const std::uint8_t* block = r.Take(static_cast<std::size_t>(room) * sizeof(ColorVariantRecord));
    if (!block) return refusal.Fail("truncated colour block");
    t->colorCount = std::min(n, room);
    std::memcpy(t->colors, block, static_cast<std::size_t>(t->colorCount) * sizeof(ColorVariantRecord));
  }
  // The references between records, resolved in the copies only.
  for (ActionEventRecord& e : t->events) {
    if (e.dataFlag == 0) continue;
    if (std::uint8_t* p = ListRecords(t->store, e.lists[kActionSoundList], 80)) {
      // Words 2 to 5 are checked against s1 into words 12 to 15, and words 6 to 9 against s2 into
      // 16 to 19, the end of the 80-byte record.
      ResolveRefs(p, e.lists[kActionSoundList].count, 80, 2, 12, 4, t->refs.s1.size());
      ResolveRefs(p, e.lists[kActionSoundList].count, 80, 6, 16, 4, t->refs.s2.size());
    }
    if (std::uint8_t* p = ListRecords(t->store, e.lists[kActionVoiceList], 48))
      ResolveRefs(p, e.lists[kActionVoiceList].count, 48, 4, 8, 4, t->refs.s3.size());
    if (std::uint8_t* p = ListRecords(t->store, e.lists[kActionChainList], 28))
      ChainRecords(p, e.lists[kActionChainList].count, 28, 1, 0, 2);
  }
  return true;
}

bool ReadAttackTable(AttackTable* t, ByteReader& r, Refusal& refusal) {
  if (!r.I32(t->version)) return refusal.Fail("no version");
  for (int g = 0; g < kAttackKinds; ++g) {
    std::int32_t n;
    if (!ReadCount(r, sizeof(AttackChainEntry), &n, refusal)) return false;
    const int kept = std::min(n, kAttackGroupEntries);
    if (!r.Bytes(t->groups[g], static_cast<std::size_t>(kept) * sizeof(AttackChainEntry)))
      return refusal.Fail("truncated attack group");
    // Entries past the group's room are stepped over, so the stream stays aligned.
    if (!r.Skip(static_cast<std::size_t>(n - kept) * sizeof(AttackChainEntry)))
      return refusal.Fail("truncated attack group");
    t->groupCounts[g] = kept;
  }
  if (!ReadRefLists(r, &t->refs, refusal)) return false;
  std::int32_t n;
  if (!r.I32(n)) return refusal.Fail("no hit-data count");
  if (n < 0) return refusal.Fail("negative hit-data count");
  // Hit entries come last in the stream, so those past the table's room are simply left unread,
  // unlike the group entries above, which more data follows.
  t->hitCount = std::min(n, kAttackHitEntries);
  for (int e = 0; e < t->hitCount; ++e) {
    HitDataEntry& h = t->hits[e];
    for (int l = 0; l < kHitDataLists; ++l) {
      // Before version 103 the stream has nothing for this list, not even a count, and it stays
      // empty from the clear.
      if (l == kHitDataVersionedList && t->version < 103) continue;
      if (!ReadList(r, t->store, kHitDataListSizes[l], &h.lists[l], refusal)) return false;
    }
  }
  const std::size_t s1 = t->refs.s1.size(), s2 = t->refs.s2.size();
  for (int e = 0; e < t->hitCount; ++e) {
    const HitDataEntry& h = t->hits[e];
    // For the attack, shot and blast lists the two results go into the record's last two words,
    // which are 32 and 33 of 34 for this one. The first is an index into s1, the second into s2.
    if (std::uint8_t* p = ListRecords(t->store, h.lists[kHitDataAttackList], 136)) {
      ResolveRefs(p, h.lists[kHitDataAttackList].count, 136, 19, 32, 1, s1);
      ResolveRefs(p, h.lists[kHitDataAttackList].count, 136, 20, 33, 1, s2);
    }
    if (std::uint8_t* p = ListRecords(t->store, h.lists[kHitDataShotList], 112)) {
      ResolveRefs(p, h.lists[kHitDataShotList].count, 112, 17, 26, 1, s1);
      ResolveRefs(p, h.lists[kHitDataShotList].count, 112, 18, 27, 1, s2);
    }
    if (std::uint8_t* p = ListRecords(t->store, h.lists[kHitDataBlastList], 180)) {
      ResolveRefs(p, h.lists[kHitDataBlastList].count, 180, 28, 43, 1, s1);
      ResolveRefs(p, h.lists[kHitDataBlastList].count, 180, 29, 44, 1, s2);
    }
    if (std::uint8_t* p = ListRecords(t->store, h.lists[kHitDataChainList], 36))
      ChainRecords(p, h.lists[kHitDataChainList].count, 36, 3, 2, 4);
  }
  return true;
}

const std::uint8_t* ListOf(const std::vector<std::uint8_t>& store, const ActionList& list, std::size_t width,
                           int* count) {
  *count = 0;
  if (list.count <= 0 || list.entries.IsNull()) return nullptr;
  const std::uint8_t* p = ResolveOffset<std::uint8_t>(store.data(), store.size(), list.entries.offset,
                                                      static_cast<std::size_t>(list.count) * width);
  // The count becomes nonzero only together with a valid pointer, so a loop bounded by it does not
  // run on null.
  if (p) *count = list.count;
  return p;
}

}  // namespace

const SoundNameRecord* RefListS1(const ActionRefLists& lists, std::int32_t i) {
  return CheckedIndex(i, lists.s1.size()) < 0 ? nullptr : &lists.s1[static_cast<std::size_t>(i)];
}
const SoundSetRecord* RefListS2(const ActionRefLists& lists, std::int32_t i) {
  return CheckedIndex(i, lists.s2.size()) < 0 ? nullptr : &lists.s2[static_cast<std::size_t>(i)];
}
const SoundNameRecord* RefListS3(const ActionRefLists& lists, std::int32_t i) {
  return CheckedIndex(i, lists.s3.size()) < 0 ? nullptr : &lists.s3[static_cast<std::size_t>(i)];
}
const SoundNameRecord* SoundSetEntry(const ActionRefLists& lists, const SoundSetRecord* set, int k) {
  if (!set || k < 0 || k >= 8) return nullptr;
  return RefListS1(lists, set->resolved[k]);
}

void ClearActionTable(ActionTable* t) {
  t->version = 0;
  t->refs = {};
  for (ActionSlotPair& s : t->slots) s = {0, -1};
  std::memset(t->keyLists, 0, sizeof t->keyLists);
  for (ActionRow& row : t->rows) {
    // -1 stands for no link; FindStateTable would take a zeroed row as one that has links.
    for (std::int32_t& l : row.links) l = -1;
    std::memset(row.words, 0, sizeof row.words);
  }
  std::memset(t->events, 0, sizeof t->events);
  t->colorCount = 0;
  std::memset(t->colors, 0, sizeof t->colors);
  StartStore(t->store);
}

bool LoadActionTable(ActionTable* t, const void* data, std::size_t size, const char* who) {
  ClearActionTable(t);
  // Missing data is not an error: the caller gets true and an empty table.
  if (!data) return true;
  ByteReader r(data, size);
  Refusal refusal;
  if (ReadActionTable(t, r, refusal)) return true;
  ClearActionTable(t);
  return RefuseEntry(who, "ANIME", refusal);
}

void ClearAttackTable(AttackTable* t) {
  t->version = 0;
  std::memset(t->groups, 0, sizeof t->groups);
  std::memset(t->groupCounts, 0, sizeof t->groupCounts);
  t->refs = {};
  t->hitCount = 0;
  std::memset(t->hits, 0, sizeof t->hits);
  StartStore(t->store);
}

bool LoadAttackTable(AttackTable* t, const void* data, std::size_t size, const char* who) {
  ClearAttackTable(t);
  if (!data) return true;
  ByteReader r(data, size);
  Refusal refusal;
  if (ReadAttackTable(t, r, refusal)) return true;
  ClearAttackTable(t);
  return RefuseEntry(who, "ATTACK", refusal);
}

bool LoadAiBlock(AiBlock* block, const void* data, std::size_t size, const char* who) {
  std::memset(block, 0, sizeof *block);
  if (!data) return true;
  ByteReader r(data, size);
  Refusal refusal;
  std::int32_t version = 0;
  if (!r.I32(version)) {
    refusal.Fail("no version");
  } else if (version != 101) {
    return true;  // another layout: the block stays zero
  } else if (r.Bytes(block->header, sizeof block->header) && r.Bytes(block->rules, sizeof block->rules)) {
    std::int32_t n;
    // A width of 0 leaves the size test to the read below, which covers just the records that are
    // kept.
    if (ReadCount(r, 0, &n, refusal)) {
      const int kept = std::min(n, kAiRecords);
      if (r.Bytes(block->records, static_cast<std::size_t>(kept) * 144)) {
        block->count = kept;
        return true;
      }
      refusal.Fail("truncated records");
    }
  } else {
    refusal.Fail("truncated rules");
  }
  std::memset(block, 0, sizeof *block);
  return RefuseEntry(who, "AI", refusal);
}

AiDistances GetAiDistances(const AiBlock& block) {
  AiDistances d;
  std::memcpy(&d, block.header, sizeof d);
  return d;
}

AiLevelRecord GetAiLevelRecord(const AiBlock& block, int index) {
  AiLevelRecord r;
  // An index outside the table is pulled to the nearest end, whereas GetAiEntryRecord answers with
  // zeros.
  std::memcpy(&r, block.rules[std::clamp(index, 0, kAiRecords - 1)], sizeof r);
  return r;
}

AiEntryRecord GetAiEntryRecord(const AiBlock& block, int index) {
  AiEntryRecord e{};
  if (index >= 0 && index < std::min(block.count, kAiRecords)) std::memcpy(&e, block.records[index], sizeof e);
  return e;
}

void BuildMotionLookup(MotionLookup* lookup, const ActionTable* table, const CatSlot* motions) {
  *lookup = MotionLookup{};
  // The lookup keeps the table's address and not a copy, so the table must outlive it.
  lookup->table = table;
  if (!table) return;
  // Motion i of a row belongs to key i of the same list, and places past the list's count keep
  // their default. The last key list holds camera keys and is handled below.
  for (int row = 0; row < kActionMotionLists; ++row) {
    const ActionKeyList& list = table->keyLists[row];
    for (int i = 0; i < list.count && i < kActionKeyCapacity; ++i)
      lookup->motions[row][i] = CatFindMotionByHash(motions, static_cast<NameKey>(list.keys[i]), 0);
  }
  const ActionKeyList& cams = table->keyLists[kActionKeyLists - 1];
  for (int i = 0; i < cams.count && i < kActionKeyCapacity; ++i)
    lookup->cameras[i] = CatFindCameraMotionByHash(motions, static_cast<NameKey>(cams.keys[i]), 0);
}

void MapAttachmentSlots(ActionTable* table) {
  for (int j = 0; j < 8; ++j) {
    // Matches by name hash: "EQWP_1" at j = 1 gives model slot 5 and "INWP_5" at j = 7 gives 11. A
    // slot with another key keeps the -1 set on loading.
    const auto key = static_cast<std::int32_t>(NameHash(kAttachSlotNames[j]));
    for (ActionSlotPair& s : table->slots)
      if (s.key == key) s.modelSlot = 4 + j;
  }
}

const std::uint8_t* ActionEventList(const ActionTable& t, int action, int list, int* count) {
  *count = 0;
  if (action < 0 || action >= kCharaActionCount || list < 0 || list >= ActionEventRecord::kListCount) return nullptr;
  return ListOf(t.store, t.events[action].lists[list], kActionEventListSizes[list], count);
}

const std::uint8_t* HitDataList(const AttackTable& t, int attack, int list, int* count) {
  *count = 0;
  if (attack < 0 || attack >= t.hitCount || list < 0 || list >= kHitDataLists) return nullptr;
  return ListOf(t.store, t.hits[attack].lists[list], kHitDataListSizes[list], count);
}

const ActionTable* FindStateTable(const ActionTable* const* tables, int count, int action) {
  if (!tables || action < 0 || action >= kCharaActionCount) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (!tables[i]) continue;
    for (std::int32_t link : tables[i]->rows[action].links)
      if (link != -1) return tables[i];
  }
  return nullptr;
}

const ActionTable* GetStateLink(const ActionTable* const* tables, int count, int action, int link,
                                const ActionTable* preferred) {
  if (action < 0 || action >= kCharaActionCount || link < 0 || link >= 8) return nullptr;
  if (preferred && preferred->rows[action].links[link] != -1) return preferred;
  // FindStateTable stops at the first table with some link for the action. If that table lacks
  // this particular link the result is null, and later tables are not tried.
  const ActionTable* found = FindStateTable(tables, count, action);
  return found && found->rows[action].links[link] != -1 ? found : nullptr;
}

Vec4 GetColorVariant(const ActionTable& t, std::int32_t key, int variant) {
  const Vec4 white(1.0f, 1.0f, 1.0f, 1.0f);
  const ColorVariantRecord* record = nullptr;
  for (int i = 0; i < t.colorCount && i < kColorVariantCapacity; ++i)
    if (t.colors[i].key == key) {
      record = &t.colors[i];
      break;
    }
  // Returns before a random draw, so an unknown key leaves the generator's sequence unchanged.
  if (!record) return white;
  RandomGen& random = GetRandomGen();
  int pick;
  switch (variant) {
    case 0:
    case 1:
    case 2: pick = variant; break;
    // Codes 32 to 34 choose evenly between two of the three colours: 0 or 1, 1 or 2, 0 or 2.
    case 32: pick = static_cast<int>(random.Next32() & 1); break;
    case 33: pick = 1 + static_cast<int>(random.Next32() & 1); break;
    case 34: pick = (random.Next32() & 1) ? 2 : 0; break;
    case 35:
      // Gives roughly a third to each colour: about 33 percent for 0, and the rest split in half
      // by a second draw.
      if (random.RangeI(0, 100) < 33)
        pick = 0;
      else
        pick = random.RangeI(0, 100) >= 50 ? 2 : 1;
      break;
    default: return white;
  }
  const std::uint16_t* c = record->colors[pick];
  // The channels are 16-bit, so a value above 255 gives more than 1; 510 becomes 2.0.
  return Vec4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
}

// Seven values are codes, and others pass through unchanged. The tolerance matters near 0, where
// 0.0005 becomes 0; near 65536 floats lie further apart than 0.001, so those codes have to match
// exactly. Code 65536 grows with distance: 30 gives 4, and from 105 on it stays at 14.
float DecodeBlowLevel(float value, float distance) {
  const auto is = [value](float v) { return std::fabs(value - v) <= 0.001f; };
  if (is(65536.0f)) return std::min(distance / 7.5f, 14.0f);
  if (is(0.0f)) return 0.0f;
  if (is(65537.0f)) return 1.0f;
  if (is(65538.0f)) return 2.0f;
  if (is(65539.0f)) return 4.0f;
  if (is(65540.0f)) return 6.0f;
  if (is(65541.0f)) return 14.0f;
  return value;
}

float DecodeStopFrames(int kind, float value) {
  switch (kind) {
    // The value counts for kind 1 alone: 100 gives 25 frames, and 192 or more gives 48.
    case 1: return std::min(value / 4.0f, 48.0f);
    case 2: return 3.0f;
    case 3: return 6.0f;
    case 4: return 12.0f;
    case 5: return 24.0f;
    case 6: return 48.0f;
    default: return 0.0f;
  }
}

/*
 * Turns the parameter entries of a character's archives into a CharaData. BuildCharaData clears
 * the whole set to defaults, looks up one entry at a time by name, and hands each to a reader that
 * checks the header and record count before touching a record. A missing entry is passed over
 * silently, while a malformed one is logged and leaves its defaults standing. Order matters: the
 * motion lookup is built from the loaded action table, and the part rows take their sizes from
 * that lookup. The query functions at the end work on the finished set and signal absence with
 * null, -1 or a fallback row.
 */
#include "chara/chara_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/byte_reader.h"
#include "core/name_hash.h"

namespace {

constexpr const char* kTag = "chara";
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// The order is the index into CharaData::weapons. BuildPartRows also relies on it: names 0 and 1
// fill part rows 4 and 5, names 2 to 7 fill rows 6 to 11.
const char* const kAttachSlotNames[kAttachSlotCount] = {"EQWP_0", "EQWP_1", "INWP_0", "INWP_1",
                                                        "INWP_2", "INWP_3", "INWP_4", "INWP_5"};
// The position in this list is the bone index that accessories store, so reordering it changes
// which bone they attach to. Index 0, "head", is also the answer for an unknown key.
const char* const kPosInfoBoneNames[kPosInfoBones] = {
    "head",   "neck",    "thorax",  "hips",       "bust_R",     "bust_L",  "groin_R", "groin_L", "knee_R",
    "knee_L", "ankle_R", "ankle_L", "shoulder_R", "shoulder_L", "elbow_R", "elbow_L", "hand_R",  "hand_L"};

// Copies the bytes because a record may lie at any alignment. There is no bounds check here;
// callers first prove that the record fits in its entry.
std::int32_t I32(const std::uint8_t* p, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
float F32(const std::uint8_t* p, std::size_t at) {
  float v;
  std::memcpy(&v, p + at, 4);
  return v;
}
Vec4 Vec3At(const std::uint8_t* p, std::size_t at) { return Vec4(F32(p, at), F32(p, at + 4), F32(p, at + 8), 0.0f); }

struct Entry {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// A null slot, a missing entry and a negative size all come back as an Entry with null data, which
// the readers take as "not there" and skip without logging.
Entry Param(const CatSlot* slot, const char* name) {
  std::int32_t size = 0;
  const void* p = slot ? CatFindParamData(slot, name, 0, &size) : nullptr;
  if (!p || size < 0) return {};
  return {static_cast<const std::uint8_t*>(p), static_cast<std::size_t>(size)};
}

// The false result lets a checking function log and fail in one return statement.
bool Refuse(const char* who, const char* entry, const char* why) {
  LOG_ERROR(kTag, "%s: \"%s\" refused: %s", who ? who : "?", entry, why);
  return false;
}

// A table of `width`-byte records: count at `countAt`, records from `first`.
bool RecordTable(const Entry& e, std::size_t countAt, std::size_t first, std::size_t width, std::int32_t* count,
                 const char* who, const char* name) {
  *count = 0;
  // The count stays 0 for the caller until the checks below have passed.
  std::uint32_t raw;
  if (!ReadU32At(e.data, e.size, countAt, raw)) return Refuse(who, name, "truncated header");
  const auto n = static_cast<std::int32_t>(raw);
  // This must come before the cast to size_t, where -1 would turn into a huge count.
  if (n < 0) return Refuse(who, name, "negative count");
  // With records from byte 16 and a width of 72, an entry of 160 bytes holds two records (16 + 2 *
  // 72 = 160); a count of 3 is refused.
  if (!ArrayInside(e.size, first, static_cast<std::size_t>(n), width)) return Refuse(who, name, "count runs past");
  *count = n;
  return true;
}

// Fills the weapon slots named by the records. Slots without a record keep their cleared state
// with present at 0.
void ReadWeaponParam(CharaData* d, const Entry& e, const char* who) {
  std::int32_t n;
  if (!e.data || !RecordTable(e, 0, 16, kAttachRecordSize, &n, who, "WEAPON_PARAM")) return;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t* r = e.data + 16 + static_cast<std::size_t>(i) * kAttachRecordSize;
    const std::int32_t slotKey = I32(r, 4);
    for (int j = 0; j < kAttachSlotCount; ++j) {
      // Records are matched by the hash of the slot name, not by their position. A record with an
      // unknown key changes nothing, and of two records for one slot the later wins.
      if (slotKey != static_cast<std::int32_t>(NameHash(kAttachSlotNames[j]))) continue;
      WeaponAttachment& w = d->weapons[j];
      w.boneKey = I32(r, 8);
      w.position = Vec3At(r, 16);
      // The entry holds degrees but WeaponAttachment holds radians, so 90 becomes about 1.571.
      // Accessory rotations stay in degrees.
      const Vec4 degrees = Vec3At(r, 28);
      w.rotation = Vec4(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians, degrees.z * kDegreesToRadians,
                        0.0f);
      w.scale = Vec3At(r, 40);
      w.word = I32(r, 52);
      w.present = 1;
      // Bit 0 alone decides visibility; a word of 3 shows the weapon, a word of 2 hides it.
      w.shown = static_cast<std::uint8_t>(I32(r, 56) & 1);
    }
  }
}

// The bone entries of an accessory's "POSINFO"; answers the bone of its first
// record (0 when it names no bone or there is none).
int ReadPosInfo(const Entry& e, PosInfoEntry entries[kPosInfoBones], const char* who) {
  std::int32_t n;
  if (!e.data || !RecordTable(e, 0, 16, kAttachRecordSize, &n, who, "POSINFO")) return 0;
  int firstBone = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const PosInfoEntry record = ReadPosInfoRecord(e.data, i);
    // The first record picks the bone the accessory hangs on. An unknown key gives 0, which cannot
    // be told apart from "head".
    if (i == 0) firstBone = FindBoneIndex(record.boneKey);
    for (int b = 0; b < kPosInfoBones; ++b)
      if (record.boneKey == static_cast<std::int32_t>(NameHash(kPosInfoBoneNames[b]))) entries[b] = record;
  }
  return firstBone;
}

// Converts the record of the chosen bone to whole units, whole degrees and hundredths of scale.
// Needs a bone from 0 to 17, which FindBoneIndex guarantees.
void FillAccessory(AccessoryAttachment* a, int bone, const PosInfoEntry entries[kPosInfoBones]) {
  a->bone = bone;
  const PosInfoEntry& p = entries[bone];
  // Reached when the entry is missing, refused or empty, or when its first bone is unknown and no
  // record names "head". The scale of 100 stands for 1.0.
  if (!p.present) {
    a->position = Vec4(0, 0, 0, 0);
    a->rotation = Vec4(0, 0, 0, 0);
    a->scale = Vec4(100, 100, 100, 0);
    return;
  }
  // Truncation goes toward zero, so 2.9 becomes 2 and -2.9 becomes -2. The scale is multiplied
  // first, so 1.25 is kept as 125.
  a->position = Vec4(std::trunc(p.position.x), std::trunc(p.position.y), std::trunc(p.position.z), 0.0f);
  a->rotation = Vec4(std::trunc(p.rotation.x), std::trunc(p.rotation.y), std::trunc(p.rotation.z), 0.0f);
  a->scale = Vec4(std::trunc(p.scale.x * 100.0f), std::trunc(p.scale.y * 100.0f), std::trunc(p.scale.z * 100.0f), 0.0f);
}

// Groups the break records by part id, with up to two option records for each of eight parts.
// Unlike the other tables, this one states in its header, at byte 4, where its records start.
void ReadPartBreaks(CharaData* d, const Entry& e, const char* who) {
  if (!e.data) return;
  std::uint32_t rawFirst;
  if (!ReadU32At(e.data, e.size, 4, rawFirst)) {
    Refuse(who, "PARTSBRK", "truncated header");
    return;
  }
  const auto first = static_cast<std::int32_t>(rawFirst);
  std::int32_t n;
  if (first < 0) {
    Refuse(who, "PARTSBRK", "negative record offset");
    return;
  }
  if (!RecordTable(e, 0, static_cast<std::size_t>(first), kPartBreakRecordSize, &n, who, "PARTSBRK")) return;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t* r = e.data + first + static_cast<std::size_t>(i) * kPartBreakRecordSize;
    const std::int32_t id = I32(r, 0);
    const std::int32_t pairs = I32(r, 4);
    // Eight pairs is what a 24-byte record can hold: mesh indices in bytes 8 to 15 and selectors
    // in bytes 16 to 23. The limit also keeps the writes inside option.pairs.
    if (pairs < 0 || pairs > kPartOptionPairs) {
      LOG_WARN(kTag, "%s: \"PARTSBRK\" record %d with %d pairs dropped", who, i, pairs);
      continue;
    }
    // An entry already holding this id is preferred, so a second record becomes that part's option
    // 1. Otherwise the first entry with id 0, the mark of a free one, is taken.
    PartOptionEntry* entry = nullptr;
    for (PartOptionEntry& p : d->partOptions)
      if (p.partId == id) {
        entry = &p;
        break;
      }
    if (!entry)
      for (PartOptionEntry& p : d->partOptions)
        if (p.partId == 0) {
          entry = &p;
          break;
        }
    // Either all eight entries belong to other parts, or this part already has its two options.
    if (!entry || entry->optionCount >= 2) {
      LOG_WARN(kTag, "%s: \"PARTSBRK\" record %d of part %d has no room and is dropped", who, i, id);
      continue;
    }
    PartOptionRecord& option = entry->options[entry->optionCount++];
    entry->partId = id;
    option.pairCount = 0;
    for (int k = 0; k < pairs; ++k) {
      const auto mesh = static_cast<std::int8_t>(r[8 + k]);
      const std::uint8_t selector = r[16 + k];
      // Only the pair is dropped and the rest close up. Selectors 0, 5, 1 with meshes 3, 4, 7 give
      // the pairs {2, 3} and {6, 7} and a pairCount of 2.
      if (selector > 2) {
        LOG_WARN(kTag, "%s: \"PARTSBRK\" record %d: model selector %u dropped", who, i, selector);
        continue;
      }
      static const std::int8_t kSlots[3] = {2, 6, 7};
      option.pairs[option.pairCount][0] = kSlots[selector];
      option.pairs[option.pairCount][1] = mesh;
      ++option.pairCount;
    }
  }
}

void ReadCharaParam(CharaData* d, const Entry& e, const char* who) {
  if (!e.data) return;
  std::int32_t n;
  if (!RecordTable(e, 4, 16, kCharaParamRowSize, &n, who, "CHARA_PARAM")) return;
  d->paramHeader.first = I32(e.data, 0);
  d->paramHeader.rowCount = n;
  d->paramHeader.words[0] = I32(e.data, 8);
  d->paramHeader.words[1] = I32(e.data, 12);
  // Null stands for an empty table, which FindCharaParamRow checks before reading.
  d->paramRows = n > 0 ? e.data + 16 : nullptr;
}

// Sets the fallback first, so a missing or refused block still leaves a usable reference.
void ReadParamBlock(ParamBlockRef* out, const Entry& e, ParamBlockRef fallback, const char* who, const char* what) {
  *out = fallback;
  if (!e.data) return;
  // The size test comes first because ParamBlockRef keeps 32 bits and the cast below would cut a
  // larger size short.
  if (e.size > 0xffffffffu || !ValidateParamBlock(e.data, e.size, who, what)) return;
  *out = {e.data, static_cast<std::uint32_t>(e.size)};
}

// The class sits in the header at byte 16, ahead of the entries at byte 20. A refused table
// therefore leaves class 0 and marker kind 1 as well.
void ReadScale(CharaData* d, const Entry& e, const char* who) {
  if (!e.data) return;
  std::int32_t n;
  if (!RecordTable(e, 4, 20, kScaleEntrySize, &n, who, "CHARA_SCALE")) return;
  d->scaleCount = n;
  d->scaleEntries = n > 0 ? e.data + 20 : nullptr;
  d->charaClass = I32(e.data, 16);
  d->markerKind = d->charaClass == 2 ? 4 : 1;
}

void ReadLinks(CharaData* d, const Entry& e, const char* who) {
  if (!e.data) return;
  std::int32_t n;
  if (!RecordTable(e, 0, 16, kLinkEntrySize, &n, who, "DEMO_PARAM")) return;
  d->linkCount = n;
  d->linkEntries = n > 0 ? e.data + 16 : nullptr;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
std::int16_t Clamp16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

int LargestTrackCount(const MotionLookup& lookup, int row) {
  int best = 0;
  for (const CKmo* m : lookup.motions[row])
    if (m) best = std::max(best, m->GetTrackCount());
  return best;
}

// A row counted from the models of that name; a present model gives the row
// its node and mesh counts.
void ModelRow(PartResourceRow* row, const CatSlot* slot, const char* name) {
  row->modelCount = Clamp16(slot ? CatCountModels(slot, name) : 0);
  // Without models the size and third fields keep the zeros BuildPartRows wrote.
  if (row->modelCount <= 0) return;
  if (const CatModelObject* model = CatFindModel(slot, name, 0)) {
    row->size = Clamp16(model->GetNodeCount());
    row->third = Clamp16(model->GetMeshCount());
  }
}

// The 17 rows are: 0 head, 1 hair, 2 main body, 3 separate body parts, 4 and 5 "EQWP", 6 to 11
// "INWP", 12 to 16 accessories. Body and hair sizes come from the motions' track counts, weapon
// sizes from the models' node counts.
void BuildPartRows(CharaData* d, const CharaArchives& a, const CatSlot* fallback, const char* who) {
  std::memset(d->partRows, 0, sizeof d->partRows);
  const CatSlot* mainModel = a.mainModel ? a.mainModel : a.main;
  const int bodySize = LargestTrackCount(d->motionLookup, 0);
  d->partRows[2] = {Clamp16(mainModel ? CatCountModels(mainModel, "BODY") : 0), Clamp16(bodySize), 16};
  if (a.bodyParts) d->partRows[3] = {Clamp16(CatCountModels(a.bodyParts, "BODY")), Clamp16(bodySize), 0};
  const CatSlot* hair = a.headParts ? a.headParts : a.main;
  d->partRows[1] = {Clamp16(hair ? CatCountModels(hair, "HAIR") : 0), Clamp16(LargestTrackCount(d->motionLookup, 1)),
                    0};
  d->partRows[0].modelCount = Clamp16(a.headParts ? CatCountModels(a.headParts, "HEAD") : 0);
  for (int i = 0; i < 6; ++i) ModelRow(&d->partRows[6 + i], a.main, kAttachSlotNames[2 + i]);
  for (int i = 0; i < 2; ++i) ModelRow(&d->partRows[4 + i], fallback, kAttachSlotNames[i]);
  for (int i = 0; i < kAccessoryCount; ++i) {
    const CatSlot* acc = a.accessories[i];
    if (!acc) continue;
    d->partRows[12 + i].modelCount = Clamp16(CatCountModels(acc, nullptr));
    // Zeroed for each accessory, since present at 0 is how FillAccessory recognises a bone without
    // a record.
    PosInfoEntry entries[kPosInfoBones] = {};
    const int bone = ReadPosInfo(Param(acc, "POSINFO"), entries, who);
    FillAccessory(&d->accessories[i], bone, entries);
  }
}

}  // namespace

void ClearCharaData(CharaData* d) {
  d->pool = nullptr;
  ClearActionTable(&d->action);
  d->motionLookup = MotionLookup{};
  ClearAttackTable(&d->attack);
  std::memset(&d->ai, 0, sizeof d->ai);
  d->paramHeader = {};
  d->paramRows = nullptr;
  d->parts = DefaultPartsBlock();
  d->hitParts = {d->parts.data, d->parts.size};
  d->targets = DefaultTargetBlock();
  std::memset(d->weapons, 0, sizeof d->weapons);
  for (AccessoryAttachment& a : d->accessories) a = {0, Vec4(0, 0, 0, 0), Vec4(0, 0, 0, 0), Vec4(100, 100, 100, 0)};
  d->scaleCount = 0;
  d->scaleEntries = nullptr;
  d->charaClass = 0;
  d->markerKind = 1;
  d->linkCount = 0;
  d->linkEntries = nullptr;
  std::memset(d->partRows, 0, sizeof d->partRows);
  // Part id 0 marks an entry as free, which ReadPartBreaks depends on when it looks for room.
  std::memset(d->partOptions, 0, sizeof d->partOptions);
  d->archives = {};
  d->facial = false;
}

void BuildCharaData(CharaData* d, const CharaArchives& a, bool player, const char* who) {
  // Clearing first is what lets the readers below simply return on a bad entry, and keeps nothing
  // from an earlier build.
  ClearCharaData(d);
  d->archives = a;
  const CatSlot* main = a.main;
  // For a player, the weapon archive supplies the "EQWP" models, the weapon parameters the main
  // archive lacks, and the motion entries when there is no motion archive. For others the main
  // archive takes that role.
  const CatSlot* fallback = player ? a.weapon : a.main;
  const CatSlot* motion = a.motion ? a.motion : fallback;

  ReadPartBreaks(d, Param(main, "PARTSBRK"), who);
  Entry weapon = Param(main, "WEAPON_PARAM");
  if (!weapon.data) weapon = Param(fallback, "WEAPON_PARAM");
  ReadWeaponParam(d, weapon, who);

  const Entry anime = Param(motion, "ANIME");
  LoadActionTable(&d->action, anime.data, anime.size, who);
  const Entry attack = Param(motion, "ATTACK");
  LoadAttackTable(&d->attack, attack.data, attack.size, who);
  // Needs the action table loaded above, and must run before BuildPartRows, which would otherwise
  // find no motions and give body and hair a size of 0.
  BuildMotionLookup(&d->motionLookup, &d->action, motion);
  MapAttachmentSlots(&d->action);
  const Entry ai = Param(motion, "AI");
  LoadAiBlock(&d->ai, ai.data, ai.size, who);

  Entry param = Param(motion, "CHARA_PARAM");
  if (!param.data) param = Param(main, "CHARA_PARAM");
  ReadCharaParam(d, param, who);
  ReadParamBlock(&d->parts, Param(motion, "PARTS"), DefaultPartsBlock(), who, "PARTS");
  // Parts the hit tests cannot use are refused as a whole.
  d->hitParts = {d->parts.data, d->parts.size};
  if (!ValidateHitPartTable(d->hitParts)) {
    LOG_ERROR("chara", "%s: \"PARTS\" refused by the hit tests; the built-in part is used", who);
    // Both views are switched together so that parts and hitParts keep describing the same bytes.
    d->parts = DefaultPartsBlock();
    d->hitParts = {d->parts.data, d->parts.size};
  }
  ReadParamBlock(&d->targets, Param(motion, "TARGET"), DefaultTargetBlock(), who, "TARGET");
  ReadScale(d, Param(main, "CHARA_SCALE"), who);
  ReadLinks(d, Param(main, "DEMO_PARAM"), who);
  BuildPartRows(d, a, fallback, who);
  // Only the presence of the entry is recorded. When a head archive is loaded, the main archive is
  // not asked, even if the head archive has no "FACIAL".
  d->facial = Param(a.headParts ? a.headParts : main, "FACIAL").data != nullptr;
}

// Adds up the sizes of the part rows; 49 is still not large, 50 is. With a body parts archive the
// body's track count enters twice, through rows 2 and 3.
bool IsLargeChara(const CharaData& d) {
  int sum = 0;
  for (const PartResourceRow& r : d.partRows) sum += r.size;
  return sum > 49;
}

bool HasFacialData(const CharaData& d) { return d.facial; }

// One pass serves both answers: an exact match returns at once, while the smallest key so far is
// remembered. With keys 5, 2, 9, asking for 7 returns the row of key 2. Of equal keys the first
// row wins, and a key outside the int16 range cannot match.
const std::uint8_t* FindCharaParamRow(const CharaData& d, std::int32_t key) {
  if (!d.paramRows || d.paramHeader.rowCount <= 0) return nullptr;
  const std::uint8_t* smallest = nullptr;
  std::int16_t smallestKey = 0;
  for (std::int32_t i = 0; i < d.paramHeader.rowCount; ++i) {
    const std::uint8_t* row = d.paramRows + static_cast<std::size_t>(i) * kCharaParamRowSize;
    std::int16_t k;
    std::memcpy(&k, row + 4, 2);
    if (k == key) return row;
    if (!smallest || k < smallestKey) {
      smallest = row;
      smallestKey = k;
    }
  }
  return smallest;
}

const char* PosInfoBoneName(int index) {
  return index >= 0 && index < kPosInfoBones ? kPosInfoBoneNames[index] : nullptr;
}

PosInfoEntry ReadPosInfoRecord(const std::uint8_t* entry, int i) {
  const std::uint8_t* r = entry + 16 + static_cast<std::size_t>(i) * kAttachRecordSize;
  PosInfoEntry p{};
  p.boneKey = I32(r, 8);
  p.position = Vec3At(r, 16);
  p.rotation = Vec3At(r, 28);
  p.scale = Vec3At(r, 40);
  p.word = I32(r, 52);
  p.flag = static_cast<std::uint8_t>(I32(r, 56) & 1);
  p.present = 1;
  return p;
}

int FindBoneIndex(std::int32_t boneKey) {
  for (int b = 0; b < kPosInfoBones; ++b)
    if (boneKey == static_cast<std::int32_t>(NameHash(kPosInfoBoneNames[b]))) return b;
  return 0;
}

// Requiring an option keeps id 0 from matching a cleared entry. The index found can be passed to
// GetPartOptionRecord as its part.
int FindPartIndex(const CharaData& d, std::int32_t partId) {
  for (int i = 0; i < kPartOptionParts; ++i)
    if (d.partOptions[i].partId == partId && d.partOptions[i].optionCount > 0) return i;
  return -1;
}

// Writes each of the eight outputs, null included, so the caller need not clear the array.
bool ListPartOptions(const CharaData& d, const PartOptionRecord* out[kPartOptionParts]) {
  bool any = false;
  for (int i = 0; i < kPartOptionParts; ++i) {
    const bool has = d.partOptions[i].partId != 0 && d.partOptions[i].optionCount > 0;
    out[i] = has ? &d.partOptions[i].options[0] : nullptr;
    any |= has;
  }
  return any;
}

const PartOptionRecord* GetPartOptionRecord(const CharaData& d, int part, int option) {
  // optionCount stops at 2 when the table is built, so this test also bounds the options array.
  if (part < 0 || part >= kPartOptionParts || option < 0 || option >= d.partOptions[part].optionCount) return nullptr;
  return &d.partOptions[part].options[option];
}

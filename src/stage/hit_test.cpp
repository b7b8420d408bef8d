/*
 * Turns the typed records of a character's hit-part table, or a cast's own body figures, into
 * spheres, capsules and fans, measures how deeply two of them overlap, and either reports the
 * parts struck or pushes the two bodies apart. ValidateHitPartTable walks the record tree up
 * front; later reads still go through Reader, which answers 0 or a fallback for an offset outside
 * the table. CastShapeTest gets its volumes from BuildCastVolume or BuildOwnShapeVolume and hands
 * each pair to ShapePairTest, which picks a test by the two kinds. Some tests leave the nearest
 * axis point in a volume's closest field, and the fan tests read it straight afterwards, so
 * volumes are scratch copies. CastContactBound and ContactBoundsApart can rule out a pair of
 * bodies before that work.
 */
#include "stage/hit_test.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "core/name_hash.h"
#include "stage/cast.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Deepest nesting allowed, counted from 0 at a part's entry. ConditionHolds counts again from 0 at
// the condition itself, so a tree that passed validation stays within the limit there.
constexpr int kMaxDepth = 8;
// Cap on parts, entries per part and sub-records per record. It is tested before a count is
// multiplied by 4, which keeps the byte offsets derived from it small.
constexpr std::uint32_t kMaxCount = 4096;

// Bounds-checked reads of the table's 32-bit words.
struct Reader {
  const HitPartTable* t;
  bool Word(std::uint32_t off, std::uint32_t* out) const {
    // The order of the tests matters: off is known to be at most size before the subtraction, so
    // size - off cannot wrap. With size 10 and off 8 only 2 bytes remain and the read fails. A
    // null table fails here too.
    if (!t || !t->data || off % 4 != 0 || off > t->size || t->size - off < 4) return false;
    // Copying the bytes avoids relying on the alignment of data.
    std::memcpy(out, t->data + off, 4);
    return true;
  }
  std::int32_t Int(std::uint32_t off, std::int32_t fallback) const {
    std::uint32_t w;
    return Word(off, &w) ? static_cast<std::int32_t>(w) : fallback;
  }
  float Float(std::uint32_t off, float fallback) const {
    std::uint32_t w;
    if (!Word(off, &w)) return fallback;
    float f;
    std::memcpy(&f, &w, 4);
    return f;
  }
  // A typed record at byte offset `rec`: its fields, or false when its header
  // or sub-record list leaves the table.
  bool Header(std::uint32_t rec, std::int32_t* type, std::int32_t* values, std::int32_t* subs) const {
    std::uint32_t w[4];
    for (int i = 0; i < 4; ++i)
      if (!Word(rec + 4u * i, &w[i])) return false;
    if (w[2] > kMaxCount) return false;
    std::uint32_t last;
    // The list is contiguous, so probing its last slot covers the earlier ones. With 3 sub-records
    // the slot probed is at rec + 24.
    if (w[2] > 0 && !Word(rec + 16u + 4u * (w[2] - 1), &last)) return false;
    *type = static_cast<std::int32_t>(w[0]);
    *values = static_cast<std::int32_t>(w[1]);
    *subs = static_cast<std::int32_t>(w[2]);
    return true;
  }
  // Byte offset of sub-record i of the record at `rec`, or 0.
  std::uint32_t Sub(std::uint32_t rec, int i) const {
    std::uint32_t off;
    if (!Word(rec + 16u + 4u * static_cast<std::uint32_t>(i), &off) || off == 0) return 0;
    // The sum is made in 64 bits so that a huge offset cannot wrap back into the table. As off is
    // not 0, a sub-record lies after its parent, which rules out cycles in the record tree.
    const std::uint64_t abs = static_cast<std::uint64_t>(rec) + off;
    return abs < t->size ? static_cast<std::uint32_t>(abs) : 0;
  }
  // Byte offset of data word k of the record at `rec`, or 0 when it is
  // outside the table.
  std::uint32_t Data(std::uint32_t rec, int k) const {
    std::uint32_t off;
    if (!Word(rec + 12u, &off)) return 0;
    // Only the range is checked here; a misaligned result is refused later, when Word reads it.
    const std::uint64_t abs = static_cast<std::uint64_t>(rec) + off + 4u * static_cast<std::uint64_t>(k);
    return abs + 4 <= t->size ? static_cast<std::uint32_t>(abs) : 0;
  }
  // The NUL-terminated name in the record's data words, or null.
  const char* Name(std::uint32_t rec) const {
    const std::uint32_t at = Data(rec, 0);
    if (!at) return nullptr;
    // The search stops at the end of the table, so a name without a terminator gives null. The
    // pointer returned points into the table and lives only as long as its data.
    const void* end = std::memchr(t->data + at, 0, t->size - at);
    return end ? reinterpret_cast<const char*>(t->data + at) : nullptr;
  }
};

// Words each record type needs in its data block.
int DataWordsNeeded(std::int32_t type, std::int32_t values) {
  switch (type) {
    case kHitRecordShape:
    case kHitRecordModelSlot: return 1;
    // These three may come without a value: a height under an offset then stands for half the body
    // height.
    case kHitRecordRadius:
    case kHitRecordHeight:
    case kHitRecordAngle: return values > 0 ? 1 : 0;
    // EvalBonePoint reads x, y and z from words 0, 18 and 36, so the highest index needs 37 words.
    case kHitRecordOffset: return values > 0 ? 37 : 0;
    // ConditionHolds reads words 0 and 18 of a leaf.
    case kHitRecordCondition: return 19;
    default: return 0;
  }
}

// What the check has learned of each record, by its word index: records
// are shared between parents, so each is walked once.
struct RecordCheck {
  // The levels of sub-records below a checked record (0 for none), -1 while
  // it is unchecked.
  std::vector<std::int8_t> height;
  // How many records a walk of its whole sub-record tree visits, with each
  // shared record counted at every place it hangs: the work of a condition
  // test, which walks the tree every time a volume is built.
  std::vector<std::uint32_t> visits;
};

// The condition tests walk their sub-record trees on every volume build; a
// table whose conditions share sub-records would make that walk grow with
// every shared level.
constexpr std::uint32_t kMaxConditionVisits = 1024;

// Walks a record depth first and stores its height and visit count only once all its sub-records
// have passed. The caller must pass an offset below the table size, as PartEntry and Sub ensure,
// because rec / 4 indexes the check's vectors.
bool ValidateRecord(const Reader& r, RecordCheck& check, std::uint32_t rec, int depth) {
  if (depth > kMaxDepth || rec % 4 != 0) return false;
  const std::size_t at = rec / 4;
  // A shared record may hang deeper here than where it was first checked, so its stored height is
  // added to this depth. A record of height 5 passes at depth 3 but fails at depth 4, since 9 is
  // over the limit of 8.
  if (check.height[at] >= 0) return depth + check.height[at] <= kMaxDepth;
  std::int32_t type, values, subs;
  if (!r.Header(rec, &type, &values, &subs)) return false;
  const int need = DataWordsNeeded(type, values);
  // The data words are contiguous, so if the last one needed is inside the table the earlier ones
  // are too.
  if (need > 0 && !r.Data(rec, need - 1)) return false;
  if (type == kHitRecordPoint && !r.Name(rec)) return false;
  int height = 0;
  std::uint32_t visits = 1;
  for (int i = 0; i < subs; ++i) {
    const std::uint32_t sub = r.Sub(rec, i);
    if (!sub || !ValidateRecord(r, check, sub, depth + 1)) return false;
    height = std::max(height, check.height[sub / 4] + 1);
    // The count saturates one above the limit, which is enough to fail the test below and keeps
    // the sum from overflowing. A record listing the same child twice, where that child's tree has
    // 10 visits, counts 1 + 10 + 10 = 21.
    visits = std::min(visits + check.visits[sub / 4], kMaxConditionVisits + 1);
  }
  if (type == kHitRecordCondition && visits > kMaxConditionVisits) {
    LOG_ERROR("stage", "hit-part table: a condition at byte %u walks more than %u records", rec, kMaxConditionVisits);
    return false;
  }
  // The depth checks have already held the height to kMaxDepth at most, so it fits the int8.
  check.height[at] = static_cast<std::int8_t>(height);
  check.visits[at] = visits;
  return true;
}

// A hit-part record's entry i (byte offset) or 0.
std::uint32_t PartEntry(const Reader& r, std::uint32_t part, int i) {
  std::uint32_t off;
  if (!r.Word(part + 4u * (19u + static_cast<std::uint32_t>(i)), &off) || off == 0) return 0;
  // As in Reader::Sub, the 64-bit sum keeps a large offset from wrapping into the table.
  const std::uint64_t abs = static_cast<std::uint64_t>(part) + off;
  return abs < r.t->size ? static_cast<std::uint32_t>(abs) : 0;
}

// A count that is negative, over the cap or unreadable is taken as 0, so the part simply has no
// entries.
int PartEntryCount(const Reader& r, std::uint32_t part) {
  const std::int32_t n = r.Int(part + 72u, 0);
  return n < 0 || static_cast<std::uint32_t>(n) > kMaxCount ? 0 : n;
}

// The j-th type-15 entry of a part, or 0.
std::uint32_t ShapeRecord(const Reader& r, std::uint32_t part, int j) {
  const int n = PartEntryCount(r, part);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t e = PartEntry(r, part, i);
    // j is lowered only when the entry is a shape, because the type test comes first. For entries
    // shape, point, shape, j = 1 skips the first and returns the third. A negative j finds
    // nothing.
    if (e && r.Int(e, -1) == kHitRecordShape && j-- == 0) return e;
  }
  return 0;
}

float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0); }
// Keeps the w of a, while Sub and Mul set w to 0.
Vec4 Add(const Vec4& a, const Vec4& b) { return Vec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w); }
Vec4 Mul(const Vec4& a, float k) { return Vec4(a.x * k, a.y * k, a.z * k, 0); }
float Len(const Vec4& a) { return std::sqrt(Dot(a, a)); }
float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A record without sub-records compares one gauge with zero; a record with sub-records holds only
// if every one of them holds, and the first failure ends the walk. Anything unreadable counts as
// not holding.
bool ConditionHolds(const Reader& r, std::uint32_t rec, const CCast& cast, int depth) {
  if (depth > kMaxDepth) return false;
  std::int32_t type, values, subs;
  if (!r.Header(rec, &type, &values, &subs)) return false;
  if (subs == 0) {
    // Word 18 selects the gauge and word 0 selects the comparison: 0 holds when the gauge is not
    // above zero, 1 when it is.
    const std::uint32_t w0 = r.Data(rec, 0), w18 = r.Data(rec, 18);
    if (!w0 || !w18) return false;
    const float g = cast.GetGauge(r.Int(w18, 0));
    switch (r.Int(w0, -1)) {
      case 0: return !(g > 0.0f);
      case 1: return g > 0.0f;
      default: return false;
    }
  }
  for (int i = 0; i < subs; ++i) {
    const std::uint32_t sub = r.Sub(rec, i);
    if (!sub || !ConditionHolds(r, sub, cast, depth + 1)) return false;
  }
  return true;
}

// A bone-relative point; false when the bone is not found (the volume is
// then absent rather than built from a node index of -1).
// A point names its bone as text; a character's parts block leaves the text
// empty and keeps the bone's name key in data word 1.
std::uint32_t PointBoneKey(const Reader& r, std::uint32_t rec) {
  const char* name = r.Name(rec);
  // A key of 0 means no bone, and EvalBonePoint then fails.
  if (!name) return 0;
  if (name[0]) return NameHash(name);
  // Validation covers a point's name but not this second word, so the range check here is needed.
  const std::uint32_t w = r.Data(rec, 1);
  return w ? static_cast<std::uint32_t>(r.Int(w, 0)) : 0;
}

// Finds the bone, takes the translation of its matrix and adds each offset turned by that matrix.
// It goes through the sub-records twice: the model slot must be settled before the matrix is
// fetched, wherever it stands in the list, and only then can offsets be turned.
bool EvalBonePoint(const Reader& r, Vec4* out, std::uint32_t rec, const CCast& cast, bool pending) {
  const std::uint32_t bone = PointBoneKey(r, rec);
  if (!bone) return false;
  // Slot 2 is used unless a model-slot record names another; with several such records the last
  // one decides.
  int slot = 2;
  int node = cast.FindBone(slot, bone);
  std::int32_t type, values, subs;
  if (!r.Header(rec, &type, &values, &subs)) return false;
  for (int i = 0; i < subs; ++i) {
    const std::uint32_t sub = r.Sub(rec, i);
    if (sub && r.Int(sub, -1) == kHitRecordModelSlot) {
      const std::uint32_t w = r.Data(sub, 0);
      if (!w) return false;
      slot = r.Int(w, slot);
      node = cast.FindBone(slot, bone);
    }
  }
  if (node < 0) return false;
  Mat44 m;
  cast.GetModelNodeMatrix(m, slot, node);
  Vec4 p(m.r[3].x, m.r[3].y, m.r[3].z, 0);
  // Shifts the point by the gap between the pending and the current position. With x at 10 now and
  // 12 pending, the point moves by 2. The rotation of the bone matrix is used as it is.
  if (pending) p = Add(p, Sub(*cast.GetPendingPosition(), *cast.GetPosition()));
  for (int i = 0; i < subs; ++i) {
    const std::uint32_t sub = r.Sub(rec, i);
    std::int32_t st, sv, ss;
    // An offset without values is skipped along with the heights below it.
    if (!sub || !r.Header(sub, &st, &sv, &ss) || st != kHitRecordOffset || sv < 1) continue;
    Vec4 o(r.Float(r.Data(sub, 0), 0), r.Float(r.Data(sub, 18), 0), r.Float(r.Data(sub, 36), 0), 0);
    for (int k = 0; k < ss; ++k) {
      const std::uint32_t lift = r.Sub(sub, k);
      std::int32_t lt, lv, ls;
      if (!lift || !r.Header(lift, &lt, &lv, &ls) || lt != kHitRecordHeight) continue;
      // The lift is added to the offset before it is turned, so it runs along the bone's own y
      // axis rather than the world's. Several heights add up.
      o.y += lv > 0 ? r.Float(r.Data(lift, 0), 0) : cast.GetHalfBodyHeight();
    }
    // The offset turns with the bone (rotation rows of its matrix, w 0).
    Vec4 turned(o.x * m.r[0].x + o.y * m.r[1].x + o.z * m.r[2].x, o.x * m.r[0].y + o.y * m.r[1].y + o.z * m.r[2].y,
                o.x * m.r[0].z + o.y * m.r[1].z + o.z * m.r[2].z, 0);
    p = Add(p, turned);
  }
  *out = p;
  return true;
}

// Builds one volume from a shape record. False means the shape is absent for now: a condition does
// not hold, a bone is missing or a record is unreadable. The output may be partly filled by then,
// so it must not be used.
bool BuildFromRecord(const Reader& r, HitVolume* out, const CCast& cast, std::uint32_t shape, bool pending) {
  const std::uint32_t kw = r.Data(shape, 0);
  if (!kw) return false;
  const std::int32_t kind = r.Int(kw, -1);
  // Limiting the kind to 0, 1 or 2 keeps the index formed in ShapePairTest within its known cases.
  if (kind < 0 || kind > 2) return false;
  std::int32_t type, values, subs;
  if (!r.Header(shape, &type, &values, &subs)) return false;
  *out = HitVolume{};
  out->kind = kind;
  int points = 0;
  bool haveHeight = false;
  for (int i = 0; i < subs; ++i) {
    const std::uint32_t sub = r.Sub(shape, i);
    std::int32_t st, sv, ss;
    if (!sub || !r.Header(sub, &st, &sv, &ss)) return false;
    switch (st) {
      case kHitRecordCondition:
        if (!ConditionHolds(r, sub, cast, 0)) return false;
        break;
      case kHitRecordPoint: {
        Vec4 p;
        if (!EvalBonePoint(r, &p, sub, cast, pending)) return false;
        // A sphere takes every point as its centre; the last one wins.
        if (kind == kVolumeSphere || points == 0)
          out->pointA = p;
        else
          out->pointB = p;
        ++points;
        break;
      }
      case kHitRecordRadius: out->radius = r.Float(r.Data(sub, 0), 0); break;
      case kHitRecordHeight:
        if (kind == kVolumeFan) out->height = r.Float(r.Data(sub, 0), 0), haveHeight = true;
        break;
      case kHitRecordAngle:
        if (kind == kVolumeFan) out->fanAngle = r.Float(r.Data(sub, 0), 0);
        break;
      default: break;
    }
  }
  // With one point the capsule has no length, and the tests treat it as a sphere at that point.
  if (kind == kVolumeCapsule && points < 2) out->pointB = out->pointA;
  if (kind == kVolumeFan) {
    // A fan given one point and a height stands upright on that point. When two points are given
    // they fix the axis, and the height is merely stored.
    if (points == 1 && haveHeight) out->pointB = Vec4(out->pointA.x, out->pointA.y + out->height, out->pointA.z, 0);
    // The fan faces where the cast faces, whatever the rotation of the bone it hangs from.
    out->yaw = cast.GetRotation()->y;
  }
  return true;
}

// Angular test of a fan: whether a volume at v (from the fan's axis) with
// radius `radius` lies inside the opening.
bool InsideFan(const HitVolume& f, const Vec4& v, float radius) {
  const float half = f.fanAngle * 0.5f;
  // A half angle of pi or more is a full circle, so direction no longer matters.
  if (!(half < kPi)) return true;
  // atan2 takes x before z, so a yaw of 0 faces along +z and a positive yaw turns towards +x.
  const float b = std::atan2(v.x, v.z) - f.yaw;
  const float turn = 2.0f * kPi;
  // Drops whole turns, then folds the result into 0 to pi, so the two sides of the facing
  // direction compare alike. A difference of 5.5 becomes 5.5 - 6.283 = -0.783, then 0.783, which
  // is inside a half angle of 1.
  float off = std::fabs(b - turn * std::trunc(b / turn));
  if (off >= kPi) off -= turn;
  off = std::fabs(off);
  if (!(half < off)) return true;
  const float l2 = Dot(v, v);
  const float c = std::cos(b);
  // This is l2 times the squared sine of b. Rounding can leave it slightly below zero, hence the
  // floor before the square root.
  const float rest = l2 - c * c * l2;
  return radius > std::sqrt(rest > 0 ? rest : 0);
}

}  // namespace

bool ValidateHitPartTable(const HitPartTable& table) {
  const Reader r{&table};
  std::uint32_t count;
  // Word has shown that size is at least 4, so size / 4 - 1 cannot wrap. It is the number of words
  // after the count: a 12-byte table has room for 2 parts.
  if (!r.Word(0, &count) || count > kMaxCount || (count > 0 && table.size / 4 - 1 < count)) {
    LOG_ERROR("stage", "hit-part table: bad part count");
    return false;
  }
  RecordCheck check;
  // Rounding up gives every offset below size a slot: for size 10 there are 3, and offset 8 uses
  // index 2. One check serves all parts, so records shared between parts are walked once.
  check.height.assign((std::size_t{table.size} + 3) / 4, -1);
  check.visits.assign((std::size_t{table.size} + 3) / 4, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t part;
    if (!r.Word(4 + 4 * i, &part)) return false;
    // A zero offset is allowed: BuildCastVolume falls back to the cast's own shape for such a
    // part.
    if (part == 0) continue;
    std::uint32_t n;
    if (!r.Word(part + 72u, &n) || n > kMaxCount) {
      LOG_ERROR("stage", "hit-part table: part %u outside the table", i);
      return false;
    }
    for (std::uint32_t e = 0; e < n; ++e) {
      std::uint32_t off;
      if (!r.Word(part + 76u + 4u * e, &off)) {
        LOG_ERROR("stage", "hit-part table: part %u entry list outside the table", i);
        return false;
      }
      const std::uint32_t rec = PartEntry(r, part, static_cast<int>(e));
      // An entry of a part is the root of its record tree, at depth 0.
      if (!rec || !ValidateRecord(r, check, rec, 0)) {
        LOG_ERROR("stage", "hit-part table: part %u entry %u is not a sound record", i, e);
        return false;
      }
    }
  }
  return true;
}

int HitPartCount(const HitPartTable* table) {
  const Reader r{table};
  const std::int32_t n = r.Int(0, 0);
  return n < 0 ? 0 : n;
}

std::uint32_t HitPartRecord(const HitPartTable* table, int part) {
  const Reader r{table};
  // A null table has a count of 0 and is turned away here, before table->size is read below.
  if (part < 0 || part >= HitPartCount(table)) return 0;
  std::uint32_t off;
  if (!r.Word(4u + 4u * static_cast<std::uint32_t>(part), &off) || off >= table->size) return 0;
  return off;
}

int HitShapeCount(const HitPartTable* table, int part) {
  const Reader r{table};
  const std::uint32_t rec = HitPartRecord(table, part);
  if (!rec) return 0;
  int shapes = 0;
  const int n = PartEntryCount(r, rec);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t e = PartEntry(r, rec, i);
    // Counts by the same test that ShapeRecord selects by, so each shape index below this count
    // finds a record.
    if (e && r.Int(e, -1) == kHitRecordShape) ++shapes;
  }
  return shapes;
}

int HitShapeKind(const HitPartTable* table, int part, int shape) {
  const Reader r{table};
  const std::uint32_t rec = HitPartRecord(table, part);
  const std::uint32_t s = rec ? ShapeRecord(r, rec, shape) : 0;
  const std::uint32_t w = s ? r.Data(s, 0) : 0;
  // The word is returned as stored; the range check on kinds is made in BuildFromRecord.
  return w ? r.Int(w, -1) : -1;
}

// Builds a volume from the cast's own figures instead of the table. The fan and the sphere stand
// at the pending position. False means the cast has no volume, and kind is then left at 3 or 4, so
// the result must be checked first.
bool BuildOwnShapeVolume(HitVolume* out, const CCast& cast) {
  *out = HitVolume{};
  out->kind = cast.GetShapeKind();
  switch (out->kind) {
    case 1:
      out->pointA = *cast.GetCapsuleBottom();
      out->pointB = *cast.GetCapsuleTop();
      out->radius = cast.GetScaledBodyRadius();
      return true;
    case 2: {
      const Vec4& p = *cast.GetPendingPosition();
      // The fan's axis starts half a body height below the position and rises by the full height.
      // With y = 10 and a height of 2 it runs from 9 to 11.
      out->pointA = Vec4(p.x, p.y - cast.GetHalfBodyHeight(), p.z, 0);
      out->pointB = Vec4(p.x, out->pointA.y + cast.GetBodyHeight(), p.z, 0);
      out->height = cast.GetBodyHeight();
      out->radius = cast.GetScaledBodyRadius();
      out->yaw = cast.GetRotation()->y;
      out->fanAngle = cast.GetFanAngle();
      return true;
    }
    case 3:
    case 4: return false;
    default: {
      const Vec4& p = *cast.GetPendingPosition();
      // Other kinds become spheres, so an unknown number does not reach ShapePairTest.
      out->kind = kVolumeSphere;
      out->pointA = Vec4(p.x, p.y + cast.GetScaledBodyHeight() * 0.5f, p.z, 0);
      out->radius = cast.GetScaledBodyRadius();
      return true;
    }
  }
}

bool BuildCastVolume(HitVolume* out, const CCast& cast, int part, int shape, bool pending) {
  const HitPartTable* table = cast.GetHitPartTable();
  if (part < 0 || part >= cast.GetHitPartCount()) return false;
  const std::uint32_t rec = HitPartRecord(table, part);
  // Without a record, the shape index and the pending flag have no effect.
  if (!rec) return BuildOwnShapeVolume(out, cast);
  const Reader r{table};
  const std::uint32_t s = ShapeRecord(r, rec, shape);
  return s && BuildFromRecord(r, out, cast, s, pending);
}

float SphereSphereTest(HitVolume& a, HitVolume& b, Vec4* contact) {
  const float d = Len(Sub(a.pointA, b.pointA));
  // Radii 2 and 1 with centres 2 apart give a depth of 1; zero or less means no overlap.
  const float depth = a.radius + b.radius - d;
  // The contact divides the line between the centres in proportion to the radii: 2 and 1 put it
  // two thirds of the way to b. A positive depth implies a positive sum, so the division is
  // defined.
  if (depth > 0 && contact) *contact = Add(a.pointA, Mul(Sub(b.pointA, a.pointA), a.radius / (a.radius + b.radius)));
  return depth;
}

// Projects the sphere's centre onto the capsule's axis and measures from the nearest point of the
// segment. For an axis from x = 0 to 10 and a centre at x = 12, t is 1.2 and the end point is
// used.
float SphereCapsuleTest(HitVolume& s, HitVolume& c, Vec4* contact) {
  const float R = s.radius + c.radius;
  const Vec4 ab = Sub(c.pointB, c.pointA);
  const Vec4 ap = Sub(s.pointA, c.pointA);
  const float len2 = Dot(ab, ab);
  // A capsule whose points coincide is a sphere at its first point.
  const float t = len2 > 0 ? Dot(ab, ap) / len2 : 0.0f;
  Vec4 closest;
  float distance;
  if (t < 0) {
    // This exit and the one beyond the far end leave c.closest unwritten, so a caller may read it
    // only after a positive depth.
    if (Dot(ap, ap) > R * R) return 0;
    closest = c.pointA;
    distance = Len(ap);
  } else if (t > 1) {
    const Vec4 bp = Sub(s.pointA, c.pointB);
    if (Dot(bp, bp) > R * R) return 0;
    closest = c.pointB;
    distance = Len(bp);
  } else {
    closest = Add(c.pointA, Mul(ab, t));
    distance = Len(Sub(s.pointA, closest));
  }
  c.closest = closest;
  const float depth = R - distance;
  // The contact lies on the capsule's axis, not on its surface.
  if (depth > 0 && contact) *contact = closest;
  return depth;
}

float SphereFlatCylinderTest(HitVolume& s, HitVolume& c, Vec4* contact) {
  const Vec4 ab = Sub(c.pointB, c.pointA);
  const float len2 = Dot(ab, ab);
  // Without length there is no axis direction to project on, so nothing is hit.
  if (!(len2 > 0)) return 0;
  const float t = Dot(ab, Sub(s.pointA, c.pointA)) / len2;
  const float axis = std::sqrt(len2);
  if (t < 0 || t > 1) {
    // Beyond a flat end only the axial distance counts.
    const float beyond = t < 0 ? axis * -t : axis * (t - 1);
    const float depth = s.radius - beyond;
    if (depth > 0 && contact) *contact = t < 0 ? c.pointA : c.pointB;
    return depth;
  }
  const Vec4 closest = Add(c.pointA, Mul(ab, t));
  c.closest = closest;
  const float depth = s.radius + c.radius - Len(Sub(s.pointA, closest));
  if (depth > 0 && contact) *contact = closest;
  return depth;
}

// Tests the fan as a capsule around its axis first, then keeps the hit only if the direction from
// the axis to the sphere passes InsideFan.
float SphereFanTest(HitVolume& s, HitVolume& f, Vec4* contact) {
  Vec4 unused;
  const float depth = SphereCapsuleTest(s, f, &unused);
  // Must come before f.closest is read, since the capsule test may return without setting it.
  if (!(depth > 0)) return 0;
  Vec4 v = Sub(s.pointA, f.closest);
  if (!InsideFan(f, v, s.radius)) return 0;
  const float l = Len(v);
  // When the centre lies on the axis there is no direction to scale; v stays zero and the contact
  // falls on the axis.
  if (l > 0) v = Mul(v, 1.0f / l);
  // The radii less the depth give back the distance from the axis. Radii 1 and 3 at distance 3.5
  // have depth 0.5, and 4 - 0.5 is 3.5 again.
  if (contact) *contact = Add(f.closest, Mul(v, s.radius + f.radius - depth));
  return depth;
}

// Finds the nearest points of the two axis segments, p1 = A1 + u * s and p2 = A2 + v * t with s
// and t in 0 to 1, then compares their distance with the radii.
float CapsuleCapsuleTest(HitVolume& c1, HitVolume& c2, Vec4* contact) {
  const Vec4 u = Sub(c1.pointB, c1.pointA), v = Sub(c2.pointB, c2.pointA), r = Sub(c1.pointA, c2.pointA);
  const float a = Dot(u, u), e = Dot(v, v), b = Dot(u, v), c = Dot(u, r), f = Dot(v, r);
  float s = 0, t = 0;
  // Capsules of no length are spheres: their segment is a point.
  if (a <= 0 && e <= 0) {
    s = t = 0;
  } else if (a <= 0) {
    t = Clamp01(f / e);
  } else if (e <= 0) {
    s = Clamp01(-c / a);
  } else {
    const float denom = a * e - b * b;
    // Parallel axes make denom 0. Any s would do for the infinite lines, so 0 is taken and t is
    // solved from it.
    s = denom != 0 ? Clamp01((b * f - c * e) / denom) : 0;
    // t follows from the chosen s. If it falls outside the second segment it is held at that end,
    // and s must be solved again for that end. Axes (0,0,0)-(10,0,0) and (4,3,0)-(4,8,0) give s =
    // 0.4 and t = -0.6; t becomes 0, s stays 0.4 and the distance is 3.
    t = (b * s + f) / e;
    if (t < 0) {
      t = 0;
      s = Clamp01(-c / a);
    } else if (t > 1) {
      t = 1;
      s = Clamp01((b - c) / a);
    }
  }
  const Vec4 p1 = Add(c1.pointA, Mul(u, s)), p2 = Add(c2.pointA, Mul(v, t));
  // Both points are stored even without an overlap; CapsuleFanTest needs the pair.
  c1.closest = p1;
  c2.closest = p2;
  const float depth = c1.radius + c2.radius - Len(Sub(p1, p2));
  if (depth > 0 && contact) *contact = Add(p1, Mul(Sub(p2, p1), c1.radius / (c1.radius + c2.radius)));
  return depth;
}

float CapsuleFanTest(HitVolume& c, HitVolume& f, Vec4* contact) {
  Vec4 unused;
  const float depth = CapsuleCapsuleTest(c, f, &unused);
  if (!(depth > 0)) return 0;
  // The capsule's nearest axis point stands in for a sphere's centre, with the capsule's radius,
  // in the angle test.
  Vec4 v = Sub(c.closest, f.closest);
  if (!InsideFan(f, v, c.radius)) return 0;
  const float l = Len(v);
  if (l > 0) v = Mul(v, 1.0f / l);
  if (contact) *contact = Add(f.closest, Mul(v, c.radius + f.radius - depth));
  return depth;
}

// The second kind runs from 0 to 5, hence the factor 6: a fan against a capsule is 2 * 6 + 1 = 13.
// Mirrored pairs swap the arguments to suit the test's parameter order. Pairs not listed, such as
// two fans (14), give 0.
float ShapePairTest(int first, int second, HitVolume& a, HitVolume& b, Vec4* contact) {
  switch (first * 6 + second) {
    case 0: return SphereSphereTest(a, b, contact);
    case 1: return SphereCapsuleTest(a, b, contact);
    case 2: return SphereFanTest(a, b, contact);
    case 5: return SphereFlatCylinderTest(a, b, contact);
    case 6: return SphereCapsuleTest(b, a, contact);
    case 7:
    case 11: return CapsuleCapsuleTest(a, b, contact);
    case 8: return CapsuleFanTest(a, b, contact);
    case 12: return SphereFanTest(b, a, contact);
    case 13:
    case 17: return CapsuleFanTest(b, a, contact);
    default: return 0;
  }
}

std::int32_t CastShapeTest(CCast& a, CCast& b, Vec4* contact) {
  const bool aAttack = a.GetKind() == kCastAttack, bAttack = b.GetKind() == kCastAttack;
  if (aAttack && bAttack) return 0;
  if (aAttack || bAttack) {
    // Sorting out the roles first makes the result independent of the order in which the casts are
    // passed.
    CCast& atk = aAttack ? a : b;
    CCast& target = aAttack ? b : a;
    HitVolume av;
    if (!BuildOwnShapeVolume(&av, atk)) return 0;
    std::int32_t result = 0;
    const int parts = target.GetHitPartCount();
    // Bits 16 to 31 have room for 16 parts.
    for (int i = 0; i < parts && i < 16; ++i) {
      // The part index also serves as the gauge index: a part whose gauge is not above zero cannot
      // be struck.
      if (!(target.GetGauge(i) > 0.0f)) continue;
      const int shapes = target.GetHitShapeCount(i);
      for (int j = 0; j < shapes; ++j) {
        HitVolume tv;
        if (!BuildCastVolume(&tv, target, i, j, false)) continue;
        // The tests write to their volumes, so each one gets a fresh copy of the attack volume.
        HitVolume attackCopy = av;
        Vec4 c;
        if (ShapePairTest(av.kind, tv.kind, attackCopy, tv, &c) > 0) {
          if (contact) *contact = c;
          result |= 1 << (16 + i);
          // One overlapping shape is enough to mark the part; the search goes on with the next
          // part.
          break;
        }
      }
    }
    // Striking parts 0 and 2 gives 4 + 65536 + 262144 = 327684.
    return result ? result | 4 : 0;
  }
  const int partsA = a.GetHitPartCount(), partsB = b.GetHitPartCount();
  for (int i = 0; i < partsA; ++i) {
    for (int j = 0; j < a.GetHitShapeCount(i); ++j) {
      HitVolume va;
      if (!BuildCastVolume(&va, a, i, j, true)) continue;
      for (int k = 0; k < partsB; ++k) {
        for (int l = 0; l < b.GetHitShapeCount(k); ++l) {
          HitVolume vb;
          // Built anew for each pair, so it takes in any push made just before.
          if (!BuildCastVolume(&vb, b, k, l, true)) continue;
          Vec4 c;
          const float depth = ShapePairTest(va.kind, vb.kind, va, vb, &c);
          if (!(depth > 0)) continue;
          const bool spheres = va.kind == kVolumeSphere || vb.kind == kVolumeSphere;
          // If either volume is a sphere, the casts are pushed away from each other instead of
          // from the contact point.
          PushApart(a, b, depth, spheres ? nullptr : &c);
          // The casts have moved: the volumes are built again.
          if (!BuildCastVolume(&va, a, i, j, true)) break;
        }
      }
    }
  }
  // For two bodies the caller's contact is left untouched.
  return 0;
}

ContactBound CastContactBound(const CCast& cast) {
  // Every shape test measures from a point on a segment (a sphere's centre,
  // a capsule's or fan's axis) and overlaps only within the sum of the
  // radii, so a shape lies inside the sphere about its axis midpoint of half
  // its axis length plus its radius. The cast's bound holds all of those.
  constexpr int kMaxShapes = 64;
  double cx[kMaxShapes], cy[kMaxShapes], cz[kMaxShapes], ext[kMaxShapes];
  int n = 0;
  ContactBound out;
  const int parts = cast.GetHitPartCount();
  for (int i = 0; i < parts; ++i) {
    const int shapes = cast.GetHitShapeCount(i);
    for (int j = 0; j < shapes; ++j) {
      HitVolume v;
      // Uses the pending position, as the body test in CastShapeTest does, so that the bound
      // covers the same volumes.
      if (!BuildCastVolume(&v, cast, i, j, true)) continue;
      // Too many volumes or an unknown kind make the bound unusable. Reporting it as unbounded
      // keeps the pair in the full test instead of leaving out a shape.
      if (n == kMaxShapes || v.kind < kVolumeSphere || v.kind > kVolumeFan) {
        out.state = ContactBound::kUnbounded;
        return out;
      }
      // A sphere's pointB is not part of its shape, so pointA stands for both ends and the axis
      // length is 0.
      const Vec4 b = v.kind == kVolumeSphere ? v.pointA : v.pointB;
      const double dx = double(b.x) - v.pointA.x, dy = double(b.y) - v.pointA.y, dz = double(b.z) - v.pointA.z;
      cx[n] = (double(v.pointA.x) + b.x) * 0.5;
      cy[n] = (double(v.pointA.y) + b.y) * 0.5;
      cz[n] = (double(v.pointA.z) + b.z) * 0.5;
      ext[n] = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5 + v.radius;
      const double m = std::max({std::fabs(double(v.pointA.x)), std::fabs(double(v.pointA.y)),
                                 std::fabs(double(v.pointA.z)), std::fabs(double(b.x)), std::fabs(double(b.y)),
                                 std::fabs(double(b.z)), std::fabs(double(v.radius))});
      // NaN compares false, so the maximum can pass over one; the extent and the sum of the centre
      // still carry it and are checked as well.
      if (!std::isfinite(m) || !std::isfinite(ext[n]) || !std::isfinite(cx[n] + cy[n] + cz[n])) {
        out.state = ContactBound::kUnbounded;
        return out;
      }
      out.scale = std::max(out.scale, m);
      ++n;
    }
  }
  // The state is still kEmpty from its default.
  if (n == 0) return out;
  double lo[3] = {cx[0], cy[0], cz[0]}, hi[3] = {cx[0], cy[0], cz[0]};
  for (int k = 1; k < n; ++k) {
    lo[0] = std::min(lo[0], cx[k]), hi[0] = std::max(hi[0], cx[k]);
    lo[1] = std::min(lo[1], cy[k]), hi[1] = std::max(hi[1], cy[k]);
    lo[2] = std::min(lo[2], cz[k]), hi[2] = std::max(hi[2], cz[k]);
  }
  // The middle of the box around the centres need not give the smallest sphere, but the radius
  // below is measured from it and so covers every shape. Centres at x = 0 and 6 with extents 1 and
  // 2 give centre 3 and radius 5.
  out.x = (lo[0] + hi[0]) * 0.5, out.y = (lo[1] + hi[1]) * 0.5, out.z = (lo[2] + hi[2]) * 0.5;
  // A negative radius shrinks a shape's reach; the bound may then be
  // negative too, which the pair test allows for.
  out.radius = -1e300;
  for (int k = 0; k < n; ++k) {
    const double dx = cx[k] - out.x, dy = cy[k] - out.y, dz = cz[k] - out.z;
    out.radius = std::max(out.radius, std::sqrt(dx * dx + dy * dy + dz * dz) + ext[k]);
  }
  out.state = ContactBound::kBounded;
  return out;
}

bool ContactBoundsApart(const ContactBound& a, const ContactBound& b) {
  // Comes first because a cast without volumes cannot touch anything, not even an unbounded one.
  if (a.state == ContactBound::kEmpty || b.state == ContactBound::kEmpty) return true;
  if (a.state != ContactBound::kBounded || b.state != ContactBound::kBounded) return false;
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double reach = a.radius + b.radius;
  // The shape tests run in single precision: their rounding grows with the
  // coordinates, so the allowance does too.
  const double slack = 1e-3 + 1e-4 * (std::fabs(reach) + d + std::max(a.scale, b.scale));
  // With radii of 1 each, d = 2.5 and scale 100, the slack is about 0.011, and 2.5 is above 2.011,
  // so the pair can be skipped.
  return d > reach + slack;
}

void PushApart(CCast& a, CCast& b, float depth, const Vec4* contact) {
  // Both casts must be active; otherwise neither is moved.
  if (!a.TestStateBit(kCastActive) || !b.TestStateBit(kCastActive)) return;
  if (a.GetKind() == kCastAttack || b.GetKind() == kCastAttack) return;
  const float share = b.GetPushShare(a);
  const float amountA = depth * share;
  // Taking the remainder makes the two amounts add up to the depth: a share of 0.25 of depth 2
  // moves a by 0.5 and b by 1.5. If one of them is not pushable, its part is not handed to the
  // other.
  const float amountB = depth - amountA;
  // When the two stand on one spot the first push goes along a fixed
  // diagonal; the second is told so and goes the other way, with or without a
  // contact point (otherwise both would drift together and never part).
  bool degenerate = false;
  if (contact) {
    // b has to go first, because its result tells a's push whether the two stood on one spot.
    if (b.TestStateBit(kCastPushable) && amountB != 0) degenerate = b.PushAwayFromPoint(*contact, amountB, false);
    if (a.TestStateBit(kCastPushable) && amountA != 0) a.PushAwayFromPoint(*contact, amountA, degenerate);
    return;
  }
  if (b.TestStateBit(kCastPushable) && amountB != 0) degenerate = b.PushAwayFromCast(a, amountB, false);
  if (a.TestStateBit(kCastPushable) && amountA != 0) a.PushAwayFromCast(b, amountA, degenerate);
}

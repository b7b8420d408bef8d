// A character's parts and target points, read from the parameter blocks of its
// character data: the part gauges' definitions and links, the hit-shape
// values, the required parts, and the world points others aim at.
#include "chara/chara_data.h"
#include "chara/character.h"
#include "chara/param_block.h"
#include "base/log.h"

namespace {

// The fourth row holds the translation, so w = 1 makes the result a point.
Vec4 Translation(const Mat44& m) { return Vec4(m.r[3].x, m.r[3].y, m.r[3].z, 1.0f); }

// A bone's world matrix; a bone the model does not have stands at the
// character's position.
Mat44 BoneMatrix(const CCharacter& c, int slot, std::uint32_t key) {
  Mat44 m;
  const int bone = c.FindBone(slot, key);
  if (bone >= 0) {
    c.GetModelNodeMatrix(m, slot, bone);
  } else {
    const Vec4& p = *c.GetPosition();
    // This matrix has no rotation, so an offset turned by it keeps its world axes.
    MakeTranslationMatrix(m, p.x, p.y, p.z);
  }
  return m;
}

// A record's vector with w = 1, as the effect requests hold their vectors.
Vec4 PointOf(const void* record) {
  Vec4 v = ParamReadVec(record);
  v.w = 1.0f;
  return v;
}

// The model slot a bone point names through its kind-23 sub-records (2 when none).
int PointModelSlot(const void* record) {
  int slot = 2;
  // All sub-records are read, so the last slot named is the one used.
  for (int k = 0; k < ParamRecordSubCount(record); ++k) {
    const std::uint8_t* sub = ParamBlockSubRecord(record, k);
    if (ParamRecordKind(sub) == kParamModelSlot) slot = ParamReadInt(sub);
  }
  return slot;
}

}  // namespace

float CCharacter::GetPartMaximum(int part) const {
  // An index outside the gauges reads as 0 and is ignored when written.
  return part >= 0 && part < kPartCount ? parts_[part].maximum.Get() : 0.0f;
}
void CCharacter::SetPartMaximum(int part, float value) {
  if (part >= 0 && part < kPartCount) parts_[part].maximum.SetScaled(value);
}

const std::uint8_t* CCharacter::GetPartsBlock() const { return charaData_ ? charaData_->parts.data : nullptr; }
const std::uint8_t* CCharacter::GetTargetBlock() const { return charaData_ ? charaData_->targets.data : nullptr; }

// Without character data both counts are 1 instead of 0, so a loop over parts or target points
// still runs once.
int CCharacter::GetPartCount() const { return charaData_ ? ParamBlockCount(GetPartsBlock()) : 1; }
int CCharacter::GetTargetCount() const { return charaData_ ? ParamBlockCount(GetTargetBlock()) : 1; }
const std::uint8_t* CCharacter::GetTargetEntry(int i) const { return ParamBlockEntry(GetTargetBlock(), i); }

const void* CCharacter::GetTargetPointTable() const { return GetTargetBlock(); }
const void* CCharacter::GetTargetPointEntry(int i) const { return GetTargetEntry(i); }
int CCharacter::GetTargetPointCount() const { return GetTargetCount(); }
// Drops the result of the search. When no point is found out keeps what the caller put there,
// which is why UpdateTurning fills it with the target's position first.
void CCharacter::GetTargetPoint(int index, Vec4& out) const { EvalTargetPoint(index, out); }

void CCharacter::BindParts() {
  if (!charaData_) return;
  const std::uint8_t* block = GetPartsBlock();
  const int n = ParamBlockCount(block);
  // Gauges past the end of the block get no definition, and LinkParts skips them. The pointers
  // lead into the character data, so it must outlive them, and this must run before LinkParts.
  for (int i = 0; i < kPartCount; ++i) parts_[i].definition = i < n ? ParamBlockEntry(block, i) : nullptr;
}

void CCharacter::LinkParts() {
  const int n = GetPartCount();
  // All gauges are reset before the first link is made. The loop check below follows other gauges'
  // links, and old ones would mislead it.
  for (PartGauge& p : parts_)
    if (p.definition) p.maximum = p.current = LinkedValue{};
  for (int i = 0; i < kPartCount; ++i) {
    const void* def = parts_[i].definition;
    if (!def) continue;
    for (int c = 0; c < ParamEntryChildCount(def); ++c) {
      const std::uint8_t* rule = ParamRecordChild(def, c);
      if (ParamRecordKind(rule) != kParamMaximum) continue;
      bool linked = false;
      for (int k = 0; k < ParamRecordSubCount(rule); ++k) {
        const std::uint8_t* link = ParamBlockSubRecord(rule, k);
        if (ParamRecordKind(link) != kParamIdLink) continue;
        // Set even when no part has the id, so a rule with a link record does not have its own
        // data read as a factor.
        linked = true;
        const std::int32_t id = ParamReadInt(link);
        for (int m = 0; m < n && m < kPartCount; ++m) {
          if (m == i || !parts_[m].definition || ParamEntryId(parts_[m].definition) != id) continue;
          // Following m's links must not lead back to i, or reading either gauge
          // would never end.
          bool loop = false;
          // If part 0 already follows part 1, then linking 1 to 0 walks from 0 to 1, meets i and
          // is refused. Testing current is enough because maximum and current are linked together.
          // The walk ends because no loop is ever made.
          for (const LinkedValue* v = &parts_[m].current; v; v = v->link) loop |= v == &parts_[i].current;
          if (loop) {
            LOG_ERROR("chara", "part %d: gauge link to part %d (id %d) would close a loop; not made", i, m, id);
          } else {
            parts_[i].maximum.link = &parts_[m].maximum;
            parts_[i].current.link = &parts_[m].current;
          }
          // The first part with the id settles the link, whether it was made or refused.
          break;
        }
      }
      // Keeps a pointer into the rule's data instead of a copy, so the data must stay loaded as
      // long as the gauge is read.
      if (!linked) parts_[i].maximum.factor = reinterpret_cast<const float*>(ParamBlockData(rule));
    }
  }
}

int CCharacter::CountPartValues(int part) const {
  if (!charaData_) return 0;
  return ParamRecordCountKind(ParamBlockEntry(GetPartsBlock(), part), kParamHitShape);
}

// n picks among the same hit-shape records that CountPartValues counts.
std::int32_t CCharacter::GetPartValue(int part, int n) const {
  if (!charaData_) return 0;
  return ParamReadInt(ParamRecordFindKind(ParamBlockEntry(GetPartsBlock(), part), kParamHitShape, n));
}

// An index out of range counts as not alive, so a condition that asks for a broken part also holds
// for a part that does not exist.
bool CCharacter::IsPartAlive(int part) const {
  return part >= 0 && part < kPartCount && parts_[part].current.Get() > 0.0f;
}

bool CCharacter::IsRequiredPart(int part) const {
  if (part < 0 || part >= kPartCount) return false;
  return ParamRecordCountKind(parts_[part].definition, kParamRequired) > 0;
}

bool CCharacter::AreRequiredPartsBroken() const {
  // Stays false when no part has a required rule, so a character without such parts does not count
  // as broken.
  bool result = false;
  for (int i = 0; i < kPartCount; ++i) {
    const void* def = parts_[i].definition;
    if (!def) continue;
    for (int c = 0; c < ParamEntryChildCount(def); ++c) {
      const std::uint8_t* rule = ParamRecordChild(def, c);
      if (ParamRecordKind(rule) != kParamRequired) continue;
      // One living required part settles the answer, whatever the others say.
      if (IsPartAlive(i)) return false;
      // A rule without data counts as mode 0. Such a rule holds only while partBroken_ is 0, mode
      // 1 holds regardless of it, and any other mode makes the whole answer false.
      const std::int32_t mode = ParamRecordDataFlag(rule) > 0 ? ParamReadInt(rule) : 0;
      if (mode == 1) {
        result = true;
      } else if (mode == 0) {
        if (partBroken_ != 0) return false;
        result = true;
      } else {
        return false;
      }
    }
  }
  return result;
}

void CCharacter::RestoreBrokenParts() {
  for (int i = 0; i < kPartCount; ++i) {
    const void* def = parts_[i].definition;
    if (!def) continue;
    for (int c = 0; c < ParamEntryChildCount(def); ++c) {
      const std::uint8_t* rule = ParamRecordChild(def, c);
      if (ParamRecordKind(rule) != kParamRequired) continue;
      const std::int32_t mode = ParamRecordDataFlag(rule) > 0 ? ParamReadInt(rule) : 0;
      // Refills an empty required part to its maximum, but leaves mode 0 parts empty.
      if (mode != 0 && !IsPartAlive(i)) parts_[i].current.Set(parts_[i].maximum.Get());
    }
  }
}

Vec4 CCharacter::EvalBonePoint(const void* record) const {
  const auto key = static_cast<std::uint32_t>(ParamReadInt1(record));
  // Slot 2 is used unless a sub-record names another.
  Mat44 m = BoneMatrix(*this, 2, key);
  Vec4 p = Translation(m);
  Vec4 offset(0.0f, 0.0f, 0.0f, 1.0f);
  for (int k = 0; k < ParamRecordSubCount(record); ++k) {
    const std::uint8_t* sub = ParamBlockSubRecord(record, k);
    const std::int32_t kind = ParamRecordKind(sub);
    if (kind == kParamModelSlot) {
      m = BoneMatrix(*this, ParamReadInt(sub), key);
      p = Translation(m);
    } else if (kind == kParamPoint) {
      // The offset is turned by the matrix held at this moment, so a model slot record must come
      // before the point record for the offset to follow that model's bone.
      Vec3TransformNormal(offset, ParamReadVec(sub), m);
    }
  }
  return Vec4(p.x + offset.x, p.y + offset.y, p.z + offset.z, 1.0f);
}

bool CCharacter::EvalPoint(Vec4& out, const void* record) const {
  const int subs = ParamRecordSubCount(record);
  // A plain vector is added to the position in world axes, so the point does not turn with the
  // character.
  if (subs == 0) {
    const Vec4 v = ParamReadVec(record);
    const Vec4& pos = *GetPosition();
    out = Vec4(pos.x + v.x, pos.y + v.y, pos.z + v.z, 1.0f);
    return true;
  }
  bool found = false;
  for (int k = 0; k < subs; ++k) {
    const std::uint8_t* sub = ParamBlockSubRecord(record, k);
    if (ParamRecordKind(sub) != kParamBonePoint) continue;
    // Takes the bone's own place. Of the bone point's sub-records only the model slot counts here,
    // while EvalBonePoint also adds its offset. With several bone points the last one stays.
    out = Translation(BoneMatrix(*this, PointModelSlot(sub), static_cast<std::uint32_t>(ParamReadInt1(sub))));
    found = true;
  }
  return found;
}

bool CCharacter::TestPointCondition(const void* record) const {
  const std::int32_t type = ParamReadInt(record);
  const std::int32_t argument = ParamReadWord(record, 18);
  switch (type) {
    case 0: return !IsPartAlive(argument);
    case 1: return IsPartAlive(argument);
    // Argument 0 asks for the state bit to be clear and 1 for it to be set. Other arguments fail.
    case 2: return (argument == 0 || argument == 1) && static_cast<std::int32_t>(TestStateBit(12)) == argument;
    default: return false;
  }
}

bool CCharacter::EvalTargetPoint(int i, Vec4& out) const {
  const std::uint8_t* entry = GetTargetEntry(i);
  bool found = false;
  for (int c = 0; c < ParamEntryChildCount(entry); ++c) {
    const std::uint8_t* child = ParamRecordChild(entry, c);
    switch (ParamRecordKind(child)) {
      case kParamCondition:
        // This leaves the switch, not the loop, so the search goes on with the next child.
        if (!TestPointCondition(child)) break;
        // Points under a condition are taken only while nothing has been found. Bare points below
        // are evaluated regardless and replace an earlier result, so the order of the children
        // matters.
        for (int k = 0; k < ParamRecordSubCount(child) && !found; ++k) {
          const std::uint8_t* sub = ParamBlockSubRecord(child, k);
          if (ParamRecordKind(sub) == kParamBonePoint) {
            out = EvalBonePoint(sub);
            found = true;
          } else if (ParamRecordKind(sub) == kParamPoint) {
            found = EvalPoint(out, sub);
          }
        }
        break;
      case kParamBonePoint:
        out = EvalBonePoint(child);
        found = true;
        break;
      case kParamPoint: found = EvalPoint(out, child); break;
      default: break;
    }
  }
  return found;
}

bool CCharacter::GetTargetPartId(int i, std::int32_t* out) const {
  const std::uint8_t* link = ParamRecordFindKind(GetTargetEntry(i), kParamIdLink, 0);
  // Without a link the point belongs to no part, and out is left untouched.
  if (!link) return false;
  if (out) *out = ParamReadInt(link);
  return true;
}

bool CCharacter::GetPartPoint(int part, Vec4& out) const {
  if (part < 0 || part >= kPartCount) return false;
  const void* def = parts_[part].definition;
  bool found = false;
  for (int c = 0; c < ParamEntryChildCount(def); ++c) {
    const std::uint8_t* child = ParamRecordChild(def, c);
    if (ParamRecordKind(child) != kParamPoint) continue;
    // A plain point is relative to the character's position. One with bone points goes through
    // EvalBonePoint, so it includes their offsets, and the last point found is returned.
    if (ParamRecordSubCount(child) == 0) {
      found = EvalPoint(out, child);
      continue;
    }
    for (int k = 0; k < ParamRecordSubCount(child); ++k) {
      const std::uint8_t* sub = ParamBlockSubRecord(child, k);
      if (ParamRecordKind(sub) != kParamBonePoint) continue;
      out = EvalBonePoint(sub);
      found = true;
    }
  }
  return found;
}

int CCharacter::FindGauge(std::uint32_t key) const {
  // Ids are compared as unsigned, the same conversion GetPointGaugeKey makes, so its keys can be
  // passed in here even when an id is negative.
  for (int i = 0; i < kPartCount; ++i)
    if (parts_[i].definition && static_cast<std::uint32_t>(ParamEntryId(parts_[i].definition)) == key) return i;
  return -1;
}

bool CCharacter::GetPointGaugeKey(int index, std::uint32_t* key) const {
  std::int32_t id = 0;
  if (!GetTargetPartId(index, &id)) return false;
  if (key) *key = static_cast<std::uint32_t>(id);
  return true;
}

void CCharacter::SetPartBroken(int part, bool broken) {
  if (part < 0 || part >= kPartCount) return;
  const void* def = parts_[part].definition;
  for (int c = 0; c < ParamEntryChildCount(def); ++c) {
    const std::uint8_t* sw = ParamRecordChild(def, c);
    if (ParamRecordKind(sw) != kParamMeshSwitch) continue;
    const std::int32_t option = ParamReadInt1(sw);
    // Only options 0 and 1 are switched. A part showing another option keeps it and plays no
    // effects.
    const int current = GetPartOption(option);
    // Called every frame: only a change switches the mesh and plays the effects.
    if (broken && current == 0) {
      SetPartOption(option, 1);
      SpawnPartEffects(part, 1);
    } else if (!broken && current == 1) {
      SetPartOption(option, 0);
      SpawnPartEffects(part, 0);
    }
  }
}

void CCharacter::SpawnPartEffects(int part, int event) {
  if (part < 0 || part >= kPartCount) return;
  const void* def = parts_[part].definition;
  for (int c = 0; c < ParamEntryChildCount(def); ++c) {
    const std::uint8_t* group = ParamRecordChild(def, c);
    // Event 1 is the breaking of the part and 0 its restoring, as SetPartBroken passes them.
    if (ParamRecordKind(group) != kParamEventEffects || ParamReadInt(group) != event) continue;
    CVo3Ctrl* effects = GetVo3Ctrl();
    for (int k = 0; k < ParamRecordSubCount(group); ++k) {
      const std::uint8_t* effect = ParamBlockSubRecord(group, k);
      if (ParamRecordKind(effect) != kParamEffect) continue;
      EffectSpawnRequest request;
      request.owner = this;
      request.effect = ParamReadInt(effect);
      // A record that gives no place and no scale is not spawned, and without an effect controller
      // nothing is.
      if (PlacePartEffect(effect, &request) && effects) effects->Spawn(request);
    }
    // Only the first group for the event is played.
    return;
  }
}

bool CCharacter::PlacePartEffect(const void* record, EffectSpawnRequest* request) const {
  bool found = false;
  for (int k = 0; k < ParamRecordSubCount(record); ++k) {
    const std::uint8_t* sub = ParamBlockSubRecord(record, k);
    switch (ParamRecordKind(sub)) {
      case kParamBonePoint: {
        // Preset to slot 2 and replaced if a sub-record names another. The bone is looked up after
        // the loop, in the final model, so here the order of the sub-records does not matter.
        request->model = 2;
        for (int j = 0; j < ParamRecordSubCount(sub); ++j) {
          const std::uint8_t* place = ParamBlockSubRecord(sub, j);
          switch (ParamRecordKind(place)) {
            case kParamModelSlot: request->model = ParamReadInt(place); break;
            case kParamPoint: request->offset = PointOf(place); break;
            case kParamSecondVector: request->rotation_offset = PointOf(place); break;
            case kParamScale: request->scale = PointOf(place); break;
            default: break;
          }
        }
        // The effect follows the bone.
        request->node = FindBone(request->model, static_cast<std::uint32_t>(ParamReadInt1(sub)));
        found = true;
        break;
      }
      case kParamPoint: {
        // Without data the position already in the request is kept as the base for the bones
        // below.
        if (ParamRecordDataFlag(sub) > 0) request->position = PointOf(sub);
        for (int j = 0; j < ParamRecordSubCount(sub); ++j) {
          const std::uint8_t* bone = ParamBlockSubRecord(sub, j);
          if (ParamRecordKind(bone) != kParamBonePoint) continue;
          const Vec4 t = Translation(
              BoneMatrix(*this, PointModelSlot(bone), static_cast<std::uint32_t>(ParamReadInt1(bone))));
          // Adds the bone's place as it is now, and sets no node to follow. A vector of (0, 10, 0)
          // with a bone at (100, 50, 0) gives (100, 60, 0), and further bones are added on top.
          request->position = Vec4(request->position.x + t.x, request->position.y + t.y, request->position.z + t.z,
                                   request->position.w);
        }
        found = true;
        break;
      }
      case kParamScale:
        if (ParamRecordDataFlag(sub) > 0) request->scale = PointOf(sub);
        // A scale alone also counts as a placement, so the effect then spawns with the position
        // the request started with.
        found = true;
        break;
      default: break;
    }
  }
  return found;
}

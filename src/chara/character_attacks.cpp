// A running attack's timeline: the melee hit volumes that spawn at their
// sub-hit times and follow the body, the shots fired at their frame (aimed
// at the lock-on target within a cone), the status build-up windows, and the
// point events and windows of the attack (hit-stop, impulses, facing the
// target, the armour and speed windows, the charge gauge, hold inputs) and
// of the action's motion record (no-knock-up windows, warps, stance and part
// visibility events, part restores, fades, flags, material modes and gauge
// snapshots).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "chara/chara_data.h"
#include "chara/chara_world.h"
#include "chara/character.h"
#include "chara/hit_stop.h"
#include "graphics/model_object.h"
#include "stage/quest_state.h"
#include "stage/shot.h"
#include "stage/shot_spawn.h"

namespace {

// The attack data holds sector angles in whole degrees, while the attack parameters take radians:
// 90 becomes about 1.571.
constexpr float kDegrees = 0.017453292f;

// Read in place from the action table by a cast, so the field order and the size are the data
// format. The first three words are what EntryApplies reads; a record handed to it must begin with
// the code pair and then the condition index.
struct MeleeEntry {
  std::int32_t codes[2];
  std::int32_t conditionFrame;
  // Motion frames, with the end frame included: the spawn code works with end + 1, so 10 to 19
  // lasts ten frames.
  float start, end;
  std::int32_t hitCount;
  float interval;
  // In tenths of the attack power: 15 means one and a half times it. The raw number is also the
  // level for the status build-up.
  std::int32_t power;
  std::int32_t fixedPower, fixedCap;
  std::int32_t reaction;
  std::int32_t facing;
  float knock[3];
  float knockDecay;
  std::int32_t reactionParameter;
  std::int32_t cueIndex, cueSetIndex;
  std::int32_t effects[2];
  std::int32_t timingCode, shakeCode;
  float hitStopCode;
  // An inclusive range in the shape list; the first record in it whose conditions pass gives the
  // volume.
  std::int32_t firstShape, lastShape;
  std::int32_t cue, cueSet;  // checked indices into the attack table's sound lists
};
static_assert(sizeof(MeleeEntry) == 112);

struct ShapeRecord {
  std::int32_t codes[2];
  std::int32_t conditionFrame;
  std::int32_t type;  // 0 ball, 1 sector, 2 capsule
  std::int32_t attach;
  std::uint32_t bone;
  float offset[3];
  float radius, height;
  std::int32_t angle;
  std::int32_t spare[2];
  std::int32_t attach2;
  std::uint32_t bone2;
  std::int32_t spare2[2];
  float offset2[3];
  std::int32_t rest;
};
static_assert(sizeof(ShapeRecord) == 88);

// The shot entry's layout is the shot pool's, which reads the rest of it.
using ShotEntry = ShotEntryData;

// The meaning of values depends on kind. Kind 4 holds a speed factor, 6 a move to a point, 7
// armour (code, level), 8 status build-up (status, amount per level, flat amount), and 12 a link,
// which uses second and key. An end below 0 leaves the window open.
struct TimedWindow {
  std::int32_t codes[2];
  std::int32_t conditionFrame;
  std::int32_t kind;
  float start, end;
  float values[8];  // per kind
  std::int32_t second;
  std::uint32_t key;
};
static_assert(sizeof(TimedWindow) == 64);

// A stretch of the motion played at the speed in factor. An end of 0 or less stands for the end of
// the motion.
struct SlowSection {
  std::int32_t codes[2];
  std::int32_t conditionFrame;
  float factor, start, end;
  std::int32_t rest[2];
};
static_assert(sizeof(SlowSection) == 32);

struct ImpulseEvent {
  std::int32_t codes[2];
  std::int32_t conditionFrame;
  float frame;
  float x, y, z;
  float decay;
};
static_assert(sizeof(ImpulseEvent) == 32);

// Unlike the other attack records, this one has no condition test: StartHitStopEvents reads just
// the times and the factor.
struct HitStopEvent {
  std::int32_t words[3];
  float start, end, factor;
};
static_assert(sizeof(HitStopEvent) == 24);

// Lists of the motion record that this timeline reads.
struct PartRestoreEvent {
  std::int32_t word;
  float frame;
};
struct NoKnockUpWindow {
  std::int32_t word;
  float start, end;
};
// Mode 0 goes to the saved position, 1 to the lock-on target plus the offset, 2 to the own
// position plus the offset. A save of 1 stores the place left behind.
struct WarpEvent {
  std::int32_t word;
  float frame;
  std::int32_t mode;
  std::int32_t offset[3];
  std::int32_t save;
};
struct PartVisibilityEvent {
  std::int32_t word;
  float frame;
  std::int32_t word2;
  std::int32_t slot;
  std::int32_t word3;
  std::int32_t shown;
};
struct StateBitEvent {
  std::int32_t word;
  float frame;
  std::int32_t modes[3];  // bits 9, 10, 11: 0 clear, 1 set
  std::int32_t rest[2];
};
struct StanceEvent {
  std::int32_t word;
  float frame;
  std::int32_t mode;
};
// One threshold per charge level: the time to spend in that level before the next one. A negative
// threshold stops the timer at that level.
struct ChargeLevelRecord {
  std::int32_t condition;
  float thresholds[6];
};
// A negative rate pins the gauge at 30, one up to 100 fills it over time, and a higher one stops
// the filling and keeps what was gathered.
struct ChargeRateRecord {
  std::int32_t word;
  float rate;
};
struct FadeEvent {
  std::int32_t word;
  std::int32_t mode;  // 0 fade out, other fade in
  float frame;        // below 0: never
  float end;          // below 0: 16777216
};
struct FlagEvent {
  std::int32_t word;
  std::int32_t set9;
  float frame;
  std::int32_t word2;
  std::int32_t set8;
};
struct MaterialEvent {
  std::int32_t word;
  float frame;
  std::int32_t word2;
  std::int32_t mode;
};
static_assert(sizeof(FadeEvent) == 16 && sizeof(FlagEvent) == 20 && sizeof(MaterialEvent) == 16);
static_assert(sizeof(PartRestoreEvent) == 8 && sizeof(NoKnockUpWindow) == 12 && sizeof(WarpEvent) == 28 &&
              sizeof(PartVisibilityEvent) == 24 && sizeof(StateBitEvent) == 28 && sizeof(StanceEvent) == 12 &&
              sizeof(ChargeLevelRecord) == 28 && sizeof(ChargeRateRecord) == 8);

// No bounds check is made here: the caller must keep i within the count that came with the list.
// Entries lie back to back, sizeof(T) apart, which is why the record sizes are asserted.
template <class T>
const T* At(const std::uint8_t* list, int i) {
  return reinterpret_cast<const T*>(list + static_cast<std::size_t>(i) * sizeof(T));
}

// The window is half open so that an event on a frame border fires once: with steps 10 to 11 and
// 11 to 12, an event at 11 belongs to the second step alone. The second test lets an event at the
// current frame fire when the motion has not advanced, as at a start on frame 0. After a step
// backwards nothing is reached.
bool Reached(float previous, float current, float t) {
  return (previous <= t && t < current) || (previous == current && current == t);
}

// The sub-hits of a melee entry whose times can fall in this frame's window
// [previous, current]: the count comes from the data, so only the few around
// the window are walked (one either side for rounding; each is still tested
// by `Reached`). Sub-hits at one time (interval 0) are capped at what the
// attack pool holds.
bool SubHitRange(const MeleeEntry& e, float previous, float current, int* first, int* last) {
  const double count = e.hitCount;
  double lo = 0.0, hi = count - 1.0;
  // With start 10, interval 4, five hits and a window of 17 to 19, a is 1.75 and b is 2.25, so the
  // range is 0 to 4, and Reached then accepts just sub-hit 2 at frame 18. A zero or non-finite
  // interval cannot be divided by and keeps the whole range.
  if (e.interval != 0.0f && std::isfinite(e.interval)) {
    double a = (static_cast<double>(previous) - e.start) / e.interval;
    double b = (static_cast<double>(current) - e.start) / e.interval;
    // A negative interval runs the sub-hits backwards and so swaps the two bounds.
    if (a > b) std::swap(a, b);
    if (std::isnan(a) || std::isnan(b)) return false;
    lo = std::max(lo, std::floor(a) - 1.0);
    hi = std::min(hi, std::ceil(b) + 1.0);
  }
  // Empty when the window lies well before the first or after the last sub-hit, or when the count
  // is 0. Past this test both bounds lie within 0 to count - 1, so the casts to int below cannot
  // overflow.
  if (lo > hi) return false;
  hi = std::min(hi, lo + (CCharacter::kAttackCapacity - 1));
  *first = static_cast<int>(lo);
  *last = static_cast<int>(hi);
  return true;
}

// Yaw 0 faces +z and a quarter turn faces +x: (0, 0, 1) turned by 90 degrees gives (1, 0, 0). This
// agrees with the atan2(x, z) in FaceLockOnTarget.
Vec4 TurnYaw(float x, float y, float z, float yaw) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return Vec4(x * c + z * s, y, -x * s + z * c, 0.0f);
}

// v x m without the translation.
Vec4 TurnByMatrix(const Vec4& v, const Mat44& m) {
  return Vec4(v.x * m.r[0].x + v.y * m.r[1].x + v.z * m.r[2].x, v.x * m.r[0].y + v.y * m.r[1].y + v.z * m.r[2].y,
              v.x * m.r[0].z + v.y * m.r[1].z + v.z * m.r[2].z, 0.0f);
}

// A zero vector stays zero instead of dividing by 0; ShotOriginAt relies on that to notice that
// there is no axis to turn about.
Vec4 Normalised(const Vec4& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0.0f ? Vec4(v.x / l, v.y / l, v.z / l, 0.0f) : Vec4(0, 0, 0, 0);
}

// Rodrigues' turn of v by angle a about the unit axis k.
Vec4 TurnAbout(const Vec4& v, const Vec4& k, float a) {
  // The axis must have unit length, otherwise the result is scaled. The length of v itself is
  // kept.
  const float c = std::cos(a), s = std::sin(a);
  const Vec4 kxv(k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x, 0.0f);
  const float kv = k.x * v.x + k.y * v.y + k.z * v.z;
  return Vec4(v.x * c + kxv.x * s + k.x * kv * (1.0f - c), v.y * c + kxv.y * s + k.y * kv * (1.0f - c),
              v.z * c + kxv.z * s + k.z * kv * (1.0f - c), 0.0f);
}

constexpr int kMeleeHandleFirst = CombatWords::kMeleeHandleFirst;

}  // namespace

// ---- attacks of the running action ----

bool CCharacter::EntryApplies(const std::int32_t* entry) const {
  // The condition index is the third word and the code pair the first two. Both tests must pass.
  return TestWindowConditions(entry[2], nullptr) && EvalConditionPair(entry[0], entry[1]);
}

// Walks the entry's shape range in list order and returns the first record that passes, so an
// earlier record takes precedence over a later one. Null means that the entry has no volume at the
// moment, and callers then skip it.
const std::uint8_t* CCharacter::PickShapeRecord(const std::uint8_t* melee) const {
  const auto* e = reinterpret_cast<const MeleeEntry*>(melee);
  int count = 0;
  const std::uint8_t* shapes = GetActionTableList(kHitDataShapeList, &count);
  // The range comes from data and is clamped to the list: -1 to 9 over four records becomes 0 to
  // 3. An empty list gives last = -1, so the loop never touches the pointer.
  const int first = e->firstShape < 0 ? 0 : e->firstShape;
  const int last = e->lastShape < count - 1 ? e->lastShape : count - 1;
  for (int i = first; i <= last; ++i) {
    const std::uint8_t* s = shapes + static_cast<std::size_t>(i) * sizeof(ShapeRecord);
    if (EntryApplies(reinterpret_cast<const std::int32_t*>(s))) return s;
  }
  return nullptr;
}

// The multiplier for melee power. It departs from 1 just in charge state 3, which UpdateCharge
// sets when the last charge-rate record has a rate above 100.
float CCharacter::GetChargeFactor() const {
  if (chargeState_ != 3) return 1.0f;
  // The gauge is worked in hundreds and steps at each full one: 250 gives 2.5 and a factor of 2.4,
  // 100 gives 1.2. Below 100 the fraction itself is returned, so 80 weakens the hit to 0.8. From
  // released level 3 up, the kept value replaces the live gauge.
  const float c = (sm_.releasedChargeLevel >= 3 ? sm_.keptChargeValue : combat_.chargeGauge) * 0.01f;
  if (c >= 4.0f) return 4.8f;
  if (c >= 3.0f) return 3.6f;
  if (c >= 2.0f) return 2.4f;
  if (c >= 1.0f) return 1.2f;
  return c;
}

// Adds up the kind 8 windows that contain the current frame. The six outputs are cleared before
// anything else, so the caller's array is filled even outside state 3. Several windows may feed
// one status.
void CCharacter::GetBuildUpFromWindows(int level, float* out) const {
  for (int i = 0; i < 6; ++i) out[i] = 0.0f;
  if (work_.state != 3) return;
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataTimedWindowList, &count);
  for (int i = 0; i < count; ++i) {
    const TimedWindow& w = *At<TimedWindow>(list, i);
    if (w.kind != 8 || !EntryApplies(w.codes)) continue;
    const float f = currentMotionFrame_;
    if (!(w.start <= f && (f <= w.end || w.end < 0.0f))) continue;
    const float index = w.values[0];
    // Tested as a float before the cast, and written so that a NaN fails too; out has just six
    // places.
    if (!(index >= 0.0f && index < 6.0f)) continue;  // the status must be one of the six
    const int a = static_cast<int>(index);
    // With 0.5 per level, a flat 3 and level 20, the status gains 10 + 3 = 13.
    out[a] += w.values[1] * static_cast<float>(level);
    out[a] += w.values[2];
  }
}

// Builds the parameters of one sub-hit from its melee entry and the first passing shape, then
// hands them to the attack pool. On an early return out is left untouched; otherwise it receives
// what Spawn gave, or null. Position stays at the origin here, since FollowMeleeAttacks works out
// the anchor.
void CCharacter::SpawnMeleeAttack(int kind, int index, float life, int source, CAtkObj** out) {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataMeleeList, &count);
  if (!list || index < 0 || index >= count) return;
  const std::uint8_t* raw = list + static_cast<std::size_t>(index) * sizeof(MeleeEntry);
  const auto& e = *reinterpret_cast<const MeleeEntry*>(raw);
  if (!EntryApplies(e.codes)) return;
  const std::uint8_t* shapeRaw = PickShapeRecord(raw);
  if (!shapeRaw) return;
  const auto& s = *reinterpret_cast<const ShapeRecord*>(shapeRaw);
  AttackParams p;
  // Fields not named below, such as the offsets of a shape that is not a capsule, stay zero
  // because of this.
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  p.position = Vec4(0, 0, 0, 1);
  p.rotation = Vec4(0, 0, 0, 0);
  // The data and the attack parameters number the shapes differently: sector 1 becomes 2, capsule
  // 2 becomes 1, and anything else is a ball, 0.
  p.shapeKind = s.type == 1 ? 2 : (s.type == 2 ? 1 : 0);
  p.radius = s.radius;
  p.radiusFactor = s.radius;
  p.fanAngle = s.type == 1 ? static_cast<float>(s.angle) * kDegrees : 0.0f;
  p.height = s.type == 1 ? s.height : s.radius;
  p.actionId = kind;
  p.reserved = -1;
  p.reactionKind = e.reaction;
  p.fromOwner = -1;
  p.mode = 2;
  p.flags = GetSpawnClock() > 210.0f ? 1u : 0u;
  const float item = buffs_[0].time > 0.0f ? buffs_[0].value : 1.0f;
  // Attack power 200, entry power 15, charge 2.4 and no running buff give 200 * 15 * 0.1 * 2.4 =
  // 720.
  p.power = GetAttackPower(kind) * static_cast<float>(e.power) * 0.1f * GetChargeFactor() * item;
  // A non-zero fixedPower or fixedCap replaces the matching value by 9999, whatever the
  // character's attack power is.
  p.power2 = e.fixedPower ? 9999.0f : p.power;
  p.power3 = e.fixedCap ? 9999.0f : static_cast<float>(e.power);
  p.critRate = GetCriticalRate();
  GetBuildUpFromWindows(e.power, p.statusValues);
  p.knockVector = Vec4(e.knock[0], e.knock[1], e.knock[2], 0.0f);
  p.knockValue = e.knockDecay;
  p.knockRelative = e.facing;
  p.knockKind = e.reactionParameter;
  p.life = life;
  p.dealtValue = ValueByKind(e.timingCode, static_cast<float>(e.power));
  p.takenValue1 = ValueByKind(e.shakeCode, static_cast<float>(e.power));
  p.takenValue2 = ValueByCode(e.hitStopCode, static_cast<float>(e.power));
  p.hitsLeft = e.hitCount;
  p.hitEffect1 = e.effects[0];
  p.hitEffect2 = e.effects[1];
  // hitSound takes the address of the cue inside the character data, so that record must stay in
  // place while the attack may use it. Without a record it stays null from the memset.
  if (charaData_)
    if (const SoundNameRecord* cue = RefListS1(charaData_->attack.refs, e.cue)) p.hitSound = &cue->cue;
  p.hitTag = source;
  p.conditionIndex = e.conditionFrame;
  p.conditionTable = hitData_;
  if (s.type == 2) {
    p.offsetA = Vec4(s.offset[0], s.offset[1], s.offset[2], 0.0f);
    p.offsetB = Vec4(s.offset2[0], s.offset2[1], s.offset2[2], 0.0f);
  }
  const int main = GetMainModelSlot();
  // A bone key of 0 means no bone and is passed on as -1 without a search.
  p.boneA = s.bone ? FindBone(main, s.bone) : -1;
  p.boneB = s.bone2 ? FindBone(main, s.bone2) : -1;
  CAtkObj* made = nullptr;
  atkCtrl_.Spawn(p, &made);
  if (out) *out = made;
}

// Finds the sub-hits whose time falls in this frame's step, works out how long each should live,
// and stores the made object in the entry's handle slot, where FollowMeleeAttacks picks it up.
// Several sub-hits of one entry share the slot, so the last one made is the one that follows.
void CCharacter::SpawnMeleeAttacks() {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataMeleeList, &count);
  if (!list) return;
  float previous = previousMotionFrame_, current = currentMotionFrame_;
  // In state 8 the entries are timed by the state's own clock instead of the motion frame.
  if (work_.state == 8) {
    previous = work_.previousStateTime;
    current = work_.stateTime;
  }
  // This number selects the attack power and goes along as the action id: 1 to 5 from the
  // sub-state in state 3, 6 in state 8 with sub-state 4, otherwise 0.
  int kind = 0;
  if (work_.state == 3 && work_.subState >= 1 && work_.subState <= 5) kind = work_.subState;
  if (IsInState(8, 4)) kind = 6;
  const float speed = GetMainMotionSpeed();
  int slowCount = 0;
  const std::uint8_t* slows = GetActionTableList(kHitDataSpeedList, &slowCount);
  const float motionEnd = [&] {
    const ModelObject* m = CCast::GetModel(GetMainModelSlot(), -1);
    return m ? m->GetEndFrame() : 0.0f;
  }();
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* raw = list + static_cast<std::size_t>(i) * sizeof(MeleeEntry);
    const auto& e = *reinterpret_cast<const MeleeEntry*>(raw);
    if (e.hitCount <= 0 || !EntryApplies(e.codes) || !PickShapeRecord(raw)) continue;
    if (!IntervalsOverlap(e.start, e.end + 1.0f, previous, current)) continue;
    // Each melee entry keeps its last object in one handle slot.
    if (kMeleeHandleFirst + i >= CombatWords::kObjectHandles) continue;
    int first = 0, last = 0;
    if (!SubHitRange(e, previous, current, &first, &last)) continue;
    for (int j = first; j <= last; ++j) {
      const float g = e.start + static_cast<float>(j) * e.interval;
      if (!Reached(previous, current, g)) continue;
      // The frame at which the sub-hit ends: its own time plus an equal share of the entry's span.
      // For 10 to 19 with two hits at interval 5 the share is 5, so the hits cover 10 to 15 and 15
      // to 20.
      const float m = (e.end + 1.0f - e.start) / static_cast<float>(e.hitCount) + g;
      float life = m - current;
      // Turns motion frames into playing time: 4.5 frames left at speed 1.5 last 3. A speed near 0
      // is not divided by.
      if (speed >= 0.01f) life /= speed;
      for (int k = 0; k < slowCount; ++k) {
        const SlowSection& sec = *At<SlowSection>(slows, k);
        if (!EntryApplies(sec.codes)) continue;
        // From here v and w bound the part of the slow section that is still ahead within this
        // sub-hit; what lies before the current frame must not lengthen the life.
        const float v = sec.start > current ? sec.start : current;
        const float endFrame = sec.end <= 0.0f ? motionEnd : sec.end;
        const float w = endFrame < m ? endFrame : m;
        if (current > w) continue;
        // At speed 1, two frames under factor 0.5 take four: life loses 2 - 2 / 0.5 = -2, that is,
        // it grows by 2. The lower limits keep the divisions away from zero.
        if (IntervalsOverlap(current, m, v, w) && w - v > 0.01f && sec.factor > 0.01f && speed > 0.01f)
          life -= (w - v) - (w - v) / (sec.factor / speed);
      }
      // The life passed on is at least 1, even when the sub-hit's end is already close or behind.
      SpawnMeleeAttack(kind, i, life > 1.0f ? life : 1.0f, -1, &combat_.objects[kMeleeHandleFirst + i]);
    }
  }
}

// Without a main model the result is 0, which SpawnMeleeAttacks treats as too slow to scale by.
float CCharacter::GetMainMotionSpeed() const {
  const ModelObject* m = CCast::GetModel(GetMainModelSlot(), -1);
  return m ? m->GetMotionSpeed() : 0.0f;
}

// True means that the anchor lies on a bone. False has two meanings: the body anchor was used and
// out is set, or the bone was not found and out is untouched. A caller has to tell them apart by
// the same test on attach and bone, as FollowMeleeAttacks does.
bool CCharacter::MeleeAnchor(int attach, std::uint32_t bone, const float* offset, Vec4* out, Mat44* boneMatrix) const {
  const float yaw = GetRotation()->y;
  if (attach == -1 || bone == 0) {
    const Vec4& p = *GetPosition();
    const Vec4 o = TurnYaw(offset[0], offset[1], offset[2], yaw);
    *out = Vec4(p.x + o.x, p.y + GetHalfBodyHeight() + o.y, p.z + o.z, 1.0f);
    return false;
  }
  // The main model is searched first, then up to eight attached model slots in order, and the
  // first one that has the bone is taken.
  int slot = GetMainModelSlot();
  int node = FindBone(slot, bone);
  for (int a = 0; node < 0 && a < 8; ++a) {
    slot = GetAttachedModelSlot(a);
    if (slot >= 0) node = FindBone(slot, bone);
  }
  if (node < 0) return false;
  Mat44 m;
  GetModelNodeMatrix(m, slot, node);
  // The offset turns with the body's yaw and not with the bone, from which just the position is
  // taken. A caller that needs the bone's rotation asks for boneMatrix.
  const Vec4 o = TurnYaw(offset[0], offset[1], offset[2], yaw);
  *out = Vec4(m.r[3].x + o.x, m.r[3].y + o.y, m.r[3].z + o.z, 1.0f);
  if (boneMatrix) *boneMatrix = m;
  return true;
}

// Moves each entry's last object to its anchor and gives it the body's rotation. It walks the same
// list by the same index as SpawnMeleeAttacks, so slot and entry must keep matching.
void CCharacter::FollowMeleeAttacks() {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataMeleeList, &count);
  for (int i = 0; i < count && kMeleeHandleFirst + i < CombatWords::kObjectHandles; ++i) {
    const std::uint8_t* raw = list + static_cast<std::size_t>(i) * sizeof(MeleeEntry);
    const auto& e = *reinterpret_cast<const MeleeEntry*>(raw);
    // Just the window condition is tested, not the code pair, so an attack already out goes on
    // following when its codes stop passing.
    if (!TestWindowConditions(e.conditionFrame, nullptr)) continue;
    const std::uint8_t* shapeRaw = PickShapeRecord(raw);
    if (!shapeRaw) continue;
    // A reference to the stored slot, so that clearing a dead object's handle below clears it for
    // later frames as well.
    CAtkObj*& handle = combat_.objects[kMeleeHandleFirst + i];
    if (handle && !handle->IsAlive()) handle = nullptr;
    if (!handle) continue;
    const auto& s = *reinterpret_cast<const ShapeRecord*>(shapeRaw);
    if (!CanAttach(s.attach, s.bone)) continue;
    Vec4 at;
    const bool onBone = MeleeAnchor(s.attach, s.bone, s.offset, &at, nullptr);
    // A bone found nowhere leaves the object where it is this frame.
    if (!onBone && !(s.attach == -1 || s.bone == 0)) continue;
    handle->SetRotation(*GetRotation());
    handle->Attach(at);
  }
}

// ---- shots ----

bool CCharacter::GetShotOrigin(int index, Vec4* origin, Vec4* direction) const {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataShotEntryList, &count);
  if (!list || index < 0 || index >= count) return false;
  const ShotEntry& e = *At<ShotEntry>(list, index);
  // Mode 0 starts from a bone of the main model. Other modes pass no matrix, which makes
  // ShotOriginAt use the body's position and yaw.
  if (e.originMode != 0) return ShotOriginAt(index, nullptr, false, origin, direction);
  const int node = FindBone(GetMainModelSlot(), e.originBone);
  Mat44 m;
  if (node >= 0) {
    GetModelNodeMatrix(m, GetMainModelSlot(), node);
  } else {
    // When the bone is not found, an unrotated matrix at the character's position is used, so the
    // shot still has an origin.
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    m.r[0].x = m.r[1].y = m.r[2].z = m.r[3].w = 1.0f;
    const Vec4& p = *GetPosition();
    m.r[3] = Vec4(p.x, p.y, p.z, 1.0f);
  }
  return ShotOriginAt(index, &m, false, origin, direction);
}

// Computes where a shot leaves and in which direction, and bends the direction to the lock-on
// target if that lies within the cone. With anyHoming one of the three homing values near zero is
// enough for the shot to be aimed here; without it the first value alone decides. The outputs are
// optional and are not written for a bad index.
bool CCharacter::ShotOriginAt(int index, const Mat44* bone, bool anyHoming, Vec4* origin, Vec4* direction) const {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataShotEntryList, &count);
  if (!list || index < 0 || index >= count) return false;
  const ShotEntry& e = *At<ShotEntry>(list, index);
  const float yaw = GetRotation()->y;
  Vec4 o = Vec4(0, 0, 0, 1), d = Vec4(e.direction[0], e.direction[1], e.direction[2], 0.0f);
  if (bone) {
    const Mat44& m = *bone;
    const Vec4 t = TurnByMatrix(Vec4(e.offset[0], e.offset[1], e.offset[2], 0.0f), m);
    o = Vec4(m.r[3].x + t.x, m.r[3].y + t.y, m.r[3].z + t.z, 1.0f);
    // The direction follows either the bone's full rotation or just the body's yaw, while the
    // offset above follows the bone in both cases.
    d = e.keepBoneRotation ? TurnByMatrix(d, m) : TurnYaw(d.x, d.y, d.z, yaw);
  } else {
    // Origin modes other than a bone use the body frame.
    const Vec4& p = *GetPosition();
    const Vec4 t = TurnYaw(e.offset[0], e.offset[1], e.offset[2], yaw);
    o = Vec4(p.x + t.x, p.y + t.y, p.z + t.z, 1.0f);
    d = TurnYaw(d.x, d.y, d.z, yaw);
  }
  // A shot that homes by itself is not aimed as it leaves.
  const bool notHoming = anyHoming ? (e.homing[0] < 0.0001f || e.homing[1] < 0.0001f || e.homing[2] < 0.0001f)
                                   : e.homing[0] < 0.0001f;
  if (e.homingCone > 0 && notHoming && work_.lockOnTarget) {
    // Starts from the target's position, which is what a target that is not a character is aimed
    // at; for a character GetTargetPoint is asked for the locked point.
    Vec4 point = *work_.lockOnTarget->GetPosition();
    if (const CCharacter* t = FilterCharacterCast(work_.lockOnTarget)) t->GetTargetPoint(work_.lockOnPoint, point);
    const Vec4 to = Normalised(Vec4(point.x - o.x, point.y - o.y, point.z - o.z, 0.0f));
    const Vec4 dn = Normalised(d);
    float dot = dn.x * to.x + dn.y * to.y + dn.z * to.z;
    // Rounding can push the dot product of two unit vectors slightly past 1, for which acos
    // returns NaN.
    dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
    const float a = std::acos(dot);
    // The cone is a half angle in whole degrees, and aiming is all or nothing: with 30, a target
    // 20 degrees off is aimed at exactly and one 40 degrees off is ignored.
    if (std::fabs(static_cast<float>(e.homingCone) * 3.1415927f / 180.0f) >= std::fabs(a)) {
      const Vec4 axis = Normalised(
          Vec4(dn.y * to.z - dn.z * to.y, dn.z * to.x - dn.x * to.z, dn.x * to.y - dn.y * to.x, 0));
      // The cross product vanishes when the direction already points at the target or straight
      // away from it, and then there is no axis to turn about. The direction is turned in its
      // original length, not as the unit vector.
      if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f) d = TurnAbout(d, axis, a);
    }
  }
  if (origin) *origin = o;
  if (direction) *direction = d;
  return true;
}

// Resolves a shot entry into a projectile record and an optional second record, then spawns it
// with origin, direction, build-up and power. Without a passing projectile record nothing is
// fired.
void CCharacter::FireShot(int index, int value) {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataShotEntryList, &count);
  if (!list || index < 0 || index >= count) return;
  const std::uint8_t* raw = list + static_cast<std::size_t>(index) * sizeof(ShotEntry);
  const ShotEntry& e = *reinterpret_cast<const ShotEntry*>(raw);
  if (!EntryApplies(e.codes)) return;
  int projectiles = 0, seconds = 0;
  const std::uint8_t* pl = GetActionTableList(kHitDataProjectileList, &projectiles);
  const std::uint8_t* sl = GetActionTableList(kHitDataSecondShotList, &seconds);
  // The last passing record of each range; references outside a list are
  // skipped.
  auto pick = [this](const std::uint8_t* l, int n, int first, int last, std::size_t size) -> const std::uint8_t* {
    // The last passing record is kept, the opposite of PickShapeRecord, so list order matters the
    // other way round here.
    const std::uint8_t* found = nullptr;
    for (int i = first < 0 ? 0 : first; i <= last && i < n; ++i) {
      const std::uint8_t* r = l + static_cast<std::size_t>(i) * size;
      if (EntryApplies(reinterpret_cast<const std::int32_t*>(r))) found = r;
    }
    return found;
  };
  // 60 and 136 are the record sizes in bytes of the projectile and second-shot lists. They are the
  // strides for walking them and must follow any change of those layouts.
  const std::uint8_t* projectile = pick(pl, projectiles, e.firstProjectile, e.lastProjectile, 60);
  if (!projectile) return;
  const std::uint8_t* second = nullptr;
  if (e.firstSecond >= 0 && e.lastSecond >= 0) second = pick(sl, seconds, e.firstSecond, e.lastSecond, 136);
  Vec4 origin, direction;
  // The result need not be checked: index was tested against the same list above, so both vectors
  // are filled.
  GetShotOrigin(index, &origin, &direction);
  float buildUp[6];
  GetBuildUpFromWindows(e.level, buildUp);
  int kind = 0;
  if (work_.state == 3 && work_.subState >= 0 && work_.subState <= 5) kind = work_.subState;
  const float item = buffs_[0].time > 0.0f ? buffs_[0].value : 1.0f;
  SpawnShot(this, &atkCtrl_, raw, projectile, origin, direction, buildUp, second, kind, GetAttackPower(kind) * item,
            value, GetCriticalRate());
}

void CCharacter::FireDueShots() {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataShotEntryList, &count);
  for (int i = 0; i < count; ++i) {
    const ShotEntry& e = *At<ShotEntry>(list, i);
    if (!EntryApplies(e.codes) || !Reached(previousMotionFrame_, currentMotionFrame_, e.fireFrame)) continue;
    // An entry without projectile references is skipped here. FireShot itself would clamp a
    // negative first index to 0 and could pick a record.
    if (e.firstProjectile < 0 || e.lastProjectile < 0) continue;
    FireShot(i, -1);
  }
}

// ---- point events and windows of the attack ----

void CCharacter::StartHitStopEvents() {
  // No hit-stop from the timeline is started while the online flag is set.
  if (GetOnlineFlag()) return;
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataHitStopList, &count);
  for (int i = 0; i < count; ++i) {
    const HitStopEvent& e = *At<HitStopEvent>(list, i);
    // The event is a single point at its start frame; end just gives the length, so 12 to 16 asks
    // for a stop of 4.
    if (IntervalsOverlap(e.start, e.start, previousMotionFrame_, currentMotionFrame_))
      StartHitStop(this, e.factor, e.end - e.start);
  }
}

// An event reached in this step sets its vector, turned from body to world space. One still ahead
// resets the decay to 0, and one already past makes no call, so the impulse it started is not
// disturbed.
void CCharacter::ApplyImpulseEvents() {
  Vec4 p(0, 0, 0, 0);
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataImpulseList, &count);
  if (!list) {
    SetImpulse(p, 0.0f);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const ImpulseEvent& e = *At<ImpulseEvent>(list, i);
    if (!EntryApplies(e.codes)) continue;
    if (Reached(previousMotionFrame_, currentMotionFrame_, e.frame)) {
      p = TurnYaw(e.x, e.y, e.z, GetRotation()->y);
      SetImpulse(p, e.decay);
    } else if (e.frame > currentMotionFrame_) {
      SetImpulse(p, 0.0f);
    }
  }
}

void CCharacter::FaceLockOnTarget() {
  if (TestRequestBits(0x1) || !CanTurn(nullptr, nullptr) || !work_.lockOnTarget) return;
  Vec4 point = *work_.lockOnTarget->GetPosition();
  if (const CCharacter* t = FilterCharacterCast(work_.lockOnTarget)) t->GetTargetPoint(work_.lockOnPoint, point);
  const Vec4& p = *GetPosition();
  // Just the wished facing is written; the rotation itself is not changed here. A target straight
  // along +x gives a yaw of a quarter turn.
  work_.desiredFacing = Vec4(0, std::atan2(point.x - p.x, point.z - p.z), 0, 0);
}

// Returns the first window of a kind that passes its conditions and the filters that are switched
// on. With containing off the current frame plays no part. The outputs are written on success
// alone, so a caller can preset its defaults; outside state 3 nothing is found.
bool CCharacter::FindWindow(int kind, float* value, int* second, bool containing, int secondFilter, bool useSecond,
                            std::uint32_t key, bool useKey) const {
  if (work_.state != 3) return false;
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataTimedWindowList, &count);
  for (int i = 0; i < count; ++i) {
    const TimedWindow& w = *At<TimedWindow>(list, i);
    if (w.kind != kind || !EntryApplies(w.codes)) continue;
    if (useSecond && w.second != secondFilter) continue;
    if (useKey && w.key != key) continue;
    if (containing) {
      float start = w.start;
      // A negative start means the last frame of the main motion. Together with a negative end,
      // the window holds from that frame on.
      if (start < 0.0f) {
        const ModelObject* m = CCast::GetModel(GetMainModelSlot(), -1);
        start = m ? m->GetEndFrame() : 0.0f;
      }
      const float f = currentMotionFrame_;
      if (!(start <= f && (f <= w.end || w.end < 0.0f))) continue;
    }
    if (value) *value = w.values[0];
    if (second) *second = w.second;
    return true;
  }
  return false;
}

float CCharacter::GetSpeedFactorWindow() const {
  float v = 1.0f;
  return FindWindow(4, &v) ? v : 1.0f;
}

// Adjusts the poise by the change in level since the last call, then adds the full scaled amount
// while a code is active. With poiseMax_ 100, going from level 1 to 1.5 adds 50, and a non-zero
// code adds 150 in each call. Code 0 at level 1 is the resting state.
void CCharacter::ApplyArmour(int code, float level) {
  combat_.armourCode = code;
  if (std::fabs(level - combat_.armourLevel) >= 0.0001f) {
    AddPoise((level - combat_.armourLevel) * poiseMax_);
    combat_.armourLevel = level;
  }
  if (code != 0) AddPoise(poiseMax_ * level);
}

// Gives a destination in the step that reaches a kind 6 window's start; its end is not read. The
// offset is returned apart from the point and is not turned by the yaw.
bool CCharacter::GetMoveToPointWindow(Vec4* point, Vec4* offset) const {
  if (work_.state != 3) return false;
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataTimedWindowList, &count);
  for (int i = 0; i < count; ++i) {
    const TimedWindow& w = *At<TimedWindow>(list, i);
    if (w.kind != 6 || !EntryApplies(w.codes)) continue;
    if (!Reached(previousMotionFrame_, currentMotionFrame_, w.start)) continue;
    const CCast* anchor = this;
    // A non-zero first value asks for the lock-on target as anchor; with no target the character
    // itself remains the anchor.
    if (std::fabs(w.values[0]) >= 0.0001f && work_.lockOnTarget) anchor = work_.lockOnTarget;
    Vec4 p = *anchor->GetPosition();
    *offset = Vec4(w.values[1], w.values[2], w.values[3], 0.0f);
    if (std::fabs(w.values[4]) >= 0.0001f) {
      if (GetCharaWorldQueries().hasStageCasts()) {
        // The search starts one body height above the point, so that ground slightly higher than
        // the anchor's feet is still met from above.
        const Vec4 raised(p.x, p.y + GetBodyHeight(), p.z, p.w);
        float h = GroundHeightBelow(raised, nullptr, true);
        SweepQuery q;
        InitSweepQuery(&q);
        SetSweepQuery(&q, raised, Vec4(raised.x, raised.y - 65536.0f, raised.z, raised.w), nullptr, 0.0f, 1, 0, 0,
                      0.0f);
        Vec4 contact, normal;
        // The highest of the ground height, the ground contact and the wall contact is used, so
        // the point does not end up beneath a surface lying over another.
        if (SweepGroundContact(q, &contact, &normal, nullptr, true) && contact.y > h) h = contact.y;
        if (SweepWalls(q, &contact, &normal, nullptr, 0, true) && contact.y > h) h = contact.y;
        // If no height above -65536 came out, the anchor's own height is kept.
        if (h > -65536.0f) p.y = h;
      } else {
        p.y = 0.0f;
      }
    }
    *point = p;
    return true;
  }
  return false;
}

// Looks for a kind 12 window whose key is the other character's hash, at whatever frame the motion
// is; its second value names the link entry to mark.
void CCharacter::CheckLinkWindow(const CCharacter* other) {
  if (!other) return;
  int second = 0;
  if (FindWindow(12, nullptr, &second, false, 0, false, other->GetCharaHash(), true)) {
    // Link entries 0 to 3 only.
    if (second >= 0 && second < 4) MarkLinkTriggered(second);
  }
}

// Advances both hold buttons, then the carry timer, then the move and armour windows. The input
// side must refresh holdSteps in each frame of a hold, because this method consumes the value.
void CCharacter::UpdateHoldInputs() {
  for (int b = 0; b < 2; ++b) {
    if (sm_.holdSteps[b] >= 0.0f) {
      sm_.holdAccumulators[b] += sm_.holdSteps[b];
      // Fires once per hold: with threshold 20 and steps of 1 it is the 21st step that passes. The
      // mark is set outside state 3 too, so a hold that passed the threshold there makes no late
      // request.
      if (!combat_.holdFired[b] && sm_.holdAccumulators[b] > sm_.holdThreshold) {
        combat_.holdFired[b] = 1;
        if (work_.state == 3) RequestAttack(b == 0 ? 12 : 13);
      }
    } else {
      sm_.holdFlags[b] = 0;
      sm_.holdAccumulators[b] = 0.0f;
      // The mark survives a release during state 3, so letting go and holding again within the
      // same state does not request the attack twice.
      if (work_.state != 3) combat_.holdFired[b] = 0;
    }
    // A button counts as held only in a frame its hold command came.
    sm_.holdSteps[b] = -1.0f;
  }
  if (work_.carryTimer > 0.0f) {
    work_.carryTimer -= effectiveStep_;
    if (work_.carryTimer < 0.0f) work_.carryTimer = 0.0f;
  }
  int count = 0;
  // The list is asked for its count alone. A table without timed windows leaves position and
  // armour as they are.
  GetActionTableList(kHitDataTimedWindowList, &count);
  if (count <= 0) return;
  Vec4 point, offset;
  if (GetMoveToPointWindow(&point, &offset)) {
    // The position is put on the point first, so that the move with collision covers just the
    // offset from there.
    SetPosition(point);
    SetPositionWithCollision(Vec4(point.x + offset.x, point.y + offset.y, point.z + offset.z, point.w));
  }
  // Outside an armour window these defaults go to ApplyArmour, which takes back the level change
  // of a window that has ended.
  int code = 0;
  float level = 1.0f;
  float armour[2];
  if (work_.state == 3 && FindArmourWindow(armour)) {
    code = std::fabs(armour[0] - 2.0f) < 0.0001f ? 2 : (std::fabs(armour[0] - 1.0f) < 0.0001f ? 1 : 0);
    level = armour[1];
  }
  ApplyArmour(code, level);
}

// The first kind 7 window around the current frame gives code and level. The state is not tested
// here; the caller does that.
bool CCharacter::FindArmourWindow(float* out) const {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataTimedWindowList, &count);
  for (int i = 0; i < count; ++i) {
    const TimedWindow& w = *At<TimedWindow>(list, i);
    if (w.kind != 7 || !EntryApplies(w.codes)) continue;
    const float f = currentMotionFrame_;
    if (!(w.start <= f && (f <= w.end || w.end < 0.0f))) continue;
    out[0] = w.values[0];
    out[1] = w.values[1];
    return true;
  }
  return false;
}

// Keeps two separate things: the charge level with its timer, driven by the level records, and the
// charge gauge with chargeState_, driven by the rate records. s is the time step for both.
void CCharacter::UpdateCharge(float s) {
  int count = 0;
  const ChargeLevelRecord* levels = ActionListEntries<ChargeLevelRecord>(actionRecord_, actionImage_,
                                                                         kActionChargeLevelList, &count);
  bool passed = false;
  for (int i = 0; i < count; ++i) {
    if (!TestWindowConditionsAlt(actionRecord_, levels[i].condition)) continue;
    passed = true;
    // Thresholds exist for levels 0 to 5: the level stops at 5.
    if (combat_.chargeLevel < 0 || combat_.chargeLevel > 5) continue;
    const float t = levels[i].thresholds[combat_.chargeLevel];
    if (t < 0.0f) continue;
    // With thresholds 30 and 60, level 1 comes after 30 and level 2 after 60 more, because the
    // timer restarts at each level. Each passing record adds the step again.
    combat_.chargeTimer += s;
    if (combat_.chargeTimer >= t && combat_.chargeLevel < 5) {
      ++combat_.chargeLevel;
      combat_.chargeTimer = 0.0f;
    }
  }
  // Once no level record applies, the charge starts over from level 0.
  if (!passed) {
    combat_.chargeLevel = 0;
    combat_.chargeTimer = 0.0f;
  }
  const float g = specialGauge_;
  // The new charge state: 0 without rate records, 1 with the gauge pinned, 2 while filling, 3 for
  // a rate above 100. With several records the last one decides.
  int c = 0;
  int rates = 0;
  const ChargeRateRecord* r = ActionListEntries<ChargeRateRecord>(actionRecord_, actionImage_, kActionChargeRateList,
                                                                  &rates);
  for (int i = 0; i < rates; ++i) {
    if (r[i].rate < 0.0f) {
      combat_.chargeGauge = 30.0f;
      c = 1;
    } else {
      c = 3;
      if (r[i].rate <= 100.0f) {
        combat_.chargeGauge += r[i].rate * s;
        // The charge can't exceed the special gauge held at the start of this call: at 49 with
        // rate 2, step 1 and a special gauge of 50, it stops at 50.
        if (combat_.chargeGauge > g) combat_.chargeGauge = g;
        c = 2;
      }
    }
  }
  // Leaving the charge altogether empties the special gauge, the charge and the kept value. The
  // old chargeState_ is needed for this, which is why it is overwritten at the very end.
  if (c == 0 && chargeState_ != 0) {
    SetSpecialGauge(0.0f);
    combat_.chargeGauge = 0.0f;
    sm_.keptChargeValue = 0.0f;
  }
  // Going from filling to state 3 spends the special gauge but leaves chargeGauge alone, since
  // GetChargeFactor reads it in that state.
  if (c == 3 && chargeState_ == 2) SetSpecialGauge(0.0f);
  chargeState_ = c;
}

// ---- events of the action's motion record ----

void CCharacter::UpdateNoKnockUpWindow() {
  int count = 0;
  const NoKnockUpWindow* w = ActionListEntries<NoKnockUpWindow>(actionRecord_, actionImage_, kActionNoKnockUpList,
                                                                &count);
  // Worked out afresh in each call, so the flag drops by itself once no window holds the frame.
  // Both ends are inclusive, and a negative end counts as 100000.
  std::uint8_t on = 0;
  for (int i = 0; i < count; ++i) {
    const float end = w[i].end < 0.0f ? 100000.0f : w[i].end;
    if (w[i].start <= currentMotionFrame_ && currentMotionFrame_ <= end) on = 1;
  }
  work_.noKnockUp = on;
}

void CCharacter::RunPartRestoreEvents() {
  int count = 0;
  const PartRestoreEvent* e = ActionListEntries<PartRestoreEvent>(actionRecord_, actionImage_, kActionPartRestoreList,
                                                                  &count);
  for (int i = 0; i < count; ++i)
    if (Reached(previousMotionFrame_, currentMotionFrame_, e[i].frame)) RestoreBrokenParts();
}

void CCharacter::RunWarpEvents() {
  int count = 0;
  const WarpEvent* e = ActionListEntries<WarpEvent>(actionRecord_, actionImage_, kActionWarpList, &count);
  for (int i = 0; i < count; ++i) {
    if (!Reached(previousMotionFrame_, currentMotionFrame_, e[i].frame)) continue;
    // A copy and not a reference: the position changes below, and the save at the end must store
    // the place before the warp.
    const Vec4 p = *GetPosition();
    const float yaw = GetRotation()->y;
    const Vec4 o = TurnYaw(static_cast<float>(e[i].offset[0]), static_cast<float>(e[i].offset[1]),
                           static_cast<float>(e[i].offset[2]), yaw);
    // Read before the save overwrites it, so mode 0 with save 1 swaps the current and the saved
    // position.
    if (e[i].mode == 0) {
      SetPosition(combat_.savedWarp);
    } else if (e[i].mode == 1) {
      // Without a target there is no move, but a requested save still takes place.
      if (work_.lockOnTarget) {
        const Vec4& t = *work_.lockOnTarget->GetPosition();
        SetPosition(Vec4(t.x + o.x, t.y + o.y, t.z + o.z, 1.0f));
      }
    } else if (e[i].mode == 2) {
      SetPosition(Vec4(p.x + o.x, p.y + o.y, p.z + o.z, 1.0f));
    }
    if (e[i].save == 1) combat_.savedWarp = p;
  }
}

void CCharacter::RunPartVisibilityEvents() {
  int count = 0;
  const PartVisibilityEvent* e = ActionListEntries<PartVisibilityEvent>(actionRecord_, actionImage_,
                                                                        kActionPartVisibilityList, &count);
  for (int i = 0; i < count; ++i) {
    if (!Reached(previousMotionFrame_, currentMotionFrame_, e[i].frame)) continue;
    // Model slots 0 to 16 only.
    if (e[i].slot < 0 || e[i].slot >= kAttachSlots) continue;
    SetModelSlotShown(e[i].slot, e[i].shown != 0 ? 1 : 0);
  }
  const StateBitEvent* b = ActionListEntries<StateBitEvent>(actionRecord_, actionImage_, kActionStateBitList, &count);
  for (int i = 0; i < count; ++i) {
    if (!Reached(previousMotionFrame_, currentMotionFrame_, b[i].frame)) continue;
    for (int k = 0; k < 3; ++k) {
      // The three modes steer state bits 9 to 11; a mode other than 0 or 1 leaves its bit
      // unchanged.
      if (b[i].modes[k] == 0) ClearStateBit(9 + k);
      if (b[i].modes[k] == 1) SetStateBit(9 + k);
    }
  }
}

void CCharacter::RunStanceEvents() {
  int count = 0;
  const StanceEvent* e = ActionListEntries<StanceEvent>(actionRecord_, actionImage_, kActionStanceList, &count);
  for (int i = 0; i < count; ++i) {
    if (!Reached(previousMotionFrame_, currentMotionFrame_, e[i].frame)) continue;
    // The stance number and state bit 12 change together and must agree: 1 with the bit clear, 2
    // with it set. Other modes do nothing.
    if (e[i].mode == 0) {
      work_.stance = 1;
      ClearStateBit(12);
    } else if (e[i].mode == 1) {
      work_.stance = 2;
      SetStateBit(12);
    }
  }
}

void CCharacter::RunFadeAndFlagEvents() {
  int count = 0;
  const FadeEvent* f = ActionListEntries<FadeEvent>(actionRecord_, actionImage_, kActionFadeList, &count);
  for (int i = 0; i < count; ++i) {
    if (f[i].frame < 0.0f || !Reached(previousMotionFrame_, currentMotionFrame_, f[i].frame)) continue;
    // The duration is counted from the current frame and not from the event: an end of 40 at frame
    // 11 gives 29.
    const float end = f[i].end < 0.0f ? 16777216.0f : f[i].end;
    // A fade whose end is already reached still takes two frames.
    const float duration = std::fmax(end - currentMotionFrame_, 2.0f);
    if (f[i].mode != 0)
      FadeInGlow(duration, 0.0f, 0);
    else
      FadeOutGlow(duration, 0.0f, 0, 0);
  }
  const FlagEvent* g = ActionListEntries<FlagEvent>(actionRecord_, actionImage_, kActionFlagList, &count);
  for (int i = 0; i < count; ++i) {
    if (!Reached(previousMotionFrame_, currentMotionFrame_, g[i].frame)) continue;
    // Flag 8 is just switched on by these events, while flag 9 follows the record both ways.
    if (g[i].set8 != 0) SetFlagB(8);
    if (g[i].set9 != 0)
      SetFlagB(9);
    else
      ClearFlagB(9);
  }
}

// Cleared at each call, so a snapshot stands just for the step in which its event is reached; if
// several are, the last one stays. The stored pointer leads into the action's own list and must
// not be used after that record is gone.
void CCharacter::TakeGaugeSnapshot() {
  combat_.gaugeSnapshotEvent = nullptr;
  combat_.gaugeSnapshotValue = 0.0f;
  int count = 0;
  const ItemEffectRecord* e = ActionListEntries<ItemEffectRecord>(actionRecord_, actionImage_, kActionGaugeSnapshotList,
                                                                  &count);
  for (int i = 0; i < count; ++i) {
    if (!Reached(previousMotionFrame_, currentMotionFrame_, e[i].frame)) continue;
    combat_.gaugeSnapshotEvent = &e[i];
    combat_.gaugeSnapshotValue = specialGauge_;
  }
}

void CCharacter::RunMaterialEvents() {
  int count = 0;
  const MaterialEvent* e = ActionListEntries<MaterialEvent>(actionRecord_, actionImage_, kActionMaterialList, &count);
  for (int i = 0; i < count; ++i)
    if (Reached(previousMotionFrame_, currentMotionFrame_, e[i].frame)) ApplyMaterialEffect(e[i].mode);
}

/*
 * Runs a stage's events: ReadEvents turns the event data into an array, PostRead puts up the first
 * markers, and Update then judges the quest goal, exits the events whose end condition holds and
 * enters those whose start conditions hold. Most entered events publish themselves through a flag
 * bit and a slot pointer; Exit clears the slot and, except for the state area, the flag. Enemies,
 * party and effects are reached through replaceable hooks, and a missing hook gets a default
 * answer. Release has to stop the effects before Reset forgets their handles. Sync records live in
 * a separate static store that Reset does not touch.
 */
#include "stage/event_ctrl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "base/log.h"
#include "core/timer.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "input/input.h"
#include "sound/sound_layer.h"
#include "stage/event_hooks.h"
#include "stage/event_queries.h"
#include "stage/field_object_ctrl.h"
#include "stage/item_ctrl.h"
#include "stage/quest_state.h"

namespace {

// Any member may be null, so code that calls a hook tests it first.
StageEventHooks g_hooks;

// The controller is looked up at the call, so the default host can be set up before the controller
// is ready.
EffectHandle SpawnWithHost(const EffectSpawnRequest& r) { return GetVo3Ctrl()->Spawn(r); }
void StopWithHost(EffectHandle h) { GetVo3Ctrl()->Stop(h, true); }
// Both pointers are called without a test. SetEventEffectHost keeps that possible by putting the
// defaults back for null members.
EventEffectHost g_effects{SpawnWithHost, StopWithHost};

// Quest tables hold eight targets.
constexpr int kQuestTargets = 8;
// Goal type 7: the frames within which every target must fall.
constexpr float kAllAtOnceFrames = 90.0f;

const char* const kStatusNames[10] = {"MUTEKI",  "EXPUP", "ATKUP",   "ATKDOWN",     "DEFUP",
                                      "DEFDOWN", "SPDUP", "SPDDOWN", "KAIFUKU_PER", ""};

// Flag numbers outside the stored words read as clear, and setting or clearing them does nothing.
bool FlagInRange(int bit) { return bit >= 0 && bit < CEventCtrl::kFlagWords * 32; }

CCast* PartyMember(int slot) { return g_hooks.partyMember ? g_hooks.partyMember(slot) : nullptr; }

// The enemy scene queries answer 0 without scenes; the two "all" queries 1.
bool ScenesAllCleared() { return g_hooks.allCleared ? g_hooks.allCleared() : true; }
bool ScenesAllDone() { return g_hooks.allScenesDone ? g_hooks.allScenesDone() : true; }
bool Query(bool (*query)(std::int32_t), std::int32_t value) { return query ? query(value) : false; }
std::int32_t EnemyDefeatCount() { return g_hooks.enemyDefeatCount ? g_hooks.enemyDefeatCount() : 0; }

// Every scene done and no enemy left, on a stage that has scenes at all.
bool AllEnemyScenesDone() {
  // The test for scenes is needed because ScenesAllDone answers true without a hook; without it a
  // stage with no scenes would count as finished on its first frame.
  const bool hasScenes = g_hooks.hasScenes && g_hooks.hasScenes();
  const bool alive = g_hooks.anyEnemyAlive && g_hooks.anyEnemyAlive();
  return hasScenes && !alive && ScenesAllDone();
}

// The area of an event set up at `p`, size `s`, turned by `angleY`.
void ComputeArea(const Vec4& p, const Vec4& s, float angleY, Vec4 (&c)[4]) {
  // Half extents turned about the vertical axis only: a tilt in the event's rotation does not tilt
  // its area. The corners go round the rectangle in order, and their heights alternate low and
  // high, because PointInEventArea walks the edges in that order and takes the height range from
  // corners 0 and 1.
  Vec4 hx, hz;
  Vec3RotateY(hx, Vec4(s.x * 0.5f, 0.0f, 0.0f, 0.0f), angleY);
  Vec3RotateY(hz, Vec4(0.0f, 0.0f, s.z * 0.5f, 0.0f), angleY);
  const float low = p.y - s.y * 0.5f, high = p.y + s.y * 0.5f;
  c[0] = Vec4(p.x + hx.x + hz.x, low, p.z + hx.z + hz.z, 0.0f);
  c[1] = Vec4(p.x + hx.x - hz.x, high, p.z + hx.z - hz.z, 0.0f);
  c[2] = Vec4(p.x - hx.x - hz.x, low, p.z - hx.z - hz.z, 0.0f);
  c[3] = Vec4(p.x - hx.x + hz.x, high, p.z - hx.z + hz.z, 0.0f);
}

// A button of the mask pressed this frame; the press is answered with the
// cancel sound.
int ButtonAnswer(std::int32_t mask) {
  // -1 means "waiting for the button", which Evaluate turns into a prompt; 0 is left for
  // conditions that simply do not hold. A press has the sound as a side effect, so a button
  // condition should not be evaluated just to look at it.
  if ((InputTriggered() & static_cast<ButtonMask>(mask)) == 0) return -1;
  PlaySeCancel();
  return 1;
}

// Two tables of equal size: what this machine reports and what came in from the others. A key of
// -1 marks a free record.
struct SyncSets {
  EventSyncRecord local[kEventSyncRecords];
  EventSyncRecord received[kEventSyncRecords];
};
// Built on first use, so the keys are already -1 for whoever asks first; zeroed records alone
// would look like entries for key 0.
SyncSets& Sync() {
  static SyncSets sets = [] {
    SyncSets s{};
    for (int i = 0; i < kEventSyncRecords; ++i) s.local[i].key = s.received[i].key = -1;
    return s;
  }();
  return sets;
}

}  // namespace

void SetStageEventHooks(const StageEventHooks& hooks) { g_hooks = hooks; }
const StageEventHooks& GetStageEventHooks() { return g_hooks; }
// A null member restores the default for that operation, so passing an empty host undoes an
// earlier replacement.
void SetEventEffectHost(const EventEffectHost& host) {
  g_effects.spawn = host.spawn ? host.spawn : SpawnWithHost;
  g_effects.stop = host.stop ? host.stop : StopWithHost;
}

EffectHandle SpawnStageEffect(const EffectSpawnRequest& request) { return g_effects.spawn(request); }
void StopStageEffect(EffectHandle handle) { g_effects.stop(handle); }

// The hashes are computed once, on the first call. An index outside 0 to 9 gives 0.
NameKey StatusEffectName(int index) {
  static const auto keys = [] {
    std::array<NameKey, 10> k{};
    for (int i = 0; i < 10; ++i) k[i] = kStatusNames[i][0] ? NameHash(kStatusNames[i]) : 0;
    return k;
  }();
  return index >= 0 && index < 10 ? keys[index] : 0;
}

// A point is inside when it lies ahead of the starting corner along all four edges, which works
// because neighbouring edges are at right angles. For a 10 by 4 area at the origin the corners are
// (5, 2), (5, -2), (-5, -2), (-5, 2): the first edge demands z <= 2, the second x <= 5, the third
// z >= -2 and the fourth x >= -5. Points on the border count as inside, and a null point is
// outside.
bool PointInEventArea(const Vec4* point, const Vec4 (&c)[4]) {
  if (!point) return false;
  if (point->y < c[0].y || point->y > c[1].y) return false;
  for (int i = 0; i < 4; ++i) {
    const Vec4& a = c[i];
    const Vec4& b = c[(i + 1) % 4];
    const float ex = b.x - a.x, ez = b.z - a.z;
    if (ex * (point->x - a.x) + ez * (point->z - a.z) < 0.0f) return false;
  }
  return true;
}

// ---- CEvent ----

void CEvent::ClearEventPart() {
  active_ = done_ = effectOn_ = prompt_ = false;
  stateBits_ = 0;
  type_ = number_ = 0;
  std::fill(std::begin(param_), std::end(param_), 0);
  nameHash_ = 0;
  std::memset(advName_, 0, sizeof advName_);
  std::memset(&conditionA_, 0, sizeof conditionA_);
  std::memset(&conditionB_, 0, sizeof conditionB_);
  std::fill(std::begin(missionWords_), std::end(missionWords_), 0);
  std::memset(&end_, 0, sizeof end_);
  effectSlot_ = 0;
  promptType_ = promptParam4_ = 0;
}

void CEvent::Init() {
  CCast::Init();
  ClearEventPart();
  // Events take no part in the contact pass.
  ClearStateBit(kCastContacts);
}

void CEvent::Release() {
  ClearEventPart();
  CCast::Release();
}

void CEvent::Animate() {
  const StageEventHooks& h = GetStageEventHooks();
  if (type_ == kEventAreaGoal && h.addMarker) h.addMarker(5, *GetPosition());
}

// Copies the record, then overrides what depends on the placement. Init has to run first, since it
// clears these same fields.
void CEvent::Setup(const StageEventRecord& r) {
  SetPosition(r.position);
  SetRotation(r.rotation);
  SetScale(r.scale);
  UpdateWorldMatrix();
  type_ = r.type;
  number_ = r.number;
  std::copy(std::begin(r.param), std::end(r.param), param_);
  nameHash_ = r.nameHash;
  std::memcpy(advName_, r.advName, sizeof advName_);
  // The text is copied as a fixed-size block, so the terminator is forced for records that fill it
  // completely.
  advName_[kEventTextSize - 1] = '\0';
  conditionA_ = r.conditionA;
  conditionB_ = r.conditionB;
  std::copy(std::begin(r.missionWords), std::end(r.missionWords), missionWords_);
  end_ = r.end;
  // -1 means no effect. ClearEventPart leaves 0, which is a valid handle index, and StopEffect
  // would then stop whatever effect sits in entry 0.
  effectSlot_ = -1;
  if (conditionA_.kind < 0) SetEventBit(0);
  ClearStateBit(kCastContacts);
  // This has to follow the copying of the conditions, which would overwrite the corners. Both
  // conditions share the one area derived from the event's placement.
  ComputeArea(r.position, r.scale, r.rotation.y, conditionA_.corners);
  std::copy(std::begin(conditionA_.corners), std::end(conditionA_.corners), conditionB_.corners);
}

// Judges the start conditions for one position and answers 1 or -1. The result bit and the prompt
// start afresh on each call, so after several positions they tell about the last one evaluated.
int CEvent::Evaluate(CEventCtrl& events, const Vec4* position) {
  ClearEventBit(0);
  prompt_ = false;
  const int a = events.EvaluateCondition(conditionA_, position);
  // A button condition whose area is satisfied but whose button is not pressed: the event does not
  // hold yet, but a prompt can be shown for it.
  if (a == -1) {
    prompt_ = true;
    promptType_ = type_;
    promptParam4_ = param_[3];
  }
  bool holds = a == 1;
  if (HasConditionB()) {
    const int b = events.EvaluateCondition(conditionB_, position);
    if (b == -1) {
      prompt_ = true;
      promptType_ = type_;
      promptParam4_ = param_[3];
    }
    // A non-zero combine means either condition is enough, zero means both are needed. With A
    // waiting for its button (-1) and B at 1, the event holds in the first case and not in the
    // second; the prompt is up in both.
    holds = conditionB_.combine != 0 ? (a == 1 || b == 1) : (a == 1 && b == 1);
  }
  if (holds) SetEventBit(0);
  return TestEventBit(0) ? 1 : -1;
}

// ---- CEventCtrl ----

CEventCtrl::~CEventCtrl() = default;

// Only forgets: effect handles are overwritten without being stopped, which is why Release stops
// them first. The triggered list and the slots point into the event array, so they have to be
// emptied along with it.
void CEventCtrl::Reset() {
  camera_ = nullptr;
  events_.reset();
  eventCount_ = 0;
  triggered_.clear();
  std::fill(std::begin(slots_), std::end(slots_), nullptr);
  eventData_ = nullptr;
  std::fill(std::begin(effectHandles_), std::end(effectHandles_), -1);
  std::fill(std::begin(flags_), std::end(flags_), 0u);
  scenesPending_ = missionArmed_ = stateLatch_ = menuArmed_ = 0;
  missionEntered_ = stateEntered_ = menuEntered_ = 0;
  breakPosCount_ = 0;
  startNumber_ = -1;
  std::fill(std::begin(indexCounters_), std::end(indexCounters_), 0);
  std::memset(defeats_, 0, sizeof defeats_);
  goalTimerOn_ = 0;
  goalTimer_ = 0.0f;
}

// The data begins with a 32-bit count, followed by the records. Call it on a reset controller: the
// break position count is added to, and effects of earlier events are not stopped here.
void CEventCtrl::ReadEvents(const StageEventContext& context, std::int32_t floor) {
  const char* stage = context.stageName ? context.stageName : "(unnamed)";
  eventData_ = context.eventData;
  startNumber_ = -1;
  if (!context.eventData || context.eventSize < 4) return;
  EventCursor cursor(context.eventData, static_cast<std::size_t>(context.eventSize));
  std::int32_t count = 0;
  cursor.ReadI32(&count);
  if (count <= 0) return;
  // A negative floor stands for the current field; the value is handed on to the reading of every
  // record.
  if (floor < 0) floor = GetFieldNumber();
  // No more events than the section could hold: a larger count is refused
  // before anything is allocated for it.
  const std::size_t fits = cursor.Left() / kEventRecordMinSize;
  // The count is cut down to what could fit, and the events that are there are still read.
  if (static_cast<std::size_t>(count) > fits) {
    LOG_ERROR("stage", "stage %s: its event data claims %d events but holds room for %zu at most", stage,
              static_cast<int>(count), fits);
    count = static_cast<std::int32_t>(fits);
  }
  if (count <= 0) return;
  // A failed allocation returns null instead of throwing, and the stage goes on without events.
  events_.reset(new (std::nothrow) CEvent[static_cast<std::size_t>(count)]);
  if (!events_) {
    LOG_ERROR("stage", "stage %s: no memory for %d events", stage, static_cast<int>(count));
    return;
  }
  // An event is listed at most once a frame, so with this room set aside Update never has to grow
  // the list.
  triggered_.reserve(static_cast<std::size_t>(count));
  eventCount_ = 0;
  for (int i = 0; i < count; ++i) {
    StageEventRecord r;
    if (!ReadEventRecord(cursor, &r, floor)) {
      LOG_ERROR("stage", "stage %s: event record %d is malformed or runs past its data; %d events kept", stage, i,
                eventCount_);
      // The count goes up only after a record is set up, so stopping here leaves a usable run of
      // events at the front of the array. Loops must go by eventCount_, not by the size of the
      // allocation.
      break;
    }
    CEvent& e = events_[static_cast<std::size_t>(i)];
    e.Init();
    e.Setup(r);
    ++eventCount_;
    if (r.type == kEventCosBreakPos) ++breakPosCount_;
  }
}

// Puts up the markers that are visible before anyone enters. It needs the events read and the
// hooks in place, since condition B may ask them.
void CEventCtrl::PostRead() {
  for (int i = 0; i < eventCount_; ++i) {
    CEvent& e = events_[static_cast<std::size_t>(i)];
    if (e.GetType() != kEventAreaState) continue;
    const std::int32_t s = e.GetParam(0);
    // These are indices into the status names. 3, 5 and 7, the three DOWN statuses, get no marker
    // here; ApplyStateArea puts one up when such an area is entered.
    if (s != 0 && s != 1 && s != 2 && s != 4 && s != 6 && s != 8) continue;
    // Evaluated without a position, so a condition B that needs someone inside an area fails and
    // the marker stays away. A button still to be pressed (-1) fails as well.
    if (e.HasConditionB() && EvaluateCondition(e.GetConditionB(), nullptr) <= 0) continue;
    SpawnMarker(e);
  }
  ClearFlag(kEventFlagGoal);
  ClearFlag(kEventFlagLost);
}

void CEventCtrl::Release() {
  for (int i = 0; i < eventCount_; ++i) {
    CEvent& e = events_[static_cast<std::size_t>(i)];
    StopEffect(e);
    e.Release();
  }
  // The camera outlives the events: Reset clears the pointer, so it is carried across.
  CameraManager* camera = camera_;
  Reset();
  camera_ = camera;
}

void CEventCtrl::Animate() {
  for (int i = 0; i < eventCount_; ++i) events_[static_cast<std::size_t>(i)].Animate();
}

// Bit 37, for example, is bit 5 of word 1, as far as the words reach.
bool CEventCtrl::TestFlag(int bit) const { return FlagInRange(bit) && (flags_[bit / 32] >> (bit % 32) & 1u) != 0; }
void CEventCtrl::SetFlag(int bit) {
  if (FlagInRange(bit)) flags_[bit / 32] |= 1u << (bit % 32);
}
void CEventCtrl::ClearFlag(int bit) {
  if (FlagInRange(bit)) flags_[bit / 32] &= ~(1u << (bit % 32));
}

CEvent* CEventCtrl::GetEvent(int i) {
  return i >= 0 && i < eventCount_ ? &events_[static_cast<std::size_t>(i)] : nullptr;
}
CEvent* CEventCtrl::GetSlot(int slot) const { return slot >= 0 && slot < kEventSlotCount ? slots_[slot] : nullptr; }
void CEventCtrl::SetSlot(int slot, CEvent* event) {
  if (slot >= 0 && slot < kEventSlotCount) slots_[slot] = event;
}

// A start number of -1, the value after Reset, accepts the first start event in the list.
bool CEventCtrl::FindStartTransform(Vec4* position, Vec4* rotation) const {
  return FindEventTransform(position, rotation, kEventStart, startNumber_);
}

// The first match in list order wins, and -1 accepts any number. Either output may be null; both
// stay untouched when nothing matches.
bool CEventCtrl::FindEventTransform(Vec4* position, Vec4* rotation, std::int32_t type, std::int32_t number) const {
  for (int i = 0; i < eventCount_; ++i) {
    const CEvent& e = events_[static_cast<std::size_t>(i)];
    if (e.GetType() != type || (number != -1 && e.GetNumber() != number)) continue;
    if (position) *position = *e.GetPosition();
    if (rotation) *rotation = *e.GetRotation();
    return true;
  }
  return false;
}

bool CEventCtrl::GetEventArea(Vec4 (&corners)[4], std::int32_t type, std::int32_t number) const {
  // Zeroed up front, so a failed search leaves corners of zero and not the caller's old values.
  for (Vec4& c : corners) c = Vec4(0, 0, 0, 0);
  for (int i = 0; i < eventCount_; ++i) {
    const CEvent& e = events_[static_cast<std::size_t>(i)];
    if (e.GetType() != type || (number != -1 && e.GetNumber() != number)) continue;
    std::copy(std::begin(e.GetConditionA().corners), std::end(e.GetConditionA().corners), corners);
    return true;
  }
  return false;
}

// The caller must provide room for kAreaListMax areas. Further matches are left out silently.
int CEventCtrl::CollectEventAreas(Vec4 (*corners)[4], std::int32_t type, std::int32_t number) const {
  int n = 0;
  for (int i = 0; i < eventCount_ && n < kAreaListMax; ++i) {
    const CEvent& e = events_[static_cast<std::size_t>(i)];
    if (e.GetType() != type || (number != -1 && e.GetNumber() != number)) continue;
    std::copy(std::begin(e.GetConditionA().corners), std::end(e.GetConditionA().corners), corners[n]);
    ++n;
  }
  return n;
}

bool CEventCtrl::InsideAnyCheckArea(const Vec4* position, std::int32_t number) const {
  Vec4 areas[kAreaListMax][4];
  const int n = CollectEventAreas(areas, kEventAreaCheck, number);
  for (int i = 0; i < n; ++i)
    if (PointInEventArea(position, areas[i])) return true;
  return false;
}

// Answers 1 when the condition holds, 0 when it does not and -1 when only the button press is
// missing. The position may be null, in which case the area kinds do not hold.
int CEventCtrl::EvaluateCondition(const StageEventCondition& c, const Vec4* position) {
  switch (c.kind) {
    case 0: return PointInEventArea(position, c.corners) ? 1 : 0;
    case 1: return InsideAnyCheckArea(position, c.value) ? 1 : 0;
    case 2: return EnemyDefeatCount() >= c.value ? 1 : 0;
    case 3: return Query(g_hooks.clearedSceneHolds, c.value) ? 1 : 0;
    case 4: return Query(g_hooks.isGroupCleared, c.value) ? 1 : 0;
    case 5:
    case 15: return GetGameVarBool(c.text) ? 1 : 0;
    case 16: return GetGameVarBool(c.text) ? 0 : 1;
    case 17: return PointInEventArea(position, c.corners) && GetGameVarBool(c.text) ? 1 : 0;
    case 18: return PointInEventArea(position, c.corners) && !GetGameVarBool(c.text) ? 1 : 0;
    case 6: return 1;
    // The area is tested first, so outside it neither the prompt appears nor a press is answered.
    case 7: return PointInEventArea(position, c.corners) ? ButtonAnswer(c.value2) : 0;
    case 8: return InsideAnyCheckArea(position, c.value) ? ButtonAnswer(c.value2) : 0;
    case 9: return ButtonAnswer(c.value2);
    case 12: return Query(g_hooks.hasLiveMember, c.value) ? 1 : 0;
    case 13: return Query(g_hooks.groupHasLiveMember, c.value) ? 1 : 0;
    case 14: return g_hooks.isPartyAllDown && g_hooks.isPartyAllDown() ? 1 : 0;
    default: return 0;  // 10 (a mission number), 11 and unknown kinds never hold
  }
}

bool CEventCtrl::EvaluateEnd(StageEventEnd& end, const Vec4* position) {
  switch (end.kind) {
    // The timer counts frames and the value counts seconds: a value of 3 at a target of 60 frames
    // per second ends at 180. The evaluation itself advances the timer, so extra calls make it run
    // faster.
    case 0: end.timer += GetStageFrameTime(); return end.timer >= static_cast<float>(end.value) * GetTargetFpsF();
    case 1: return InsideAnyCheckArea(position, end.value);
    case 2: return EnemyDefeatCount() >= end.value;
    case 3: return Query(g_hooks.clearedSceneHolds, end.value);
    case 4: return Query(g_hooks.isGroupCleared, end.value);
    case 5:
    case 6: return GetGameVarBool(end.text);
    case 7: return !GetGameVarBool(end.text);
    case 8: return Query(g_hooks.hasLiveMember, end.value);
    case 9: return Query(g_hooks.groupHasLiveMember, end.value);
    default: return false;
  }
}

// ---- counters ----

int CEventCtrl::DefeatRecord(std::int32_t key, bool take) {
  for (int i = 0; i < kDefeatNames; ++i)
    if (defeats_[i].key == key && (defeats_[i].count != 0 || defeats_[i].flag != 0)) return i;
  if (!take) return -1;
  for (int i = 0; i < kDefeatNames; ++i)
    if (defeats_[i].count == 0 && defeats_[i].flag == 0) {
      defeats_[i].key = key;
      return i;
    }
  return -1;
}

void CEventCtrl::AddDefeat(std::int32_t key) {
  const int i = DefeatRecord(key, true);
  // Counting stops at the limit, so the count cannot wrap round to zero and free its own record.
  if (i >= 0 && defeats_[i].count < kCounterMax) ++defeats_[i].count;
}
void CEventCtrl::MarkDefeatFlag(std::int32_t key) {
  const int i = DefeatRecord(key, true);
  if (i >= 0) defeats_[i].flag = 1;
}
std::int32_t CEventCtrl::GetDefeatCount(std::int32_t key) const {
  // The cast is harmless to the const promise because without `take` the search writes nothing.
  const int i = const_cast<CEventCtrl*>(this)->DefeatRecord(key, false);
  return i >= 0 ? defeats_[i].count : 0;
}
std::int32_t CEventCtrl::GetDefeatFlag(std::int32_t key) const {
  const int i = const_cast<CEventCtrl*>(this)->DefeatRecord(key, false);
  return i >= 0 ? defeats_[i].flag : 0;
}

void CEventCtrl::AddIndexCounter(int index) {
  if (index >= 0 && index < kIndexCounters && indexCounters_[index] < kCounterMax) ++indexCounters_[index];
}
std::int32_t CEventCtrl::GetIndexCounter(int index) const {
  return index >= 0 && index < kIndexCounters ? indexCounters_[index] : 0;
}

// Fills in numbers for goal types 1 and 2 only; other types report 0 of 0. They are the local
// counts: the progress of other members, which EvaluateQuestGoal adds for type 2, is left out. Any
// output may be null.
void CEventCtrl::GetGoalProgress(std::int32_t* goalType, std::int32_t* done, std::int32_t* required) const {
  const int type = GetQuestGoalType();
  std::int32_t d = 0, r = 0;
  if (type == 1) {
    const int kinds = std::min(GetQuestTargetKinds(), kQuestTargets);
    for (int i = 0; i < kinds; ++i) {
      d += GetDefeatCount(static_cast<std::int32_t>(GetQuestTargetName(i)));
      r += GetQuestTargetNum(i);
    }
  } else if (type == 2) {
    d = g_hooks.questTargetDone ? g_hooks.questTargetDone() : 0;
    r = GetQuestTargetNum(0);
  }
  if (goalType) *goalType = type;
  if (done) *done = d;
  if (required) *required = r;
}

// ---- effects ----

int CEventCtrl::EventEffectSlot(int use) const {
  int first = 0, last = -1;
  switch (use) {
    case kEventEffectMarker: first = 0, last = 99; break;
    case kEventEffectSpare: first = 100, last = 109; break;
    case kEventEffectSpot: first = 110, last = 117; break;
    case kEventEffectSpare2: first = 118, last = 127; break;
    default: return -1;
  }
  for (int i = first; i <= last; ++i)
    if (effectHandles_[i] == -1) return i;
  return -1;
}

void CEventCtrl::SpawnMarker(CEvent& e) {
  const int slot = EventEffectSlot(kEventEffectMarker);
  if (slot < 0) return;
  EffectSpawnRequest request;
  request.effect = 0;
  request.position = *e.GetPosition();
  request.rotation = *e.GetRotation();
  request.scale = Vec4(1, 1, 1, 1);
  const EffectHandle h = g_effects.spawn(request);
  // The entry is claimed only once the spawn has succeeded, so a failure leaves it free for the
  // next try.
  if (h < 0) return;
  effectHandles_[slot] = h;
  e.SetEffectSlot(slot);
  e.SetEffectOn(true);
}

// Gives the handle back to its range and may be called again without effect. The event's effect-on
// mark is left to the caller.
void CEventCtrl::StopEffect(CEvent& e) {
  const int slot = e.GetEffectSlot();
  if (slot >= 0 && slot < kEffectHandles && effectHandles_[slot] != -1) {
    g_effects.stop(effectHandles_[slot]);
    effectHandles_[slot] = -1;
  }
  e.SetEffectSlot(-1);
}

// ---- the frame ----

int CEventCtrl::GatherPositions(const Vec4* (&out)[kPositions]) const {
  // Offline only slot 0 is asked. Absent members are skipped, so the position list has no gaps and
  // its index is not a slot number.
  const int slots = GetOnlineFlag() ? kPositions : 1;
  int n = 0;
  for (int slot = 0; slot < slots; ++slot)
    if (CCast* c = PartyMember(slot)) out[n++] = c->GetPosition();
  return n;
}

// Nothing in this method remembers a goal that was met, so ReachGoal is called again on each frame
// in which the test still holds.
void CEventCtrl::EvaluateQuestGoal() {
  const int type = GetQuestGoalType();
  // With no targets, the loops of types 1, 3, 5 and 9 find nothing unmet and the goal counts as
  // reached.
  const int kinds = std::clamp(GetQuestTargetKinds(), 0, kQuestTargets);
  switch (type) {
    case 1:
      for (int i = 0; i < kinds; ++i)
        if (GetDefeatCount(static_cast<std::int32_t>(GetQuestTargetName(i))) < GetQuestTargetNum(i)) {
          // Reports the first target still short of its number, so targets are pointed out in
          // table order even if later ones are already met.
          if (g_hooks.setGoalTarget) g_hooks.setGoalTarget(i);
          return;
        }
      ReachGoal();
      return;
    case 2: {
      // The sum is kept wide: a member's report cannot wrap it around.
      std::int64_t done = g_hooks.questTargetDone ? g_hooks.questTargetDone() : 0;
      done += OtherMembersGoalProgress();
      std::int64_t remaining = static_cast<std::int64_t>(GetQuestTargetNum(0)) - done;
      // With 10 required, 4 done here and 7 by the others, the remainder is -1: the goal is
      // reached and 0 is shown.
      if (remaining < 1) {
        remaining = 0;
        ReachGoal();
      }
      if (g_hooks.setRemainingCount)
        g_hooks.setRemainingCount(static_cast<std::int32_t>(std::min<std::int64_t>(remaining, 0x7fffffff)));
      return;
    }
    case 3:
      for (int i = 0; i < kinds; ++i) {
        const int index = GetQuestTargetExtra(i);
        // A target without an index is skipped and cannot hold the goal back.
        if (index < 0) continue;
        const std::int32_t counter = GetIndexCounter(index);
        if (counter >= GetQuestTargetNum(i)) continue;
        if (counter == 3 && g_hooks.fillSpecialGauges) g_hooks.fillSpecialGauges();
        return;
      }
      ReachGoal();
      return;
    case 4: {
      CCast* leader = PartyMember(0);
      Vec4 area[4];
      if (leader && GetEventArea(area, kEventAreaGoal, -1) && PointInEventArea(leader->GetPosition(), area))
        ReachGoal();
      return;
    }
    case 5:
      for (int i = 0; i < kinds; ++i)
        if (GetDefeatFlag(static_cast<std::int32_t>(GetQuestTargetName(i))) == 0) return;
      ReachGoal();
      return;
    case 6:
      if (g_hooks.questHitCount && g_hooks.questHitCount() >= GetQuestTargetNum(0)) ReachGoal();
      return;
    case 7: {
      std::int64_t sum = 0;
      bool all = true;
      for (int i = 0; i < kinds; ++i) {
        const std::int32_t n = GetDefeatCount(static_cast<std::int32_t>(GetQuestTargetName(i)));
        sum += n;
        if (n < GetQuestTargetNum(i)) all = false;
      }
      // The clock starts on the frame of the first defeat, not with the quest. At a frame time of
      // 1 it reads 0 then and 89 after 89 more frames, when the goal can still be reached; at 90
      // the quest is lost even if the last target falls on that very frame, because the limit is
      // tested first.
      if (sum < 1) return;
      if (!goalTimerOn_) {
        goalTimerOn_ = 1;
        goalTimer_ = 0.0f;
      } else {
        goalTimer_ += GetStageFrameTime();
      }
      if (goalTimer_ >= kAllAtOnceFrames)
        LoseQuest();
      else if (all)
        ReachGoal();
      return;
    }
    case 9:
      // Here the target's number names an enemy group and is not an amount.
      for (int i = 0; i < kinds; ++i)
        if (!Query(g_hooks.isGroupCleared, GetQuestTargetNum(i))) return;
      ReachGoal();
      return;
    default:
      if (AllEnemyScenesDone()) ReachGoal();
      if (g_hooks.setRemainingCount) g_hooks.setRemainingCount(0);
      return;
  }
}

// Goal and scenes run first and go on even while the events are held. During a hold the method
// returns early, so end timers stand still and nothing is entered. Ends come before starts: an
// event that ends in this frame may be entered again in the same frame.
void CEventCtrl::Update(float) {
  const Vec4* positions[kPositions] = {};
  const int present = GatherPositions(positions);
  EvaluateQuestGoal();
  if (g_hooks.runScenes) g_hooks.runScenes();
  scenesPending_ = ScenesAllCleared() ? 0 : 1;
  // A tutorial, warp, floor change, adventure or dock holds the events.
  if (TestFlag(kEventFlagTutorial) || TestFlag(kEventFlagWarp) || TestFlag(kEventFlagFloor) ||
      TestFlag(kEventFlagAdventure))
    return;

  for (int i = 0; i < eventCount_; ++i) {
    CEvent& e = events_[static_cast<std::size_t>(i)];
    if (!e.HasEnd()) continue;
    bool ended = false;
    // Everyone present must meet the end condition, while one person is enough to start an event.
    // Stopping at the first failure also means that a timer still running advances once a frame,
    // however many are present. With nobody present no event ends.
    for (int p = 0; p < present; ++p) {
      ended = EvaluateEnd(e.GetEnd(), positions[p]);
      if (!ended) break;
    }
    if (ended) Exit(e);
  }
  GimmicksCheckEnd(positions, present, *this);

  // Triggers are collected before any event is entered, so what one entry changes cannot affect
  // the conditions of another in the same frame.
  triggered_.clear();
  for (int i = 0; i < eventCount_; ++i) {
    CEvent& e = events_[static_cast<std::size_t>(i)];
    if (e.IsActive() || e.IsDone() || !e.HasConditionA()) continue;
    bool trigger = false;
    // Works the other way round: it triggers when no one present meets the scene condition, which
    // includes the case of nobody being present.
    if (e.GetType() == kEventAreaEscape) {
      bool inside = false;
      for (int p = 0; p < present && !inside; ++p)
        inside = g_hooks.sceneConditionHolds && g_hooks.sceneConditionHolds(positions[p], e.GetParam(0));
      trigger = !inside;
    } else {
      for (int p = 0; p < present && !trigger; ++p) trigger = e.Evaluate(*this, positions[p]) == 1;
    }
    if (trigger) triggered_.push_back(&e);
  }
  // Events of one type enter in list order.
  std::stable_sort(triggered_.begin(), triggered_.end(),
                   [](const CEvent* a, const CEvent* b) { return a->GetType() < b->GetType(); });
  // These marks tell whether anyone is in such an area in this frame. Together with the armed
  // values they make an area act on entry and not on every frame spent inside.
  missionEntered_ = stateEntered_ = menuEntered_ = 0;
  for (CEvent* e : triggered_) Enter(*e);

  if (!missionEntered_) missionArmed_ = 1;
  // The menu is armed again only once it is closed and its area has been left, so closing it while
  // standing there does not reopen it. After Reset it starts unarmed, so someone who begins inside
  // the area must leave it first.
  if (!menuEntered_ && !TestFlag(kEventFlagMenu)) menuArmed_ = 1;
  // The state flag outlasts Exit and falls only here, once no state area was entered in the frame.
  // The next entry can then apply its status again.
  if (!stateEntered_ && TestFlag(kEventFlagState)) {
    stateLatch_ = 0;
    ClearFlag(kEventFlagState);
  }
  GimmicksCheckAppear(positions, present, *this);
  if (TestFlag(kEventFlagPlayBegun) && g_hooks.checkAppear)
    for (int p = 0; p < present; ++p) g_hooks.checkAppear(positions[p]);
}

void CEventCtrl::ApplyStateArea(CEvent& e) {
  const std::int32_t s = e.GetParam(0);
  // Only ten statuses exist; an index past them names none.
  if (TestFlag(kEventFlagState) || s < 0 || s >= 10) return;
  SetFlag(kEventFlagState);
  slots_[kEventSlotState] = &e;
  if (CCast* leader = PartyMember(0); leader && g_hooks.applyStatus) g_hooks.applyStatus(leader, StatusEffectName(s));
  // An area that already has its marker from PostRead keeps it; only one without an effect gets a
  // new one.
  if (e.GetEffectSlot() < 0) SpawnMarker(e);
  e.ResetEndTimer();
}

// An active event is not tested again until Exit, and a done one is not tested again even after
// that. Warp, floor, mission, state and menu areas set neither, so they come back here on each
// frame their conditions hold and rely on their flags or armed values to act once.
void CEventCtrl::Enter(CEvent& e) {
  switch (e.GetType()) {
    case kEventEffect:
      if (e.GetParam(0) < 0) return;
      if (const int slot = EventEffectSlot(kEventEffectSpot); slot >= 0) {
        EffectSpawnRequest request;
        request.effect = e.GetParam(0);
        request.position = *e.GetPosition();
        request.rotation = *e.GetRotation();
        request.scale = *e.GetScale();
        CCast* leader = PartyMember(0);
        // With a non-zero second parameter the effect is tied to a node of the leader's model;
        // without a leader it stays at the event's place.
        if (e.GetParam(1) != 0 && leader) {
          request.owner = leader;
          request.model = g_hooks.mainModelSlot ? g_hooks.mainModelSlot(leader) : 0;
          request.node = leader->FindBoneByName(request.model, "ido");
        }
        const EffectHandle h = g_effects.spawn(request);
        if (h >= 0) {
          effectHandles_[slot] = h;
          e.SetEffectSlot(slot);
          e.SetEffectOn(true);
        }
      }
      // Without a free handle the spot shows nothing but still runs.
      e.ResetEndTimer();
      e.SetActive(true);
      return;
    case kEventAreaEscape:
      if (g_hooks.sendAwayScene) g_hooks.sendAwayScene(e.GetParam(0));
      return;
    case kEventAreaTutorial:
      if (TestFlag(kEventFlagTutorial) || e.GetParam(0) < 0) return;
      SetFlag(kEventFlagTutorial);
      slots_[kEventSlotTutorial] = &e;
      e.SetActive(true);
      return;
    case kEventAreaItem:
      GetItemCtrl().DropCounterItem(e.GetParam(0), *e.GetPosition());
      e.SetActive(true);
      return;
    case kEventAreaAdv:
      // The adventure's name doubles as a game variable: once that is set, the area does nothing.
      // The event is also marked done, so it plays once per load even if the variable stays clear.
      if (TestFlag(kEventFlagAdventure) || GetGameVarBool(e.GetAdvName())) return;
      SetFlag(kEventFlagAdventure);
      slots_[kEventSlotAdventure] = &e;
      e.ResetEndTimer();
      e.SetDone(true);
      return;
    case kEventAreaTalk:
      if (g_hooks.enemyTalkWord && g_hooks.enemyTalkWord() != 0) return;
      e.ResetEndTimer();
      e.SetDone(true);
      return;
    case kEventAreaDock:
      if (TestFlag(kEventFlagAdventure)) return;
      SetFlag(kEventFlagAdventure);
      slots_[kEventSlotAdventure] = &e;
      e.ResetEndTimer();
      e.SetDone(true);
      return;
    case kEventAreaWarp:
      if (TestFlag(kEventFlagWarp)) return;
      SetFlag(kEventFlagWarp);
      slots_[kEventSlotWarp] = &e;
      e.ResetEndTimer();
      return;
    case kEventAreaFloor:
      if (TestFlag(kEventFlagFloor)) return;
      SetFlag(kEventFlagFloor);
      slots_[kEventSlotFloor] = &e;
      e.ResetEndTimer();
      return;
    case kEventAreaMission:
      // While enemy scenes are unfinished the entry does not count, so the mission stays armed
      // until the area can be used.
      if (scenesPending_) return;
      missionArmed_ = 0;
      missionEntered_ = 1;
      return;
    case kEventAreaState:
      // The latch keeps the status from being applied on each frame spent inside, while the mark
      // below still reports the stay.
      if (!stateLatch_) {
        ApplyStateArea(e);
        stateLatch_ = 1;
      }
      stateEntered_ = 1;
      return;
    case kEventAreaMenu:
      if (menuArmed_) {
        if (!TestFlag(kEventFlagMenu)) {
          SetFlag(kEventFlagMenu);
          slots_[kEventSlotMenu] = &e;
          if (g_hooks.resetPadInput) g_hooks.resetPadInput();
          e.ResetEndTimer();
        }
        // Disarmed even if the menu was already open, so it takes leaving the area to open it
        // anew.
        menuArmed_ = 0;
      }
      menuEntered_ = 1;
      return;
    default: return;
  }
}

void CEventCtrl::Exit(CEvent& e) {
  // An ended event may be entered again once its conditions hold.
  e.SetActive(false);
  // Clears the shared slot and flag without checking that they belong to this event, so call it
  // only for the event that took them.
  switch (e.GetType()) {
    case kEventEffect:
      StopEffect(e);
      e.SetEffectOn(false);
      return;
    case kEventAreaTutorial:
      slots_[kEventSlotTutorial] = nullptr;
      ClearFlag(kEventFlagTutorial);
      return;
    case kEventAreaAdv:
    case kEventAreaDock:
      slots_[kEventSlotAdventure] = nullptr;
      ClearFlag(kEventFlagAdventure);
      return;
    case kEventAreaWarp:
      StopEffect(e);
      e.SetEffectOn(false);
      slots_[kEventSlotWarp] = nullptr;
      ClearFlag(kEventFlagWarp);
      return;
    case kEventAreaFloor:
      slots_[kEventSlotFloor] = nullptr;
      ClearFlag(kEventFlagFloor);
      return;
    case kEventAreaMission: StopEffect(e); return;
    case kEventAreaState:
      // The state flag is left set on purpose of the entry logic: Update clears it when nobody is
      // in a state area any more.
      StopEffect(e);
      e.SetEffectOn(false);
      slots_[kEventSlotState] = nullptr;
      return;
    case kEventAreaMenu:
      slots_[kEventSlotMenu] = nullptr;
      ClearFlag(kEventFlagMenu);
      if (g_hooks.unfreezePartyInput) g_hooks.unfreezePartyInput();
      return;
    default: return;
  }
}

void CEventCtrl::ClearSyncRecords() { ResetSyncRecords(); }

// ---- globals ----

CEventCtrl& GetEventCtrl() {
  static CEventCtrl events;
  return events;
}
bool TestEventFlag(int bit) { return GetEventCtrl().TestFlag(bit); }
void SetEventFlag(int bit) { GetEventCtrl().SetFlag(bit); }
void ClearEventFlag(int bit) { GetEventCtrl().ClearFlag(bit); }

// The queries look the controller up when called, so they can be registered before a stage is
// loaded and stay valid from one stage to the next.
void RegisterEventQueries() {
  StageEventQueries q;
  q.eventRunning = [] { return GetEventCtrl().GetSlot(kEventSlotTutorial) != nullptr; };
  q.defeatCount = [](std::uint32_t key) { return GetEventCtrl().GetDefeatCount(static_cast<std::int32_t>(key)); };
  q.readLocalSyncRecord = [](unsigned char* out, int index) {
    EventSyncRecord r{};
    // The read leaves the record alone for a bad index, so the caller then receives a free record
    // with key -1.
    r.key = -1;
    ReadLocalSyncRecord(&r, index);
    // The buffer must hold a whole EventSyncRecord. Copying bytes avoids any demand on its
    // alignment.
    std::memcpy(out, &r, sizeof r);
  };
  q.writeReceivedSyncRecord = [](const unsigned char* record, int index) {
    EventSyncRecord r;
    std::memcpy(&r, record, sizeof r);
    WriteReceivedSyncRecord(r, index);
  };
  SetStageEventQueries(q);
}

void ResetSyncRecords() {
  for (int i = 0; i < kEventSyncRecords; ++i) Sync().local[i].key = Sync().received[i].key = -1;
}

// Registering a key twice keeps the existing record and its contents. The whole table is searched
// before a free record is used, since the key may stand behind one. With no free record the call
// does nothing.
void RegisterSyncRecord(std::int32_t key) {
  EventSyncRecord* empty = nullptr;
  for (EventSyncRecord& r : Sync().local) {
    if (r.key == key) return;
    if (r.key == -1) empty = &r;
  }
  if (!empty) return;
  empty->key = key;
  std::fill(std::begin(empty->floats), std::end(empty->floats), 100000000.0f);
  std::fill(std::begin(empty->bytes), std::end(empty->bytes), std::uint8_t{0});
}

// Only a registered key is updated; others are ignored. The record is copied whole, key included,
// so its own key should equal the one passed.
void StoreSyncRecord(const EventSyncRecord& record, std::int32_t key) {
  for (EventSyncRecord& r : Sync().local)
    if (r.key == key) {
      r = record;
      return;
    }
}

bool ReadLocalSyncRecord(EventSyncRecord* out, int index) {
  if (!out || index < 0 || index >= kEventSyncRecords) return false;
  *out = Sync().local[index];
  return true;
}

// Received records are stored by index but looked up by key, so the sender's order need not match
// the local table.
void WriteReceivedSyncRecord(const EventSyncRecord& record, int index) {
  if (index >= 0 && index < kEventSyncRecords) Sync().received[index] = record;
}

// A null output turns this into a plain test for the key. The first match wins, and -1 would find
// a free record.
bool ReadReceivedSyncRecord(EventSyncRecord* out, std::int32_t key) {
  for (const EventSyncRecord& r : Sync().received)
    if (r.key == key) {
      if (out) *out = r;
      return true;
    }
  return false;
}

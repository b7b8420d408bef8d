// Whether a character may start something now: the status bits, the rules of
// each requested state, the cancel and jump windows of a running attack and
// the fixed windows of every other (state, sub-state); with them the turn
// permission, the homing and air-carry values of an attack and the condition
// tests of action data.
#include <cstring>

#include "chara/chara_resources.h"
#include "chara/character.h"
#include "chara/state_params.h"

namespace {

// Decides from live state, motion frames and data tables whether the character may begin another
// action, turn or home. Lists of the running attack are resolved out of an untyped data image with
// bounds checks, then walked as fixed-size entries whose condition codes and value ranges filter
// them. CanChangeState applies status blocks first, then rules of the requested state, then either
// the attack's windows (state 3) or the window table of the current state. Nothing here changes
// the character; results depend on the frames, timers and hitData_ held at the call.
constexpr float kOpenFrame = 16777216.0f;

// A cancel, jump and turn window of an attack.
struct WindowEntry {
  std::int32_t codes[2];
  // Not a frame: the number that the from/to ranges of the condition list are matched against, so
  // one condition can govern several windows.
  std::int32_t value;
  float cancelStart, cancelEnd;
  float jumpThreshold;
  float turnStart, turnEnd;
  float turnStep;
};
// Entries are overlaid directly on the data image, so a changed size would shift each entry after
// the first.
static_assert(sizeof(WindowEntry) == 36);

struct HomingEntry {
  std::int32_t codes[2];
  std::int32_t value;
  float start, end, speed;
};
static_assert(sizeof(HomingEntry) == 24);

struct AirCarryEntry {
  std::int32_t codes[2];
  std::int32_t value;
  float factor;
};
static_assert(sizeof(AirCarryEntry) == 16);

// An entry of an attack's condition list and of an action record's.
struct ConditionEntry {
  std::int32_t codes[2];
  std::int32_t from, to;
  std::int32_t type;
  // Read by TestCondition as subject, expected value and comparison, in that order.
  std::int32_t record[3];
  std::int32_t spare;
};
static_assert(sizeof(ConditionEntry) == 36);
struct ConditionEntryAlt {
  std::int32_t from, to;
  std::int32_t type;
  std::int32_t record[3];
  std::int32_t spare;
};
static_assert(sizeof(ConditionEntryAlt) == 28);

// Does no bounds check: i must stay below the count delivered together with the list.
template <class T>
const T* Entry(const std::uint8_t* list, int i) {
  return reinterpret_cast<const T*>(list + static_cast<std::size_t>(i) * sizeof(T));
}

// One mapping with two effects: a negative start becomes a frame that play does not reach, so the
// window stays shut, while a negative end leaves it open.
float OpenIfNegative(float f) { return f < 0.0f ? kOpenFrame : f; }

constexpr int kStatusFrozen = 2, kStatusBound = 3, kStatusHeld = 4;

}  // namespace

// ---- the running attack's action event table ----

bool CCharacter::HasActionTable() const { return hitData_ != nullptr; }

const std::uint8_t* CCharacter::GetActionTableList(int list, int* count) const {
  return GetHitDataList(hitData_, list, count);
}

// List offsets are relative to the block that holds the entry, so the entry's address decides
// which image is used. Each failure returns null with count 0, which lets callers loop without a
// null test.
const std::uint8_t* CCharacter::GetHitDataList(const void* hitData, int list, int* count) const {
  *count = 0;
  if (!hitData || list < 0 || list >= kHitDataLists) return nullptr;
  const auto* entry = static_cast<const HitDataEntry*>(hitData);
  ActionImage image;
  if (charaData_ && entry >= charaData_->attack.hits && entry < charaData_->attack.hits + kAttackHitEntries) {
    image = charaData_->attack.Image();
  } else if (const void* block = GetCommonAttackTables()) {
    // An entry of the common attack block resolves against that block.
    image.base = block;
    image.size = static_cast<std::size_t>(kCommonAttackHead) +
                 static_cast<std::size_t>(GetCommonAttackCount()) * kCommonAttackEntrySize;
  } else {
    return nullptr;
  }
  const ActionList& l = entry->lists[list];
  if (l.count <= 0) return nullptr;
  const std::size_t size = kHitDataListSizes[list];
  const auto* base = static_cast<const std::uint8_t*>(image.base);
  // The offset is compared with the size first so that the subtraction cannot wrap, and dividing
  // avoids an overflowing product. With 1000 bytes, offset 900 and 36-byte entries, 100 / 36 gives
  // room for 2, so a count of 3 is rejected.
  if (!base || l.entries.offset == 0 || l.entries.offset > image.size ||
      static_cast<std::size_t>(l.count) > (image.size - l.entries.offset) / size)
    return nullptr;
  *count = l.count;
  return base + l.entries.offset;
}

// ---- conditions ----

namespace {

bool CompareCondition(int op, std::int32_t value, std::int32_t x) {
  if (op == 0) return x == value;
  if (op == 1) return x != value;
  return true;
}

}  // namespace

// Unknown codes count as fulfilled, so an entry is blocked only by a code that is listed here and
// fails.
bool CCharacter::EvalConditionCode(int code, int parameter) const {
  // With no maximum the percentage is 0, so code 9 fails and codes 10 to 12 hold.
  const float percent = maxHitPoints_ > 0.0f ? GetHitPoints() * 100.0f / maxHitPoints_ : 0.0f;
  const bool held = sm_.holdFlags[0] != 0 || sm_.holdFlags[1] != 0;
  switch (code) {
    case 0: return true;
    case 1: return !IsComboAtEnd();
    case 2: return IsComboAtEnd();
    case 3:
    case 4:
    case 5:
    case 6: return held;
    case 7: return !held;
    case 8: return GetHitPoints() >= maxHitPoints_;
    case 9: return percent >= 75.0f;
    case 10: return percent < 75.0f;
    case 11: return percent < 50.0f;
    case 12: return percent < 25.0f;
    case 13: return sm_.holdAccumulators[0] > 0.0f || sm_.holdAccumulators[1] > 0.0f;
    case 14: return sm_.conditionFourteen != 0;
    // A skill attack is running: the current attack record's kind.
    case 15: {
      // The chain number indexes combat_.chains, so anything but 0 or 1 is refused before the
      // access.
      const int chain = combat_.currentChain;
      if (!hitData_ || (chain != 0 && chain != 1)) return false;
      const AttackChainRecord& r = combat_.chains[chain];
      return r.active != 0 && r.kind >= 4 && r.kind <= 9;
    }
    case 16:
    case 17:
    case 18:
    case 19:
    // Codes 16 to 20 ask for a roll of at least 10 to 50, codes 21 to 25 for one below 10 to 50.
    // Codes 18 and 23 thus split the same roll at 30: 30 passes the first, 29 the second.
    case 20: return sm_.attackRoll >= (code - 15) * 10;
    case 21:
    case 22:
    case 23:
    case 24:
    case 25: return sm_.attackRoll < (code - 20) * 10;
    case 26: return sm_.requestedChargeLevel == parameter;
    default: return true;
  }
}

// Both codes must hold. The parameter is fixed at -1, so code 26 matches here only while the
// requested charge level is -1.
bool CCharacter::EvalConditionPair(std::int32_t a, std::int32_t b) const {
  return EvalConditionCode(a, -1) && EvalConditionCode(b, -1);
}

// Compares a group (type 0) or a name key (type 2) of this character or of the other one. With
// type 0 and record {1, 5, 1}, another character of group 5 fails, and one of group 6 passes.
bool CCharacter::TestCondition(int type, const std::int32_t* record, const CCharacter* other) const {
  if (!record || (type != 0 && type != 2)) return true;
  const std::int32_t subject = record[0];
  std::int32_t x = 0;
  if (subject == 0)
    x = static_cast<std::int32_t>(type == 0 ? static_cast<std::uint32_t>(work_.groupId) : work_.nameKey);
  else if (subject != 2 && other)
    x = static_cast<std::int32_t>(type == 0 ? static_cast<std::uint32_t>(other->work_.groupId) : other->work_.nameKey);
  // Zero means there is nothing to compare: subject 2, a missing other character or an unset id
  // all pass.
  if (x == 0) return true;
  return CompareCondition(record[2], record[1], x);
}

// Every condition whose range covers v must hold; without a covering one the window is accepted.
// An entry from 2 to -1 governs values 2 and up and leaves value 1 alone.
bool CCharacter::TestWindowConditions(std::int32_t v, const CCharacter* other) const {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataChainList, &count);
  for (int i = 0; i < count; ++i) {
    const ConditionEntry& e = *Entry<ConditionEntry>(list, i);
    if (v < e.from || (e.to >= 0 && v > e.to)) continue;
    if (!EvalConditionPair(e.codes[0], e.codes[1])) return false;
    if (e.type != 4 && !TestCondition(e.type, e.record, other)) return false;
  }
  return true;
}

// Same range rule as TestWindowConditions, but on the hit data passed in, which need not be the
// running attack. The codes still read this character's state; only the group and name tests look
// at the target.
bool CCharacter::HitConditionAccepts(const void* hitData, std::int32_t index, const CCharacter* target) const {
  int count = 0;
  const std::uint8_t* list = GetHitDataList(hitData, kHitDataChainList, &count);
  for (int i = 0; i < count; ++i) {
    const ConditionEntry& e = *Entry<ConditionEntry>(list, i);
    if (index < e.from || (e.to >= 0 && index > e.to)) continue;
    if (!EvalConditionPair(e.codes[0], e.codes[1])) return false;
    if (e.type != 4 && !TestCondition(e.type, e.record, target)) return false;
  }
  return true;
}

// These entries carry no codes and no other character is passed, so only tests on this character's
// own group or name can refuse.
bool CCharacter::TestWindowConditionsAlt(const ActionEventRecord* record, std::int32_t v) const {
  int count = 0;
  const ConditionEntryAlt* e = ActionListEntries<ConditionEntryAlt>(record, actionImage_, kActionChainList, &count);
  for (int i = 0; i < count; ++i) {
    if (v < e[i].from || (e[i].to >= 0 && v > e[i].to)) continue;
    if (e[i].type != 4 && !TestCondition(e[i].type, e[i].record, nullptr)) return false;
  }
  return true;
}

// ---- permissions ----

bool CCharacter::CanChangeState(int s, int k) const {
  // Stands before the status tests, so a held, bound or frozen character can still go from (7, 1)
  // to (7, 2).
  if (s == 7 && k == 2) return IsInState(7, 1);
  if (TestStatusBit(kStatusHeld) || TestStatusBit(kStatusBound) || TestStatusBit(kStatusFrozen)) return false;
  if (work_.state == -1) return false;
  const bool air = work_.stance == 2;
  switch (s) {
    case 2:
      if (work_.state == 2 && work_.subState != 2) return false;
      break;
    case 4:
      // On the ground the jump count is not consulted; in the air at least one must be left.
      if (!HasStateMotion(4, k) || (air && sm_.airJumpsLeft <= 0)) return false;
      break;
    case 5:
      if (!HasStateMotion(4, 0) || GetHitPoints() <= 0.0f) return false;
      break;
    case 8:
      if (!HasStateMotion(8, 2) || !GetPartnerCharacter()) return false;
      break;
    // Skips the attack and table windows below, but not the status tests above.
    case 9: return true;
    case 10:
      if (air || work_.state == 9) return false;
      if (IsInState(6, 49) && k == 1) return true;
      break;
    default: break;
  }
  if (work_.state == 3) {
    if (work_.subState == 4 && s == 3 && k == 5) return false;
    // Sub-states 4 and 5 lead only to another state 3, so state 8 is refused here before its
    // windows are looked at.
    if ((work_.subState == 4 || work_.subState == 5) && s != 3) return false;
    int count = 0;
    const std::uint8_t* list = GetActionTableList(kHitDataWindowList, &count);
    if (s == 3 || s == 8) {
      for (int i = 0; i < count; ++i) {
        const WindowEntry& e = *Entry<WindowEntry>(list, i);
        if (!TestWindowConditions(e.value, nullptr) || !EvalConditionPair(e.codes[0], e.codes[1])) continue;
        const float start = OpenIfNegative(e.cancelStart), end = OpenIfNegative(e.cancelEnd);
        // The end is exclusive. Testing the previous frame too keeps the window usable in the
        // update that leaves it: for 10 to 12, frames 11.5 then 12.5 still pass.
        auto inside = [&](float f) { return f >= start && (f < end || end == kOpenFrame); };
        if (inside(currentMotionFrame_) || inside(previousMotionFrame_)) return true;
      }
      return false;
    }
    if (s == 4 || s == 10) {
      if (air) return false;
      for (int i = 0; i < count; ++i) {
        const WindowEntry& e = *Entry<WindowEntry>(list, i);
        if (!TestWindowConditions(e.value, nullptr) || !EvalConditionPair(e.codes[0], e.codes[1])) continue;
        // Unlike a negative cancel start, a negative threshold opens from frame 0. There is no
        // end, so once reached it stays open.
        const float threshold = e.jumpThreshold < 0.0f ? 0.0f : e.jumpThreshold;
        if (threshold <= currentMotionFrame_) return true;
      }
      return false;
    }
    return false;
  }
  if (work_.state == 8) return false;
  // Guards the permit arrays, which are indexed by the requested state.
  if (s < 0 || s >= 12) return false;
  const StateParamRecord* r = GetStateParams(work_.state, work_.subState);
  return r && IsStateWindowOpen(r->permitStart[s], r->permitEnd[s], work_.subStateTime);
}

// step and limited are written only when an attack window grants the turn, so callers must preset
// them to tell the two cases apart.
bool CCharacter::CanTurn(float* step, int* limited) const {
  if (work_.state == -1) return false;
  if (const StateParamRecord* r = GetStateParams(work_.state, work_.subState))
    if (IsStateWindowOpen(r->turnStart, r->turnEnd, work_.subStateTime)) return true;
  if (work_.state != 3) return false;
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataWindowList, &count);
  for (int i = 0; i < count; ++i) {
    const WindowEntry& e = *Entry<WindowEntry>(list, i);
    if (!TestWindowConditions(e.value, nullptr) || !EvalConditionPair(e.codes[0], e.codes[1])) continue;
    // Raw bounds are used here, so a negative start is open from the beginning. Both frames must
    // lie inside: for 10 to 20, moving from 9 to 10.5 does not count yet, from 10.5 to 11 does.
    if (e.turnStart <= previousMotionFrame_ && (currentMotionFrame_ < e.turnEnd || e.turnEnd < 0.0f)) {
      if (step) *step = e.turnStep;
      if (limited) *limited = 1;
      return true;
    }
  }
  return false;
}

// The first entry covering the current frame wins, with both ends inclusive; speed is left
// untouched when none does.
bool CCharacter::GetHomingSpeed(float* speed) const {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataHomingList, &count);
  for (int i = 0; i < count; ++i) {
    const HomingEntry& e = *Entry<HomingEntry>(list, i);
    if (OpenIfNegative(e.start) <= currentMotionFrame_ && currentMotionFrame_ <= OpenIfNegative(e.end)) {
      if (speed) *speed = e.speed;
      return true;
    }
  }
  return false;
}

// Only the first entry counts and no frame is tested, so the factor holds for the whole attack.
bool CCharacter::GetAirCarryFactor(float* factor) const {
  int count = 0;
  const std::uint8_t* list = GetActionTableList(kHitDataAirCarryList, &count);
  if (!list || count < 1) return false;
  if (factor) *factor = Entry<AirCarryEntry>(list, 0)->factor;
  return true;
}

// Judges the pair rather than the attack's cancel windows: the partner must own the (8, 2) motion,
// whereas CanChangeState looks for it on this character. A gauge of exactly 50 is enough.
bool CCharacter::CanStartStateEight() const {
  if (work_.stance == 2 || work_.thinkBlockTimer > 0.0f) return false;
  if (IsInState(3, 5) || IsInState(3, 4) || work_.state == 8 || work_.state == 4) return false;
  const CCharacter* partner = GetPartnerCharacter();
  if (!partner || !partner->HasStateMotion(8, 2) || partner->IsOutOfPlay() || !partner->IsQueryFlagC()) return false;
  return specialGauge_ >= 50.0f;
}

// The character state machine: every change of (state, sub-state) runs the
// exit actions of the old state and the entry actions of the new one, then
// plays the action the new position maps to, on every part model, with its
// camera stream when the caller handed a camera manager over.
#include <cstring>

#include "base/log.h"
#include "chara/brain/brain.h"
#include "chara/chara_data.h"
#include "chara/chara_resources.h"
#include "chara/character.h"
#include "core/random.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/field_effects.h"
#include "graphics/kmd/ckmo.h"
#include "graphics/model_object.h"
#include "stage/attack.h"
#include "stage/quest_flow.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"

namespace {

// Rows and loop marks of the fixed state-to-action map; state 3 has none
// (attacks take their action from the hit data).
struct StateAction {
  std::int16_t row;
  std::int16_t loop;
};
// The position in each of these arrays is the sub-state, so an entry put in the middle renumbers
// those behind it. Sub-state 3 of state 0, for example, plays row 39 once.
constexpr StateAction kState0[] = {{0, 1}, {1, 1}, {2, 1}, {39, 0}, {40, 0}, {41, 0}, {42, 0}};
constexpr StateAction kState1[] = {{3, 1}, {5, 1}, {4, 1}, {6, 1}};
constexpr StateAction kState2[] = {{7, 1}, {8, 1}, {9, 0}};
constexpr StateAction kState4[] = {{10, 0}, {11, 0}, {12, 0}, {13, 1}, {14, 0}, {15, 0}, {16, 1}, {17, 0}};
constexpr StateAction kState5[] = {{15, 0}};
// Several sub-states share a row: 22 and 42 both play row 116. PlayStateAction tells them apart by
// sub-state, giving 42 its own blend and a later start.
constexpr StateAction kState6[] = {
    {0, 0},   {0, 0},   {86, 0},  {89, 0},  {87, 0},  {88, 0},  {90, 0},  {93, 0},  {91, 0},  {92, 0},
    {100, 0}, {101, 1}, {102, 0}, {103, 0}, {104, 0}, {105, 0}, {106, 1}, {107, 0}, {112, 0}, {113, 1},
    {114, 0}, {115, 1}, {116, 0}, {108, 0}, {109, 0}, {110, 1}, {111, 0}, {117, 0}, {118, 1}, {119, 0},
    {120, 1}, {121, 0}, {122, 0}, {123, 1}, {124, 0}, {97, 0},  {98, 1},  {99, 0},  {94, 0},  {95, 1},
    {96, 0},  {2, 1},   {116, 0}, {124, 0}, {106, 1}, {107, 0}, {99, 0},  {129, 0}, {125, 1}, {130, 0}};
// Row -1 in sub-state 2 means no action at all; ChangeState enters that sub-state without starting
// a motion.
constexpr StateAction kState7[] = {{127, 0}, {128, 1}, {-1, 0}, {0, 0}, {94, 0}, {97, 0}, {66, 0}};
constexpr StateAction kState8[] = {{0, 1},   {0, 1},   {162, 0}, {163, 0}, {215, 0}, {164, 0},
                                   {219, 0}, {220, 0}, {221, 0}, {222, 0}, {223, 0}};
constexpr StateAction kState9[] = {{33, 0}, {34, 0}, {35, 0}, {36, 0}, {37, 0},
                                   {38, 0}, {0, 1},  {0, 1},  {0, 1},  {0, 0}};
constexpr StateAction kState10[] = {{43, 0}, {44, 1}, {45, 0}};
constexpr StateAction kState11[] = {{46, 0}, {47, 0}, {48, 0}, {49, 0}, {50, 0}, {51, 0}, {52, 0}, {53, 0}, {54, 0},
                                    {55, 0}, {56, 0}, {57, 0}, {58, 0}, {59, 0}, {60, 0}, {61, 0}, {62, 0}, {63, 0}};

struct StateActionArray {
  const StateAction* entries;
  int count;
};
template <int N>
constexpr StateActionArray Array(const StateAction (&a)[N]) {
  return {a, N};
}
// Indexed by state. The empty entry for state 3 has a null pointer and count 0, so lookups refuse
// it and loops over the count pass it by.
constexpr StateActionArray kStateActions[12] = {Array(kState0), Array(kState1), Array(kState2),  {nullptr, 0},
                                                Array(kState4), Array(kState5), Array(kState6),  Array(kState7),
                                                Array(kState8), Array(kState9), Array(kState10), Array(kState11)};

// Copying the bytes keeps the bit pattern and avoids reading an integer object through a float
// pointer, which the language leaves undefined.
float WordFloat(std::int32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
std::int32_t FloatWord(float f) {
  std::int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Play words of a row: start, end, speed, blend and the fifth value (words 9
// to 13 of the row, 1 to 5 of its word block).
constexpr int kPlayWordFirst = 1;
constexpr int kPlayWordCount = 5;

// A model-show record of the action's list 31: its time, slot and flag.
struct ShowEntry {
  std::uint8_t head[4];
  float time;
  std::uint8_t pad[4];
  std::int8_t slot;
  std::uint8_t pad2[7];
  std::uint8_t shown;
  std::uint8_t tail[3];
};
// ApplyInitialShowEntries walks these records as an array, so the size is also the stride through
// the action data.
static_assert(sizeof(ShowEntry) == 24);
constexpr int kActionShowList = 30;

// The action records of an attack entry (its list 0): conditions, the window
// condition value, the action row and its play values (below -1.99: the
// row's own).
struct AttackActionRecord {
  std::int32_t conditions[2];
  std::int32_t window;
  std::int32_t row;
  std::uint8_t loop;
  std::uint8_t pad[3];
  float speed, start, end, blend, fifth;
};
// PlayStateAction steps through the list in strides of this size, so a changed member would shift
// every record after the first.
static_assert(sizeof(AttackActionRecord) == 40);
constexpr int kHitDataActionList = 0;
// Action numbers past the table rows name attack entries.
constexpr int kTableActions = 131;

void TakeRecordPlayValues(const AttackActionRecord& rec, const ActionRow* r, std::int32_t* play) {
  // The record stores speed before start and end, while the play words run start, end, speed,
  // blend, fifth; this array does the reordering.
  const float values[kPlayWordCount] = {rec.start, rec.end, rec.speed, rec.blend, rec.fifth};
  // A start of -2.0 takes the row's start, while a speed of 1.0 is written as it is. With no row
  // to fall back on, even the -2.0 is stored.
  for (int i = 0; i < kPlayWordCount; ++i)
    play[i] = values[i] < -1.99f && r ? r->words[kPlayWordFirst + i] : FloatWord(values[i]);
}

constexpr int kBodyContactBit = 1;
constexpr int kAirHoldBit = 12;
constexpr int kActionFailureStatus = 5;
constexpr int kFailureGuardStatus = 2;
constexpr int kHeldReactionStatus = 4;

}  // namespace

// On failure the outputs are left untouched, so callers set their own defaults before calling.
bool CCharacter::LookUpStateAction(int state, int subState, int* row, int* loop) {
  if (state < 0 || state >= 12) return false;
  const StateActionArray& a = kStateActions[state];
  if (!a.entries || subState < 0 || subState >= a.count) return false;
  *row = a.entries[subState].row;
  *loop = a.entries[subState].loop;
  return true;
}

// No state or table row is -1, so the next change counts as a real one and a looping row is
// started instead of being taken as already running.
void CCharacter::ResetStateWords() {
  work_.state = -1;
  work_.subState = -1;
  lastActionIndex_ = -1;
}

void CCharacter::SetStatusWithTimer(int n, float frames) {
  SetStatusBit(n);
  if (n >= 0 && n < kStatusCount) statusTimers_[n] = frames;
}

// A subState of -1 matches any sub-state of the given state.
bool CCharacter::IsInState(int state, int subState) const {
  return work_.state == state && (subState == -1 || work_.subState == subState);
}

const ActionRow* CCharacter::FindActionRow(int row) const {
  if (!charaData_ || row < 0 || row >= kCharaActionCount) return nullptr;
  const ActionRow& r = charaData_->action.rows[row];
  // A row in which every link is negative is an empty slot and is reported as missing, just like a
  // row out of range.
  for (std::int32_t link : r.links)
    if (link >= 0) return &r;
  return nullptr;
}

// Turns a row's links into motion pointers per model slot: group 0 goes to the main model, group 1
// to slot 1, later groups to the slots named in the character data, and link 7 to the camera. A
// null row in the result tells callers that the action doesn't exist.
ActionMotionSet CCharacter::BuildActionMotionSet(int row) const {
  ActionMotionSet set;
  const ActionRow* r = FindActionRow(row);
  if (!r) return set;
  const MotionLookup& lookup = charaData_->motionLookup;
  // A motion index past the lookup's rows names nothing.
  auto motion = [&](int group) -> const CKmo* {
    const std::int32_t i = r->links[group];
    return i >= 0 && i < kActionKeyCapacity ? lookup.motions[group][i] : nullptr;
  };
  const int main = GetMainModelSlot();
  if (main >= 0 && main < 17) set.slots[main] = motion(0);
  set.slots[1] = motion(1);
  for (int g = 2; g < kActionMotionLists; ++g) {
    const int slot = charaData_->action.slots[g - 2].modelSlot;
    // A part group that names the main slot is skipped, or it would replace the body motion set
    // from group 0.
    if (slot >= 0 && slot < 17 && slot != main) set.slots[slot] = motion(g);
  }
  const std::int32_t cam = r->links[7];
  set.camera = cam >= 0 && cam < kActionKeyCapacity ? lookup.cameras[cam] : nullptr;
  set.row = r;
  set.events = &charaData_->action.events[row];
  std::memcpy(set.words, r->words, sizeof set.words);
  return set;
}

bool CCharacter::HasActionMotion(int row) const {
  const ActionMotionSet set = BuildActionMotionSet(row);
  return set.row && GetMainModelSlot() >= 0 && GetMainModelSlot() < 17 && set.slots[GetMainModelSlot()];
}

bool CCharacter::HasActionCamera(int row) const { return BuildActionMotionSet(row).camera != nullptr; }

bool CCharacter::HasStateMotion(int state, int subState) const {
  int row = -1, loop = 0;
  // A negative sub-state is tested as sub-state 0.
  if (state < 0 || !LookUpStateAction(state, subState < 0 ? 0 : subState, &row, &loop)) return false;
  return HasActionMotion(row);
}

bool CCharacter::HasStateCamera(int state, int subState) const {
  int row = -1, loop = 0;
  if (state < 0 || !LookUpStateAction(state, subState < 0 ? 0 : subState, &row, &loop)) return false;
  return HasActionCamera(row);
}

void CCharacter::ChangeState(int state, int sub, CameraManager* camera, int cause, int keep) {
  int isTarget = 0;
  const bool final = IsLastQuestTarget(work_.nameKey, &isTarget);
  // The caller's camera is dropped here unless the character is a quest target. For the final
  // target entering (7, 0), the character's own manager is used whatever the caller passed.
  if (state == 0 && sub == 6 && !isTarget) camera = nullptr;
  if (state == 7 && sub == 0 && isTarget && final) camera = work_.cameraManager;
  ClearFlagB(8);
  ClearFlagB(9);
  // Must come before the state words are written, since LeaveState also reads work_.state as the
  // old state. It runs ahead of the refusals below, so a refused change has already had its exit
  // actions.
  LeaveState(work_.state, state, keep);
  if (!charaData_) return;
  if (state == 7) {
    sm_.hitPush = work_.push = Vec4(0, 0, 0, 0);
    sm_.hitPushScale = 1.0f;
  }
  const bool failable = state == 1 || state == 2 || state == 3 || state == 4 || state == 10;
  if (failable && TestStatusBit(kActionFailureStatus) && !TestStatusBit(kFailureGuardStatus)) {
    // With GameRand reaching 32767 the roll spans 0 to 100, and 25 or less refuses the change:
    // 8191 gives about 24.998 and fails, 8192 gives about 25.001 and passes. A refusal starts the
    // guard status, which suspends further rolls while it is set.
    const float roll = static_cast<float>(GameRand()) / 32767.0f * 100.0f;
    if (roll <= 25.0f) {
      SetStatusWithTimer(kFailureGuardStatus, 120.0f);
      return;
    }
  }
  // Default for every state; an attack other than sub-state 5 replaces it with its own record
  // value below.
  sm_.holdThreshold = 80.0f;
  const bool changes = state != work_.state;
  switch (state) {
    case 0:
      if (TestStatusBit(kHeldReactionStatus) && !IsAltUpdate()) {
        // The held reaction replaces the idle entry altogether. The nested call writes the state
        // words and plays row 2, so this call has to return at once; state 6 isn't redirected
        // again, which ends the recursion.
        ChangeState(6, 41, nullptr, -1, 0);
        return;
      }
      break;
    case 2:
      if (!keep && (sub == 0 || sub == 1)) sm_.dashCharge = 0.0f;
      break;
    case 3:
      if (sub == 5) {
        // Entering (3, 5) again while already in it repeats none of this. Either way the break
        // skips the ordinary attack setup below.
        if (!IsInState(3, 5)) {
          SetStageTint(Vec4(0.5f, 0.5f, 0.5f, 1.0f), 30.0f);
          OnSpecialAttackStart();
          if (IsQueryFlagA() && !TestFlagB(0)) sm_.transformDrain = 1;
        }
        break;
      }
      sm_.holdThreshold = GetHoldRecordValue();
      if (sub == 1 || sub == 3) {
        AddPhaseGauge(-10.0f);
        sm_.pullFlag = 1;
      }
      work_.push = Vec4(0, 0, 0, 0);
      work_.queuedAttack1 = work_.queuedAttack2 = -1;
      // Counts every attack entry, including one attack following another, until LeaveState zeroes
      // it when state 3 is left. The next counter moves only on entry from another state.
      ++sm_.attackEntryCount;
      if (changes) ++sm_.attackStartCount;
      // One value from 0 to 99 serves a whole run of attacks: an entry that comes from state 3
      // keeps the earlier roll.
      if (work_.state != 3) sm_.attackRoll = GameRand() % 100;
      // Causes 2 and 3 carry the hold flags and accumulators over into the new attack; any other
      // cause starts them from zero.
      if (cause != 2 && cause != 3) {
        sm_.holdFlags[0] = sm_.holdFlags[1] = 0;
        sm_.holdAccumulators[0] = sm_.holdAccumulators[1] = 0.0f;
      }
      if (work_.stance == 2) {
        float f = 1.0f;
        if (GetAirCarryFactor(&f)) {
          // LeaveState saved this velocity before it could zero the live one, so an attack out of
          // state 4 still has a speed to scale. With a factor of 0.5, a vertical speed of -8
          // becomes -4.
          const Vec4& v = work_.savedVelocity;
          SetFallVelocity(Vec4(v.x * f, v.y * f, v.z * f, 0.0f));
          sm_.verticalOffset *= f;
          // Tells LeaveState to zero the fall velocity and vertical offset when this attack is
          // left, so the scaled fall ends with it.
          sm_.airScaled = 1;
        }
      }
      break;
    case 4:
      if (changes) work_.drift.y = 0.0f;
      if (sub == 1) {
        work_.verticalVelocity = 21.0f;
        PlayVoice(3, 10, 0);
      } else if (sub == 5) {
        // Sub-state 5 uses up one of the air jumps and starts from a zero offset, so what was left
        // of the earlier fall doesn't weigh on it.
        work_.verticalVelocity = 22.5f;
        sm_.verticalOffset = 0.0f;
        --sm_.airJumpsLeft;
        PlayVoice(3, 10, 0);
      }
      break;
    case 5:
      work_.verticalVelocity = 18.75f;
      work_.push.y = 0.0f;
      break;
    case 6:
      ClearStateBit(kAirHoldBit);
      sm_.holdFlags[0] = sm_.holdFlags[1] = 0;
      sm_.holdAccumulators[0] = sm_.holdAccumulators[1] = 0.0f;
      if (sub == 10) {
        work_.hitWords[0] = 0;
        ClearMotionVectors();
      }
      switch (sub) {
        case 10:
        case 11:
        case 14:
        case 15:
        case 16:
        case 18:
        case 19:
        case 20:
        case 21:
        case 23:
        case 24:
        case 25:
        case 27:
        case 28:
        case 29:
        case 30:
        case 32:
        case 33:
        case 35:
        case 36:
          // In these reactions the body contact bit goes off unless status 2 or 3 is set.
          // LeaveState sets it again on the way out of state 6, so it can't stay off past the
          // reaction.
          if (!TestStatusBit(2) && !TestStatusBit(3)) ClearStateBit(kBodyContactBit);
          break;
        default: break;
      }
      break;
    case 8:
      // The cost is charged on entry from another state only; returning to sub-state 0 from within
      // state 8 costs nothing.
      if (sub == 0 && work_.state != 8) AddSpecialGauge(-50.0f);
      break;
    default: break;
  }
  if (state != 3 && state != 8) {
    // An air attack's records outlive a change made in the air: its landing
    // follow-up comes from them.
    const int c = combat_.currentChain;
    // A chain index other than 0 or 1 counts as kind 0, so the records are cleared. Only kinds 1
    // and 3 keep them, and only while the stance isn't 1.
    const int kind = c == 0 || c == 1 ? combat_.chains[c].kind : 0;
    if ((kind != 1 && kind != 3) || work_.stance == 1) ClearAttackRecords();
  }
  // The state clock and previousState move only when the state itself changes. The sub-state clock
  // below restarts on every completed call, even for the same pair.
  if (changes) {
    work_.stateTime = work_.previousStateTime = 0.0f;
    work_.previousState = work_.state;
    work_.state = state;
  }
  work_.subStateTime = work_.previousSubStateTime = 0.0f;
  work_.subState = sub;
  sm_.motionSpeedFactor = 1.0f;
  sm_.conditionFourteen = 0;
  ++work_.stateEntryCount;
  if (work_.stance == 1) sm_.airSpecialCount = 0;
  if (state == 0 && sub == 3) partBroken_ = 1;
  // A character with no motion for this sub-state borrows row 104, which (6, 14) maps to, while
  // its state words stay at 7. Sub-state 2 has no row by design of the table, so it plays nothing.
  if (state == 7 && !HasStateMotion(7, sub)) {
    if (sub != 2) PlayStateAction(6, 14, keep, camera);
    return;
  }
  PlayStateAction(state, sub, keep, camera);
}

void CCharacter::LeaveState(int oldState, int newState, int) {
  // Has to come before the branches below, which may zero the velocity; ChangeState scales this
  // copy for air attacks.
  work_.savedVelocity = GetFallVelocity();
  const bool changes = oldState != newState;
  if (oldState == 3) {
    if (sm_.airScaled) {
      SetFallVelocity(Vec4(0, 0, 0, 0));
      sm_.verticalOffset = 0.0f;
    }
    sm_.airScaled = 0;
    work_.queuedAttack1 = work_.queuedAttack2 = -1;
    if (changes) {
      work_.carrier = nullptr;
      work_.carryTimer = -1.0f;
      sm_.chainStep = 0;
      sm_.attackEntryCount = 0;
    } else {
      // An attack that follows another resumes from the saved step. The saved value is zeroed
      // further down, so it serves one change only.
      sm_.chainStep = sm_.savedChainStep;
    }
    // The blow's melee objects stop hitting once the attack is left.
    int melee = 0;
    GetActionTableList(kHitDataMeleeList, &melee);
    // Bounded both by the entry's melee count and by the end of the handle array, since the count
    // comes from data.
    for (int i = 0; i < melee && CombatWords::kMeleeHandleFirst + i < CombatWords::kObjectHandles; ++i)
      if (CAtkObj* o = combat_.objects[CombatWords::kMeleeHandleFirst + i]; o && o->IsAlive()) o->SetAlive(false);
    sm_.savedChainStep = 0;
    SetStateBit(kBodyContactBit);
  } else if (oldState == 4) {
    if (changes) {
      SetFallVelocity(Vec4(0, 0, 0, 0));
      sm_.verticalOffset = 0.0f;
    }
  } else if (oldState == 6) {
    SetStateBit(kBodyContactBit);
    if (changes) work_.hitWords[1] = 0;
  }
  // This is a cap, not an assignment: 0.95 drops to 0.9, while 0.5 stays as it is.
  if (sm_.driftRetention > 0.9f) sm_.driftRetention = 0.9f;
  if (work_.state != 6 && sm_.pushRetention > 0.9f) sm_.pushRetention = 0.9f;
  if (changes && IsStageTinted()) RestoreStageTint();
  if (changes && IsFocusBlurOn()) EndFocusBlur();
  // A glow of kind 2 is left running through a state change.
  if (changes && IsGlowActive() && GetGlowKind() != 2) FadeGlowFromCurrent(15.0f, 0.0f, GetGlowKind());
}

// A null motion stops whatever the slot was playing. StartPartMotions relies on this to quiet
// parts that the new action gives no motion.
void CCharacter::PlaySlotMotion(int slot, const CKmo* motion, const MotionPlayParams& params) {
  ModelObject* m = CCast::GetModel(slot, -1);
  if (!m) return;
  if (!motion) {
    m->StopMotion();
    return;
  }
  m->PlayMotionEx(const_cast<CKmo*>(motion), params);
}

void CCharacter::StartSecondaryMotion(const ActionMotionSet& set, const MotionPlayParams& params) {
  const int slot = GetModelSlotB();
  if (!set.row) {
    SetModelVisible(slot, true);
    return;
  }
  // A slot shared with the main model or slot A is left alone, so the secondary motion can't
  // replace theirs.
  if (slot == GetMainModelSlot() || slot == GetModelSlotA()) return;
  PlaySlotMotion(slot, set.slots[1], params);
  // Bit 0x2 of the row's first word decides whether the secondary model is shown during the
  // action.
  SetModelVisible(slot, (set.words[0] & 0x2) != 0);
}

void CCharacter::StartPartMotions(const ActionMotionSet& set, const MotionPlayParams& params) {
  for (int slot = 4; slot < 17 && slot < CCast::GetModelSlotCount(); ++slot) {
    // Each part gets its own copy, so an end frame shortened for one part doesn't carry over to
    // the next.
    MotionPlayParams p = params;
    if (const CKmo* m = set.slots[slot]) {
      const float count = static_cast<float>(m->GetFrameCount());
      // A part's motion ends at its own last frame when it is shorter.
      if (p.endFrame < -1.0f || p.endFrame > count) p.endFrame = count;
    }
    PlaySlotMotion(slot, set.slots[slot], p);
  }
}

// Needs actionRecord_ and actionImage_ of the new action, and must follow StartActionMotions: that
// call sets the secondary model's visibility, and entries due at time zero are meant to have the
// last word.
void CCharacter::ApplyInitialShowEntries() {
  int count = 0;
  const ShowEntry* e = ActionListEntries<ShowEntry>(actionRecord_, actionImage_, kActionShowList, &count);
  for (int i = 0; i < count; ++i)
    if (e[i].time <= 1e-4f) SetModelVisible(e[i].slot, e[i].shown != 0);
}

void CCharacter::PlayStateAction(int state, int sub, int keep, CameraManager* camera) {
  if (!HasModels() || state < 0) return;
  int row = -1, loop = 0, number = 0;
  std::int32_t play[kPlayWordCount];
  // Starts from the values now in force, so an action that supplies none of its own keeps the
  // running start, end, speed, blend and fifth value.
  std::memcpy(play, &currentAction_.words[kPlayWordFirst], sizeof play);
  if (state == 3) {
    // The attack's action comes from the running attack entry's action
    // records; the last one whose conditions hold wins.
    int count = 0;
    const std::uint8_t* list = GetActionTableList(kHitDataActionList, &count);
    for (int i = 0; i < count; ++i) {
      AttackActionRecord rec;
      // The list is a plain byte pointer, so the record is copied out rather than read in place,
      // which would assume its alignment.
      std::memcpy(&rec, list + static_cast<std::size_t>(i) * sizeof rec, sizeof rec);
      if (!TestWindowConditions(rec.window, nullptr) || !EvalConditionPair(rec.conditions[0], rec.conditions[1]))
        continue;
      row = rec.row;
      loop = rec.loop != 0;
      if (const ActionRow* r = FindActionRow(row)) TakeRecordPlayValues(rec, r, play);
    }
    const auto* entry = static_cast<const HitDataEntry*>(hitData_);
    // hitData_ may also point into the common attack table, as ApplyActionNumberFlags can arrange.
    // Such an entry has no index here, so its number stays 0.
    if (entry && charaData_ && entry >= charaData_->attack.hits && entry < charaData_->attack.hits + kAttackHitEntries)
      number = kTableActions + static_cast<int>(entry - charaData_->attack.hits);
  } else if (LookUpStateAction(state, sub, &row, &loop)) {
    const ActionRow* r = row >= 0 ? FindActionRow(row) : nullptr;
    // A row without a body motion doesn't bring its play values in; CopyActionRow applies the same
    // test to words 0 and 6.
    if (r && r->links[0] >= 0) std::memcpy(play, &r->words[kPlayWordFirst], sizeof play);
    number = row;
  }
  // A looping row that is already playing runs on without a restart, even though ChangeState has
  // already reset its clocks. State 8 and rows that don't loop start afresh each time.
  if (row == lastActionIndex_ && loop && state != 8) return;
  if (row != 130) sm_.secondaryHold = 0;
  std::memcpy(&currentAction_.words[kPlayWordFirst], play, sizeof play);
  // Word 4 is the blend length, so coming from state 9 into state 0 cuts straight to the new pose.
  if (state == 0 && work_.previousState == 9) currentAction_.words[4] = FloatWord(0.0f);
  // The comparison needs the previous row, so lastActionIndex_ is updated only after the motions
  // have started.
  ResetMotionEffects(row != lastActionIndex_);
  const ActionMotionSet set = BuildActionMotionSet(row);
  // Without a row there is no current record: the action counts as ended at
  // once, or a state that waits for its motion would wait on the last one.
  if (set.row)
    CopyActionRow(set.row);
  else
    hasCurrentAction_ = false;
  MotionPlayParams params;
  params.loop = loop != 0;
  if (hasCurrentAction_) {
    params.startFrame = WordFloat(currentAction_.words[1]);
    params.endFrame = WordFloat(currentAction_.words[2]);
    params.speed = WordFloat(currentAction_.words[3]);
    params.blendFrames = WordFloat(currentAction_.words[4]);
  }
  // Comes before the state 6 adjustments on purpose of order: sub-states 42 to 46 set their blend
  // afterwards and so keep it even when keep is set.
  if (keep) params.blendFrames = 0.0f;
  if (state == 6) {
    if (sub == 42 || sub == 43) {
      params.blendFrames = 10.0f;
      params.startFrame += 6.0f;
    } else if (sub >= 44 && sub <= 46) {
      params.blendFrames = 14.0f;
    } else if (sub == 47) {
      params.blendFrames = 0.0f;
    }
  }
  // Taken after the adjustments above, so a start moved from frame 0 to 6 also makes playback
  // begin at 6.
  params.initialFrame = params.startFrame;
  const int main = GetMainModelSlot();
  const CKmo* body = main >= 0 && main < 17 ? set.slots[main] : nullptr;
  if (state == 2) {
    if (sub == 0 && params.startFrame > 0.0f) params.loop = true;
    ModelObject* m = CCast::GetModel(main, -1);
    if (sub == 1 && row != lastActionIndex_ && m && body && m->GetMotion() == body &&
        WordFloat(currentAction_.words[1]) == params.startFrame &&
        WordFloat(currentAction_.words[2]) == params.endFrame) {
      // The run carries on from the start motion without a jump.
      params.initialFrame = m->GetMotionFrame();
      params.blendFrames = 0.0f;
    }
  }
  StartActionMotions(set, params, camera, state, sub);
  sm_.motionEnded = 0;
  work_.motionSpeed = params.speed;
  actionRecord_ = set.row ? set.events : nullptr;
  actionImage_ = charaData_ ? charaData_->action.Image() : ActionImage{};
  ApplyActionPlacement(actionRecord_);
  lastActionIndex_ = row;
  loopFlag_ = loop;
  actionNumber_ = number;
  // Reads actionNumber_, so it must follow the assignment above.
  ApplyActionNumberFlags();
  ApplyInitialShowEntries();
  if (const ModelObject* m = CCast::GetModel(main, -1)) currentMotionFrame_ = m->GetMotionFrame();
  // Leaves the previous frame one behind the current: a motion starting at frame 12 records 11, so
  // the pair spans the starting frame.
  previousMotionFrame_ = currentMotionFrame_ - 1.0f;
}

// Words 1 to 5 are left out because the caller has already stored the play values it worked out,
// perhaps from an attack record; copying the whole row would overwrite them.
void CCharacter::CopyActionRow(const ActionRow* row) {
  std::memcpy(currentAction_.links, row->links, sizeof row->links);
  if (row->links[0] >= 0) {
    currentAction_.words[0] = row->words[0];
    currentAction_.words[6] = row->words[6];
  }
  hasCurrentAction_ = true;
}

void CCharacter::StartActionMotions(const ActionMotionSet& set, const MotionPlayParams& params, CameraManager* camera,
                                    int, int) {
  const int main = GetMainModelSlot();
  const CKmo* body = main >= 0 && main < 17 ? set.slots[main] : nullptr;
  // Without a body motion the main model is left as it is, instead of being stopped as a part
  // would be.
  if (body) PlaySlotMotion(main, body, params);
  StartSecondaryMotion(set, params);
  StartPartMotions(set, params);
  cameraMotion_ = nullptr;
  // With no manager passed, cameraStreamData_ keeps its value, so StopCameraStream can still end a
  // stream started by an earlier action.
  if (camera) {
    cameraStreamData_ = set.camera;
    if (set.camera) {
      camera->StartStream(const_cast<CKcm*>(set.camera), this, 2, params.initialFrame, params.endFrame,
                          params.loop ? 1 : 0);
      KillAllEffects();
      SetStageUpdateMode(1);
      SetFocusCharacter(this);
      ResetStreamClock();
    }
    cameraMotion_ = set.camera;
  }
}

// ---- actions by number ----

namespace {

constexpr int kCommonAttackEntry = 33;
constexpr int kVanishEffect = 77;

}  // namespace

// The first match wins, so a shared row resolves to its lowest state and sub-state: row 15 gives
// (4, 5), not (5, 0), and row 116 gives (6, 22), not (6, 42).
bool CCharacter::FindStateOfAction(int row, int* state, int* sub) const {
  if (row > 130) {
    *state = 3;
    *sub = -1;
    return true;
  }
  for (int s = 0; s < 12; ++s) {
    const StateActionArray& a = kStateActions[s];
    for (int i = 0; i < a.count; ++i)
      if (a.entries[i].row == row) {
        *state = s;
        *sub = i;
        return true;
      }
  }
  return false;
}

bool CCharacter::IsStateEightRowWithoutEntry(int n, int* sub) const {
  if (!charaData_ || n < kTableActions) return false;
  int count = 0;
  // An attack entry with action records takes precedence over a state 8 row of the same number.
  if (HitDataList(charaData_->attack, n - kTableActions, 0, &count) && count > 0) return false;
  const StateActionArray& a = kStateActions[8];
  for (int i = 0; i < a.count; ++i)
    if (a.entries[i].row == n) {
      *sub = i;
      return true;
    }
  return false;
}

// The same 25 percent roll and guard status as in ChangeState, for actions asked for by number.
// True means the action must not be played; number 156 is exempt.
bool CCharacter::RefuseDirectAction(int number) {
  if (!TestStatusBit(kActionFailureStatus) || TestStatusBit(kFailureGuardStatus)) return false;
  if (number == 156) return false;
  const float roll = static_cast<float>(GameRand()) / 32767.0f * 100.0f;
  if (roll > 25.0f) return false;
  SetStatusWithTimer(kFailureGuardStatus, 120.0f);
  return true;
}

void CCharacter::StopCameraStream() {
  if (!cameraStreamData_) return;
  if (work_.cameraManager) work_.cameraManager->StopStream();
  cameraStreamData_ = nullptr;
}

// Besides storing the value, this makes the level last requested the released one.
void CCharacter::KeepChargeValue(float value) {
  sm_.releasedChargeLevel = sm_.requestedChargeLevel;
  sm_.keptChargeValue = value;
}

// The bits add up over successive actions: 216 followed by 217 leaves 0x3. The first number
// without a case of its own clears them all.
void CCharacter::ApplyActionNumberFlags() {
  switch (actionNumber_) {
    case 163:
    case 164:
    case 218:
    case 219: sm_.chargeWord |= 0x4u; break;
    case 216: sm_.chargeWord |= 0x1u; break;
    case 217: sm_.chargeWord |= 0x2u; break;
    case 220:
    case 221:
    case 222: {
      sm_.chargeWord |= 0x4u;
      // Stays in effect until number 223 sets the timer back to 0.
      work_.hideTimer = 99999.0f;
      // The common table's entry 33 is taken only when the table holds it.
      if (GetCommonAttackTable())
        if (const void* entry = GetCommonAttackEntry(kCommonAttackEntry)) hitData_ = entry;
      SpawnEffect(kVanishEffect, *GetPosition(), GetRotation(), nullptr);
      ClearMotionVectors();
      break;
    }
    case 223:
      sm_.chargeWord |= 0x10u;
      work_.hideTimer = 0.0f;
      break;
    default:
      sm_.chargeWord = 0;
      KeepChargeValue(0.0f);
      break;
  }
}

void CCharacter::PlayActionIfFree(int number, int frame) {
  if (!IsInState(0, 6)) PlayActionByIndex(number, frame);
}

bool CCharacter::IsKnownActionNumber(int n) const {
  const int hits = charaData_ ? charaData_->attack.hitCount : 0;
  // With 20 attack entries loaded the highest accepted number is 150; with no character data
  // nothing is accepted.
  return charaData_ && n >= 0 && n < kTableActions + hits;
}

// Sets the state words directly from the number, running neither LeaveState nor the entry switch
// of ChangeState. The number picks one of three sources: a table row, a state 8 row, or an attack
// entry.
void CCharacter::PlayActionByIndex(int n, int frame) {
  // Numbers outside the action rows and the loaded attack entries name
  // nothing; every caller comes through here.
  if (!IsKnownActionNumber(n)) {
    LOG_ERROR("chara", "action number %d refused (%d attack entries)", n, charaData_ ? charaData_->attack.hitCount : 0);
    return;
  }
  // Comes after the number check, so an unknown number neither uses a roll nor starts the guard
  // status.
  if (RefuseDirectAction(n)) return;
  int isTarget = 0;
  const bool final = IsLastQuestTargetOrAny(work_.nameKey, &isTarget);
  CameraManager* camera = (n == 42 && isTarget) || (n == 127 && isTarget && final) ? work_.cameraManager : nullptr;
  int row = -1, state = -1, sub = -1, loop = 0;
  sm_.motionSpeedFactor = 1.0f;
  std::int32_t play[kPlayWordCount];
  std::memcpy(play, &currentAction_.words[kPlayWordFirst], sizeof play);
  int pairedSub = -1;
  if (n < kTableActions) {
    row = n;
    if (const ActionRow* r = FindActionRow(row)) std::memcpy(play, &r->words[kPlayWordFirst], sizeof play);
    int s = -1, b = -1;
    // A row that no state maps to, such as 64, still plays, but leaves state and sub-state at -1
    // and doesn't loop.
    if (FindStateOfAction(row, &s, &b)) {
      state = s;
      sub = b;
      LookUpStateAction(s, b, &row, &loop);
    }
  } else if (IsStateEightRowWithoutEntry(n, &pairedSub)) {
    // The paired special and the other state-8 actions are rows above 130
    // that a replay receives as their number; with no attack entry of that
    // number they play as themselves, in their state.
    row = n;
    if (const ActionRow* r = FindActionRow(row)) std::memcpy(play, &r->words[kPlayWordFirst], sizeof play);
    state = 8;
    sub = pairedSub;
    LookUpStateAction(8, pairedSub, &row, &loop);
  } else {
    const int h = n - kTableActions;
    hitData_ = &charaData_->attack.hits[h];
    int count = 0;
    const std::uint8_t* list = HitDataList(charaData_->attack, h, 0, &count);
    // Takes the first record without testing its conditions, whereas PlayStateAction lets the last
    // record whose conditions hold win.
    if (list && count > 0) {
      AttackActionRecord rec;
      std::memcpy(&rec, list, sizeof rec);
      row = rec.row;
      loop = rec.loop != 0;
      TakeRecordPlayValues(rec, FindActionRow(row), play);
    }
    if (work_.brain) work_.brain->OnActionPlayed();
    state = 3;
  }
  ResetMotionEffects(row != lastActionIndex_);
  std::memcpy(&currentAction_.words[kPlayWordFirst], play, sizeof play);
  const ActionMotionSet set = BuildActionMotionSet(row);
  // Without a row there is no current record: the action counts as ended at
  // once, or a state that waits for its motion would wait on the last one.
  if (set.row)
    CopyActionRow(set.row);
  else
    hasCurrentAction_ = false;
  MotionPlayParams params;
  params.loop = loop != 0;
  if (hasCurrentAction_) {
    params.startFrame = WordFloat(currentAction_.words[1]);
    params.endFrame = WordFloat(currentAction_.words[2]);
    params.speed = WordFloat(currentAction_.words[3]);
    params.blendFrames = WordFloat(currentAction_.words[4]);
  }
  // Playback begins at the caller's frame rather than the row's start frame, so an action can be
  // joined partway through.
  params.initialFrame = static_cast<float>(frame);
  StartActionMotions(set, params, camera, state, sub);
  sm_.motionEnded = 0;
  work_.motionSpeed = params.speed;
  // The clock and previousState are rewritten even when the state stays the same, unlike in
  // ChangeState.
  work_.stateTime = work_.previousStateTime = 0.0f;
  work_.previousState = work_.state;
  work_.state = state;
  work_.subState = sub;
  actionRecord_ = set.row ? set.events : nullptr;
  actionImage_ = charaData_->action.Image();
  ApplyActionPlacement(actionRecord_);
  lastActionIndex_ = row;
  loopFlag_ = loop;
  actionNumber_ = n;
  if (n >= 220 && n <= 222) ApplyActionNumberFlags();
  // These are the rows of state 0, sub-states 3 to 5.
  if (n >= 39 && n <= 41) partBroken_ = 1;
  const int main = GetMainModelSlot();
  if (const ModelObject* m = CCast::GetModel(main, -1)) currentMotionFrame_ = m->GetMotionFrame();
  previousMotionFrame_ = currentMotionFrame_ - 1.0f;
}

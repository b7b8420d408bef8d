// The commands a brain or a script gives a character: each asks whether the
// action may start now, changes the state or writes a movement field, and
// marks what was asked in the frame's request bits. With them the stance
// changes on landing and take-off, the returns to neutral and the choice of
// an attack target.
#include <cmath>

#include "chara/body/facial_controller.h"
#include "chara/brain/brain.h"
#include "chara/character.h"
#include "stage/cast_list.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kOneDegree = 0.017453292f;
constexpr float kMaxAirSteer = 15.0f;

// Bits OR-ed into work_.requestBits. Most commands set their bit even when the state change is
// refused, so a set bit means "asked for", not "done".
constexpr std::uint32_t kRequestMove = 0x1, kRequestTurn = 0x2, kRequestLockOn = 0x4, kRequestRelease = 0x8,
                        kRequestDash = 0x10, kRequestJump = 0x20, kRequestHold0 = 0x40, kRequestHold1 = 0x80,
                        kRequestAttack = 0x100, kRequestPush = 0x800, kRequestStruggle = 0x1000;

constexpr int kStatusHeld = 4;

// The dot product of the forward vectors of two yaws.
float FacingDot(float a, float b) { return std::sin(a) * std::sin(b) + std::cos(a) * std::cos(b); }

// Maps a yaw from -pi..pi to degrees above 0 and up to 360: -pi/2 gives 270, and 0 gives 360
// rather than 0.
float ToDegrees(float a) { return a > 0.0f ? a * 180.0f / kPi : a * 180.0f / kPi + 360.0f; }

// The hold record of an attack: which button its hold kind picks.
struct HoldEntry {
  // The codes go to EvalConditionPair and value to TestWindowConditions; a record counts only when
  // both pass.
  std::int32_t codes[2];
  std::int32_t value;
  // start and end are motion frames, and a negative end leaves the window open.
  float start, end, threshold;
  // 2 picks hold button 0, 3 picks button 1, and 4 lets the attack's input kind decide.
  std::int32_t button;
  std::int32_t noSync;
  std::int32_t spare;
};
// Action table data is cast straight to this struct, so its nine four-byte fields must keep their
// order and size.
static_assert(sizeof(HoldEntry) == 36);

}  // namespace

void CCharacter::RequestMove(const Vec4& direction) {
  float step = 0.0f;
  int limited = 0;
  if (CanTurn(&step, &limited)) {
    const float target = std::atan2(direction.x, direction.z);
    float yaw = target;
    if (limited) {
      const float current = GetRotation()->y;
      float d = target - current;
      // This leaves d between -2pi and 2pi, not yet the short way round, so the next line reverses
      // the step when |d| exceeds pi. From 3.0 to -3.0, d is -6.0 and the turn goes by +step. A
      // remaining angle no larger than the step is taken whole, so the yaw lands on the target
      // without overshooting.
      d -= std::trunc(d / kTwoPi) * kTwoPi;
      const float signedStep = d < 0.0f ? (std::fabs(d) > kPi ? step : -step) : (std::fabs(d) > kPi ? -step : step);
      yaw = current + (std::fabs(d) > std::fabs(step) ? signedStep : d);
    }
    // An automatic brain's character rotates at once; for the others only the desired facing is
    // written.
    if (work_.brain && work_.brain->IsAutomatic()) {
      Vec4 r = *GetRotation();
      r.y = yaw;
      SetRotation(r);
    }
    work_.desiredFacing.y = yaw;
  }
  // A dot product above 0.5 means the body is within 60 degrees of the desired facing. SetRotation
  // above may already have changed the yaw read here.
  if (work_.state != 1 && CanChangeState(1, -1) && GetKind() == 0 &&
      FacingDot(GetRotation()->y, work_.desiredFacing.y) > 0.5f) {
    // A player facing away turns first and starts walking on a later frame.
    if (HasStateMotion(1, 0))
      ChangeState(1, 0, nullptr, -1, 0);
    else
      RequestDash();
  }
  // Air steering adds the direction to the horizontal velocity and caps the length at 15, leaving
  // v.y alone. A sum of (18, 24) has length 30 and is halved to (9, 12).
  if ((work_.state == 4 || work_.state == 5) && CanTurn(&step, &limited)) {
    Vec4& v = work_.velocity;
    float hx = direction.x + v.x, hz = direction.z + v.z;
    const float length = std::sqrt(hx * hx + hz * hz);
    if (length > kMaxAirSteer) {
      hx *= kMaxAirSteer / length;
      hz *= kMaxAirSteer / length;
    }
    v.x = hx;
    v.z = hz;
  }
  work_.moveInput = direction;
  work_.requestBits |= kRequestMove;
}

bool CCharacter::RequestStrafe(int sub) {
  const bool allowed = CanChangeState(1, -1);
  // The result tells only whether state 1 was open; a sub outside 0 to 3 changes no state.
  if (allowed && sub >= 0 && sub <= 3) ChangeState(1, sub, nullptr, -1, 0);
  work_.requestBits |= kRequestMove;
  return allowed;
}

// Writes only the desired facing, never the rotation, and returns whether turning is allowed now.
bool CCharacter::RequestTurn(const Vec4& direction) {
  work_.requestBits |= kRequestTurn;
  float step = 0.0f;
  int limited = 0;
  if (!CanTurn(&step, &limited)) return false;
  const float c = GetRotation()->y, t = std::atan2(direction.x, direction.z);
  if (std::fabs(c - t) < kOneDegree) return true;
  const float cd = ToDegrees(c), td = ToDegrees(t);
  float diff = td - cd;
  // Brings the difference into -180..180 so the turn takes the short way. From 350 to 20 the raw
  // difference is -330, which becomes 30; with a limit of 12 the sum is 362, wrapped to 2.
  if (diff >= 180.0f)
    diff = (td - 360.0f) - cd;
  else if (diff < -180.0f)
    diff = (td + 360.0f) - cd;
  const float limit = GetStepTimes4();
  if (std::fabs(diff) > limit) diff = diff < 0.0f ? -limit : limit;
  float n = cd + diff;
  if (n >= 360.0f)
    n -= 360.0f;
  else if (n < 0.0f)
    n += 360.0f;
  // Goes back to radians from -pi up to pi: 270 becomes pi/2 - pi, which is -pi/2.
  work_.desiredFacing.y = n < 180.0f ? n * kPi / 180.0f : (n - 180.0f) * kPi / 180.0f - kPi;
  return true;
}

bool CCharacter::LockOn(CCharacter* target) {
  // A defeated character is turned away before anything is written, so not even the request bit is
  // set.
  if (IsDefeated()) return false;
  work_.lockOnTarget = target;
  if (IsCameraTarget()) {
    if (lockOnMarkerEffect_ >= 0)
      if (CVo3Ctrl* effects = GetVo3Ctrl()) effects->Kill(lockOnMarkerEffect_, true);
    PlayVoice(21, 10, 0);
  }
  work_.lockOnFlag = 1;
  work_.requestBits |= kRequestLockOn;
  return true;
}

bool CCharacter::ReleaseLockOn() {
  work_.lockOnTarget = nullptr;
  work_.lockOnPoint = 0;
  work_.lockOnFlag = 0;
  if (IsCameraTarget()) {
    if (CVo3Ctrl* effects = GetVo3Ctrl(); effects && lockOnMarkerEffect_ != -1)
      effects->Kill(lockOnMarkerEffect_, true);
    // -1 stands for no marker, so a second release does not kill the same handle again.
    lockOnMarkerEffect_ = -1;
  }
  work_.requestBits |= kRequestRelease;
  return true;
}

// Unlike LockOn, this has no defeat check, voice, marker or request bit. It also passes the target
// to the brain, and a null target clears the flag.
void CCharacter::SetLockOnTarget(CCharacter* target, int point) {
  work_.lockOnTarget = target;
  work_.lockOnPoint = point;
  if (work_.brain) work_.brain->SetTarget(target);
  work_.lockOnFlag = target != nullptr;
}

bool CCharacter::RequestDash() {
  work_.requestBits |= kRequestDash;
  if (!CanChangeState(2, -1)) return false;
  ChangeState(2, 0, nullptr, -1, 0);
  return true;
}

bool CCharacter::RequestJump() {
  work_.requestBits |= kRequestJump;
  // Stance 2 is the air, so sub-state 5 is the jump made while airborne; SetStance later lands it
  // through sub-state 7 instead of 4.
  const int sub = work_.stance == 2 ? 5 : 0;
  if (CanChangeState(4, sub)) {
    ChangeState(4, sub, nullptr, -1, 0);
    // A jump out of an attack ends it.
    ClearAttackRecords();
    return true;
  }
  // State 5 is tried only when state 4 is refused, and this path leaves the attack records alone.
  if (CanChangeState(5, -1)) {
    ChangeState(5, 0, nullptr, -1, 0);
    OnStateEntered(5, 0);
    return true;
  }
  return false;
}

bool CCharacter::RequestHold(int b) {
  // These early exits leave the request bit unset, unlike a refusal further down.
  if (b < 0 || b > 1 || !currentAttack_ || !HasActionTable()) return false;
  bool result = false;
  if (work_.state == 3) {
    int start = 0;
    if (!IsHoldWindowNow(&start)) {
      result = false;
    } else {
      const std::int32_t inputKind = *static_cast<const std::int32_t*>(currentAttack_);
      int count = 0;
      const auto* list = reinterpret_cast<const HoldEntry*>(GetActionTableList(kHitDataHoldList, &count));
      for (int i = 0; i < count; ++i) {
        const HoldEntry& e = list[i];
        if (!TestWindowConditions(e.value, nullptr) || !EvalConditionPair(e.codes[0], e.codes[1])) continue;
        int picked;
        if (e.button == 2)
          picked = 0;
        else if (e.button == 3)
          picked = 1;
        else if (e.button == 4)
          picked = inputKind == 2 || inputKind == 10 || inputKind == 12 || inputKind == 14 ? 0 : 1;
        else
          continue;
        // start is 1 only while playback crosses the window's first frame. The flag latches it, so
        // a request later in the window still succeeds if one was made at the start. The flag
        // belongs to the button the record picks, even when b is the other one.
        sm_.holdFlags[picked] |= start;
        if (sm_.holdFlags[picked] != 0) {
          result = picked == b;
          break;
        }
      }
    }
  } else {
    // Outside an attack no window applies; the button's enable flag alone decides.
    result = sm_.holdEnabled[b] != 0;
  }
  // GetHoldEndFrame reads this step as a sign that the button is held.
  if (result) sm_.holdSteps[b] = effectiveStep_;
  work_.requestBits |= b == 0 ? kRequestHold0 : kRequestHold1;
  return result;
}

bool CCharacter::RequestAttack(int k) {
  bool started = false;
  if (CanChangeState(3, k == 22 ? 5 : -1)) {
    // Kinds 12 and 13 have their own queue slot, and the function returns false for them whatever
    // ContinueCombo does.
    if (k == 12 || k == 13) {
      work_.queuedAttack2 = k;
      ContinueCombo(1);
    } else {
      const std::int32_t old = work_.queuedAttack1;
      work_.queuedAttack1 = k;
      started = ContinueCombo(1);
      if (!started) {
        // A refused 10 or 11 always gives the slot back. A refused 24 or 25 does so only if
        // something was queued: over 5 it restores 5, over -1 it stays. Other kinds stay queued.
        if (k == 10 || k == 11)
          work_.queuedAttack1 = old;
        else if ((k == 24 || k == 25) && old != -1)
          work_.queuedAttack1 = old;
      }
    }
  }
  work_.requestBits |= kRequestAttack;
  return started;
}

bool CCharacter::ForceState(int state, int sub) {
  // Skips CanChangeState altogether, so it is confined to the alternate update.
  if (!IsAltUpdate()) return false;
  ChangeState(state, sub, work_.cameraManager, -1, 0);
  return true;
}

bool CCharacter::RequestStateEight() {
  if (!CanChangeState(8, -1) || !CanStartStateEight()) return false;
  ChangeState(8, 0, nullptr, -1, 0);
  return true;
}

bool CCharacter::RequestStateTen(int sub) {
  if (!CanChangeState(10, sub)) return false;
  ChangeState(10, sub, nullptr, -1, 0);
  return true;
}

bool CCharacter::RequestStateEleven(int sub) {
  if (!CanChangeState(11, sub)) return false;
  ChangeState(11, sub, nullptr, -1, 0);
  return true;
}

void CCharacter::RequestPush(const Vec4& direction, float speed) {
  // The direction is not normalised, so its length scales the speed too. The movement is written
  // even if RequestTurn refuses, and that call also sets the turn bit.
  work_.commandMove = Vec4(direction.x * speed, direction.y * speed, direction.z * speed, 0.0f);
  RequestTurn(direction);
  work_.requestBits |= kRequestPush;
}

void CCharacter::RequestStep(const Vec4& direction) { RequestPush(direction, 0.3f * moveSpeed_); }

bool CCharacter::Struggle() {
  const bool held = TestStatusBit(kStatusHeld);
  // Each call while status 4 is on takes 5 off its timer; the status bit is not cleared here.
  if (held) statusTimers_[kStatusHeld] -= 5.0f;
  work_.requestBits |= kRequestStruggle;
  return held;
}

// ---- stance and neutral ----

void CCharacter::SetStance(int s) {
  // Repeating the current stance must do nothing, or landing would refill the air jumps and
  // restart stanceTime on every call.
  if (s == work_.stance) return;
  if (s == 1) {
    sm_.airJumpsLeft = sm_.airJumpAllowance;
    sm_.accelBlend = 0.325f;
    sm_.decelBlend = 0.15f;
    const int sub = work_.subState;
    switch (work_.state) {
      case 3: StartAttack(3, 0); break;
      case 4:
        // Only a falling character lands; one still moving up keeps its jump state even though the
        // stance becomes 1.
        if (work_.verticalVelocity + sm_.verticalOffset < 0.0f) {
          if (sub >= 0 && sub <= 3)
            ChangeState(4, 4, nullptr, -1, 0);
          else if (sub == 5 || sub == 6)
            ChangeState(4, 7, nullptr, -1, 0);
        }
        break;
      case 5: ChangeState(4, 4, nullptr, -1, 0); break;
      case 6:
        // Each airborne sub-state of state 6 moves to its landing one. Neighbours can share it: 15
        // and 16 both go to 17, 20 and 21 both to 22.
        switch (sub) {
          case 11:
          case 16:
          case 21:
          case 25:
          case 30:
          case 33: ChangeState(6, sub + 1, nullptr, -1, 0); break;
          case 15:
          case 20:
          case 24:
          case 29: ChangeState(6, sub + 2, nullptr, -1, 0); break;
          default: break;
        }
        break;
      default: break;
    }
  } else if (s == 2) {
    sm_.accelBlend = 0.325f;
    // A quarter of the ground value, 0.15.
    sm_.decelBlend = 0.0375f;
  }
  // Written after the switch, so the state changes above are requested while the old stance is
  // still stored.
  work_.stance = s;
  work_.stanceTime = 0.0f;
}

bool CCharacter::SetNeutral() {
  // Ground neutral is state 0, and any other stance gets state 4, sub-state 2. A character already
  // in the right state is not put into it again.
  if (work_.stance == 1) {
    if (work_.state != 0) ChangeState(0, 0, nullptr, -1, 0);
  } else if (work_.state != 4) {
    ChangeState(4, 2, nullptr, -1, 0);
  }
  ClearMotionVectors();
  if (FacialController* facial = GetFacialController()) facial->Reset();
  return true;
}

void CCharacter::SetIdle() { ChangeState(0, 0, nullptr, -1, 0); }
void CCharacter::SetIdleAlt() { ChangeState(0, 2, nullptr, -1, 0); }

CCharacter* CCharacter::FindAttackTarget(float range, float angle, bool flag) {
  // A living, spawned lock-on target wins without any test of range or angle; otherwise the cone
  // search decides.
  if (work_.lockOnFlag) {
    CCharacter* target = FilterCharacterCast(work_.lockOnTarget);
    if (target && !target->IsDefeated() && target->GetSpawnedFlag() != 0) return target;
  }
  // FindTargetInCone takes no origin argument, so the origin has to be set first.
  SetConeSearchOrigin(this);
  return FilterCharacterCast(FindTargetInCone(range, angle, flag));
}

float CCharacter::GetHoldRecordValue() const {
  int count = 0;
  const auto* list = reinterpret_cast<const HoldEntry*>(GetActionTableList(kHitDataHoldList, &count));
  for (int i = 0; i < count; ++i) {
    const HoldEntry& e = list[i];
    if (TestWindowConditions(e.value, nullptr) && EvalConditionPair(e.codes[0], e.codes[1])) return e.threshold;
  }
  // Stands for "no record applies".
  return 99999.0f;
}

// The first record whose conditions pass settles the answer; -1 means there is no end frame to
// jump to.
float CCharacter::GetHoldEndFrame(float) const {
  int count = 0;
  const auto* list = reinterpret_cast<const HoldEntry*>(GetActionTableList(kHitDataHoldList, &count));
  if (!list || !currentAttack_) return -1.0f;
  const std::int32_t inputKind = *static_cast<const std::int32_t*>(currentAttack_);
  for (int i = 0; i < count; ++i) {
    const HoldEntry& e = list[i];
    if (!TestWindowConditions(e.value, nullptr) || !EvalConditionPair(e.codes[0], e.codes[1])) continue;
    int b;
    if (e.button == 2)
      b = 0;
    else if (e.button == 3)
      b = 1;
    else if (e.button == 4)
      b = inputKind == 2 || inputKind == 10 || inputKind == 12 || inputKind == 14 ? 0 : 1;
    else
      return -1.0f;
    bool held = sm_.holdAccumulators[b] >= 0.1f || sm_.holdSteps[b] > 0.1f;
    // A hold requested this frame may not show in the accumulators yet, so it counts if playback
    // is just crossing the window's start.
    if (!held && (work_.requestBits & (b == 0 ? kRequestHold0 : kRequestHold1)) != 0) {
      int entered = 0;
      if (IsHoldWindowNow(&entered)) held = entered != 0;
    }
    // The motion jumps to the hold's end only for a fired hold that keeps
    // the motion in step.
    return held && combat_.holdFired[b] != 0 && e.noSync == 0 ? e.end : -1.0f;
  }
  return -1.0f;
}

bool CCharacter::IsHoldWindowNow(int* entered) const {
  int count = 0;
  const auto* list = reinterpret_cast<const HoldEntry*>(GetActionTableList(kHitDataHoldList, &count));
  const float p = previousMotionFrame_, c = currentMotionFrame_, next = c + effectiveStep_;
  for (int i = 0; i < count; ++i) {
    const HoldEntry& e = list[i];
    if (!TestWindowConditions(e.value, nullptr) || !EvalConditionPair(e.codes[0], e.codes[1])) continue;
    // Written only when a record's conditions pass, so callers set it to 0 beforehand.
    if (entered) *entered = p <= e.start && next >= e.start ? 1 : 0;
    // A negative end becomes a frame number too large to reach; otherwise the end frame counts in
    // full, so 10 to 20 covers up to 21.
    const float end = e.end < 0.0f ? 16777216.0f : e.end + 1.0f;
    auto inside = [&](float f) { return f >= e.start && f <= end; };
    // The last test catches a step that leaps the whole window: with 10 to 20, going from frame 8
    // to 25 still counts.
    if (inside(c) || inside(next) || (p <= e.start && c > end)) return true;
  }
  return false;
}

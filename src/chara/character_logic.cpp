// The per-frame half of the state machine: from the running (state,
// sub-state), whether the action's motion has ended, the stance and a few
// timers, the character moves on to the next sub-state of a chain, back to
// neutral, into a fall or into the defeated state.
#include <cmath>
#include <cstring>

#include "chara/chara_resources.h"
#include "chara/character.h"
#include "chara/hit_stop.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "sound/positional_sound.h"
#include "stage/field_ctrl.h"
#include "stage/focus_blur.h"
#include "stage/quest_state.h"

namespace {

// Moves a character from one state and sub-state to the next. UpdateState reads the latched end of
// the motion, the stance and some timers, then either changes state at once or sets `next`, which
// is applied at the end as a sub-state. Attacks, defeat and the paired special have methods of
// their own: the first and last change state themselves, while UpdateDefeatState hands a sub-state
// back. In the paired special the camera target leads and also sets the partner's states, so the
// partner does little in its own update.
float WordAsFloat(std::int32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// Rules of the reaction chains (state 6), by sub-state.
enum ReactionRule : char { kNone, kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ };

// The table is indexed by sub-state, and a number outside it gets kNone, which means no move by
// itself. One chain: 14 and 15 (kB) each go on when their motion ends, 16 (kC) waits for the
// ground, and 17 (kD) returns to neutral with a voice.
ReactionRule RuleOf(int sub) {
  static constexpr ReactionRule kRules[50] = {
      kNone, kNone, kA, kA, kA, kA, kA, kA,    kA, kA,  // 0-9
      kB,    kC,    kB, kA, kB, kB, kC, kD,    kB, kE,  // 10-19
      kB,    kC,    kD, kB, kB, kC, kD, kB,    kE, kB,  // 20-29
      kC,    kD,    kB, kC, kD, kB, kF, kA,    kB, kF,  // 30-39
      kA,    kNone, kG, kH, kC, kI, kI, kNone, kA, kJ,  // 40-49
  };
  return sub >= 0 && sub < 50 ? kRules[sub] : kNone;
}

// Lying-down sub-states a defeated character under the alternate update
// leaves for (7, 0).
bool EndsLyingDown(int sub) { return sub == 17 || sub == 22 || sub == 26 || sub == 31 || sub == 34; }

constexpr std::int32_t kFormChangeCue = 0x300d0;

// The paired special: the partner's entrance and exit effect on its "ido"
// bone, the blow's effect between the two, the common attack entry the blow
// runs, and how long the opening freezes the others.
constexpr int kPairEntranceEffect = 19;
constexpr int kPairBlowEffect = 77;
constexpr int kPairCommonEntry = 33;
constexpr float kPairFreezeFrames = 150.0f;
constexpr float kPairThinkBlock = 9000.0f;
constexpr float kPairOpeningFrames = 45.0f;
constexpr char kPairBone[] = "ido";

}  // namespace

// Having no action counts as finished, so a state without one is not held up waiting for its end.
bool CCharacter::IsActionMotionFinished(float lookahead) const {
  return !hasCurrentAction_ || IsMotionEnding(GetMainModelSlot(), lookahead, 0);
}

void CCharacter::UpdateState() {
  int next = -1;
  const int state = work_.state, sub = work_.subState;
  auto to = [&](int s, int n) { ChangeState(s, n, nullptr, -1, 0); };
  // Characters under the alternate update are not cut off here; in state 6 they first finish their
  // fall and leave through the test at the head of that case.
  if (IsDefeated() && !altUpdate_ && state != 7) {
    to(7, 0);
    return;
  }
  // The flag is latched: a motion that ended last frame is acted on now, so
  // an action is never seen as ended in its first frame.
  const bool ended = sm_.motionEnded != 0;
  sm_.motionEnded = IsActionMotionFinished(0.0f) ? 1 : 0;
  // The fresh value goes to UpdateDefeatState; the other cases work with last frame's flag.
  const bool endedNow = sm_.motionEnded != 0;
  const bool ground = work_.stance == 1, air = work_.stance == 2;
  auto fallTest = [&] {
    const Vec4& p = work_.push;
    // Falling starts only after more than 5 in the air and once no push is left, so a shove or a
    // brief loss of ground does not break off the current state.
    if (air && work_.stanceTime > 5.0f && p.x * p.x + p.y * p.y + p.z * p.z <= 0.0f) {
      to(4, 3);
      return true;
    }
    return false;
  };

  // Sub-states 3 to 6 of state 0 are left out on purpose: 3 to 5 are the stagger itself, and while
  // the parts are still broken it would restart on every update.
  if (AreRequiredPartsBroken() && ((state == 0 && sub >= -1 && sub <= 2) || state == 1 || state == 2 || state == 3)) {
    to(0, 3);
    return;
  }

  switch (state) {
    case 0:
      if (sub == 6) {
        if (ended) to(0, 0);
      } else if (sub == 3) {
        if (ended || !HasStateMotion(0, 3)) next = 4;
      } else if (sub == 4) {
        if (ended || !HasStateMotion(0, 4)) {
          // Must happen before the chain gets back to sub-state 0, where parts still broken would
          // start the stagger again.
          RestoreBrokenParts();
          next = 5;
        }
      } else if (sub == 5) {
        if (ended || !HasStateMotion(0, 5)) next = 0;
      } else {
        fallTest();
      }
      break;
    case 1:
      if (!(work_.requestBits & 0x1u)) to(0, 0);
      fallTest();
      sm_.motionSpeedFactor = 1.0f;
      break;
    case 2:
      if (sub == 0) {
        // At 0.05 per unit of frame time the charge is full after 20. A looping motion has no end
        // to wait for, so there the charge decides; otherwise the motion's end does.
        sm_.dashCharge += 0.05f * GetStageFrameTime();
        if (loopFlag_) {
          if (sm_.dashCharge >= 1.0f) next = 1;
        } else if (ended) {
          next = 1;
        }
        if (sm_.dashCharge > 1.0f) sm_.dashCharge = 1.0f;
      } else if (sub == 1) {
        if (!(work_.requestBits & 0x1u)) next = 2;
        const float yaw = GetRotation()->y, target = work_.desiredFacing.y;
        // This is the cosine of the angle between the two yaws; 60 degrees apart gives 0.5, stored
        // squared as 0.25.
        const float dot = std::sin(yaw) * std::sin(target) + std::cos(yaw) * std::cos(target);
        facingAlignment_ = std::fmax(dot * dot, 0.0f);
      } else if (sub == 2) {
        if (ended) to(0, 0);
      }
      fallTest();
      sm_.motionSpeedFactor = 1.0f;
      break;
    case 3: UpdateAttackState(ended, ground); return;
    case 4:
      switch (sub) {
        case 0:
          if (ended) next = 1;
          break;
        case 1:
          if (work_.verticalVelocity + sm_.verticalOffset < 7.5f || ended) next = 2;
          break;
        case 2:
          if (ended) next = 3;
          // Tested after the motion's end so that landing wins when both happen in one update.
          if (ground) next = 4;
          break;
        case 3:
          if (ground) next = 4;
          break;
        case 4:
        case 7:
          // The slide dies out by a fifth per update: 100, 80, 64.
          work_.velocity.x *= 0.8f;
          work_.velocity.z *= 0.8f;
          if (ended) to(0, 0);
          break;
        case 5:
          if (ended) next = 6;
          if (ground) next = 7;
          break;
        case 6:
          if (ground) {
            SetFallVelocity(Vec4(0, 0, 0, 0));
            sm_.verticalOffset = 0.0f;
            next = 7;
          }
          break;
        default: break;
      }
      break;
    case 5:
      if (ended) to(4, 3);
      break;
    case 6: {
      if (IsDefeated()) {
        const Vec4& p = work_.push;
        // The limit is a square, so at rest means on the ground with a push shorter than 0.1.
        // Sub-state 12 must come to rest; the lying ones may also leave when their motion ends,
        // and 36 and 39 leave at once.
        const bool atRest = ground && p.x * p.x + p.y * p.y + p.z * p.z < 0.01f;
        if ((sub == 12 && atRest) || (EndsLyingDown(sub) && (atRest || ended)) || sub == 36 || sub == 39) {
          to(7, 0);
          return;
        }
      }
      switch (RuleOf(sub)) {
        case kA:
          if (ended) to(0, 0);
          break;
        case kB:
          // While the motion still runs on the ground, it is played at 2.5 times the action's own
          // rate from word 3, which shortens the wait for the next step.
          if (ended)
            next = sub + 1;
          else if (ground)
            work_.motionSpeed = hasCurrentAction_ ? 2.5f * WordAsFloat(currentAction_.words[3]) : 1.0f;
          break;
        case kC:
          if (ground) next = sub + 1;
          break;
        case kD:
          if (ended) {
            to(0, 0);
            PlayVoice(4, 21, 0);
          }
          break;
        case kE:
          if (work_.verticalVelocity + sm_.verticalOffset < 7.5f) next = sub + 1;
          break;
        case kF: next = sub + 1; break;
        case kG:
          if (ended && ground) {
            to(0, 0);
            PlayVoice(4, 21, 0);
          }
          break;
        case kH:
          if (ground) {
            to(0, 0);
            PlayVoice(4, 21, 0);
          }
          break;
        case kI:
          if (ended) next = sub + 1;
          break;
        case kJ:
          if (ended) to(10, 1);
          break;
        case kNone: break;
      }
      // A character may lack the motion for the next link. The chain then ends in neutral, and
      // next is cleared so that the change at the bottom does not override this one.
      if (next != -1 && !HasStateMotion(6, next)) {
        next = -1;
        to(0, 0);
      }
      break;
    }
    case 7: next = UpdateDefeatState(endedNow); break;
    case 8: UpdatePairedSpecial(ended); break;
    case 9: next = UpdateStateNine(); break;
    case 10:
      if (sub == 2 && ended) to(0, 0);
      break;
    case 11:
      if (ended) to(0, 0);
      break;
    default: break;
  }
  if (next != -1) to(work_.state, next);
}

void CCharacter::UpdateAttackState(bool ended, bool ground) {
  const int sub = work_.subState;
  auto to = [&](int s, int n) { ChangeState(s, n, nullptr, -1, 0); };
  // Action 219 ends in a finisher of state 8 chosen by the released charge: level 5 goes to
  // sub-state 9, level 4 to 8 and any other to 7. Nothing else of the attack logic runs during it.
  if (actionNumber_ == 219) {
    if (ended) {
      const int level = sm_.releasedChargeLevel;
      to(8, level == 5 ? 9 : (level == 4 ? 8 : 7));
    }
    return;
  }
  if ((sub == 2 || sub == 3) && FindWindow(2)) {
    work_.carrier = nullptr;
    work_.carryTimer = -1.0f;
  }
  // Attacks are spawned before they are moved, so one created in this update is already placed
  // with the character.
  StartHitStopEvents();
  SpawnMeleeAttacks();
  FollowMeleeAttacks();
  FireDueShots();
  ApplyImpulseEvents();
  if (!work_.lockOnFlag) FaceLockOnTarget();
  if (FindWindow(1))
    ClearStateBit(1);
  else
    SetStateBit(1);
  // The character is removed here, so none of the follow-up attacks below may start.
  if (FindWindow(5)) {
    Despawn(0);
    return;
  }
  if (sm_.holdFlags[0] && RequestAttack(12)) return;
  if (sm_.holdFlags[1] && RequestAttack(13)) return;
  if (ended) {
    // A combo step is tried first, then another attack. If neither starts, a grounded character
    // goes to (0, 0) and one in the air falls through (4, 3).
    if (ContinueCombo(0) || StartAttack(2, 0)) return;
    to(ground ? 0 : 4, ground ? 0 : 3);
    return;
  }
  // Before the motion's end, sub-state 2 can only break off into a landing, and not once the combo
  // has reached its last step.
  if (sub == 2) {
    if (ground && !IsComboAtEnd()) to(4, 4);
    return;
  }
  if (ContinueCombo(0)) return;
  if (ground && sub != 5) StartAttack(3, 0);
}

// Returns the sub-state of state 7 to enter next, or -1 to stay. A branch that leaves state 7
// calls ChangeState itself and returns -1, so that UpdateState does not change it again.
int CCharacter::UpdateDefeatState(bool ended) {
  switch (work_.subState) {
    case 0:
      if (ended || !HasStateMotion(7, 0)) {
        StopCameraStream();
        return 1;
      }
      return -1;
    case 1:
      // Sub-state 1 is where a revival is noticed. OnRevived runs after the change to neutral, so
      // it acts on the new state.
      if (!IsDefeated()) {
        ChangeState(0, 0, nullptr, -1, 0);
        OnRevived();
        return -1;
      }
      return GetKind() != kCastEnemy ? 2 : -1;
    case 2:
      // Enemies stay until their glow is done; other characters are removed at once.
      if (GetKind() != kCastEnemy || IsGlowDone()) Despawn(0);
      return -1;
    case 3: return 4;
    case 4:
    case 5:
      if (ended) Despawn(0);
      return -1;
    case 6:
      if (ended) ChangeState(0, 0, nullptr, -1, 0);
      return -1;
    default: return -1;
  }
}

int CCharacter::UpdateEventState() {
  if (work_.subState == 6) {
    // True only in the update in which the time passes 2, for example from 1.6 to 2.4, so the
    // effects fire once however long the frame is.
    if (work_.previousSubStateTime <= 2.0f && work_.subStateTime > 2.0f) {
      FadeInGlow(10.0f, 0.0f, 1);
      work_.thinkLock = 1;
      SetInvincibleTime(10.0f);
      SpawnCharacterEffect(1);
      PlaySe3D(kFormChangeCue, 0, nullptr, nullptr);
    }
  } else if (work_.subState == 7) {
    ChangeState(0, 0, nullptr, -1, 0);
  }
  return -1;
}

// The method hides the stage function of the same name, hence the leading colons. The flag is what
// UpdatePairedSpecial uses to tell whether its opening has begun.
void CCharacter::StartFocusBlur() {
  focusBlur_ = 1;
  ::StartFocusBlur(this);
}

void CCharacter::EndFocusBlur() {
  focusBlur_ = 0;
  ::EndFocusBlur();
}

void CCharacter::SetStageTint(const Vec4& colour, float frames) {
  stageTint_ = 1;
  FieldFadeColor(ColorRGBA(colour.x, colour.y, colour.z, colour.w), frames);
}

void CCharacter::RestoreStageTint() {
  FieldFadeBack();
  stageTint_ = 0;
}

namespace {

// The melee entries of the running attack (112 bytes, end frame at byte 16)
// whose window still ends after `time`.
int MeleeWindowsOpenAfter(const std::uint8_t* list, int count, float time) {
  // A window ending exactly at `time` counts as closed. An empty list gives 0, which the paired
  // special takes as the blow being over.
  int open = 0;
  for (int i = 0; i < count; ++i) {
    float end;
    std::memcpy(&end, list + static_cast<std::size_t>(i) * 112 + 16, sizeof end);
    if (end > time) ++open;
  }
  return open;
}

}  // namespace

void CCharacter::UpdatePairedSpecial(bool ended) {
  auto to = [](CCharacter* c, int s, int n) { c->ChangeState(s, n, nullptr, -1, 0); };
  CameraManager* camera = work_.cameraManager;
  // The camera target leads. The partner's states are set from the leader's update, and here it
  // handles only its own exit after sub-state 5.
  if (!IsCameraTarget()) {
    // The partner leaves on its own once its closing motion has ended.
    if (work_.subState == 5 && ended) {
      SpawnCastEffect(kPairEntranceEffect, nullptr, GetMainModelSlot(), kPairBone);
      PlaySe3D(kFormChangeCue, 0, nullptr, nullptr);
      if (camera) camera->SetSecondTarget(nullptr, 0);
      to(this, 0, 0);
      SetStateBit(kCastPushable);
    }
    return;
  }
  // Only the opening and the blow (sub-states 0 to 4) involve the partner;
  // the charged finishers (7 to 9) are played alone.
  CCharacter* partner = GetPartnerCharacter();
  const int sub = work_.subState;
  if (!partner && sub >= 0 && sub <= 4) return;
  const Vec4 at = *GetPosition();
  const float yaw = GetRotation()->y;
  // Beside the leader, 200 units to its left.
  const Vec4 place(at.x - 200.0f * std::cos(yaw), at.y, at.z + 200.0f * std::sin(yaw), at.w);
  auto windowsOpen = [&] {
    int count = 0;
    const std::uint8_t* list = GetActionTableList(kHitDataMeleeList, &count);
    return MeleeWindowsOpenAfter(list, count, work_.subStateTime);
  };
  int next = -1;
  switch (sub) {
    case 0:
      // The blur flag doubles as a first-time test, so the freeze and the voice start once
      // although sub-state 0 lasts many updates. The partner is exempted from the freeze because
      // it must still move.
      if (!IsFocusBlurOn()) {
        StartFocusBlur();
        StartHitStop(this, 0.0f, kPairFreezeFrames);
        AddHitStopExclusion(partner);
        PlayVoice(25, 25, 0);
        combat_.lastAttacker = nullptr;
      }
      // Also done once, since the partner is in state 8 afterwards. Pushing is switched off for
      // both because they stand close together; each switches its own back on when it returns to
      // neutral.
      if (partner->work_.state != 8) {
        partner->ResetKeepGauges();
        partner->SetPosition(at);
        partner->SetRotation(*GetRotation());
        partner->SetPosition(place);
        partner->SetThinkBlockTimer(kPairThinkBlock);
        partner->SpawnCastEffect(kPairEntranceEffect, nullptr, partner->GetMainModelSlot(), kPairBone);
        PlaySe3D(kFormChangeCue, 0, nullptr, nullptr);
        // Neither pushes the other aside while they stand together.
        ClearStateBit(kCastPushable);
        partner->ClearStateBit(kCastPushable);
        to(partner, 8, 1);
        ClearMotionVectors();
        partner->ClearMotionVectors();
        if (camera) camera->SetSecondTarget(partner, 0);
      }
      // Both conditions must hold: more than 45 in this sub-state and the opening voice finished.
      // The leader goes from 0 straight to 2, while the partner waits in 1.
      if (work_.subStateTime > kPairOpeningFrames && !IsVoicePlaying()) {
        next = 2;
        to(partner, 8, 2);
      }
      break;
    case 2:
      // Waits for both motions, so the slower of the two sets the pace and they begin sub-state 3
      // together.
      if (IsFocusBlurOn() && ended && partner->sm_.motionEnded) {
        next = 3;
        to(partner, 8, 3);
      }
      break;
    case 3:
      if (!ended) break;
      next = 4;
      to(partner, 8, 4);
      partner->SetPosition(place);
      if (GetCommonAttackTable())
        if (const void* entry = GetCommonAttackEntry(kPairCommonEntry)) hitData_ = entry;
      {
        const Vec4& other = *partner->GetPosition();
        // With the two 200 units apart the effect sits 100 from each. Its handle is kept so that
        // it can be stopped at the end.
        const Vec4 middle((at.x + other.x) * 0.5f, (at.y + other.y) * 0.5f, (at.z + other.z) * 0.5f, 1.0f);
        pairedSpecialEffect_ = SpawnEffect(kPairBlowEffect, middle, GetRotation(), nullptr);
      }
      ClearMotionVectors();
      partner->ClearMotionVectors();
      // The freeze on the others must end before the blow of sub-state 4, so that they can react
      // to it.
      EndHitStop();
      break;
    case 4:
      StartHitStopEvents();
      SpawnMeleeAttacks();
      FollowMeleeAttacks();
      partner->SetPosition(place);
      if (camera) camera->OverrideEye(Vec4(0.0f, 0.0f, -750.0f, 1.0f), 2, 2);
      // The blow lasts until its last melee window has closed, not until its motion ends. Only
      // this final placement of the partner takes collision into account.
      if (windowsOpen() == 0) {
        next = 5;
        to(partner, 8, 5);
        partner->SetPositionWithCollision(place);
      }
      break;
    case 7:
    case 8:
    case 9:
      SpawnMeleeAttacks();
      FollowMeleeAttacks();
      if (windowsOpen() == 0) next = 10;
      break;
    // The closing of the blow (5) and that of a finisher (10) share this clean-up. A finisher
    // started no effect of its own here, so the handle is tested against -1 first.
    case 5:
    case 10:
      if (!ended) break;
      to(this, 0, 0);
      SetStateBit(kCastPushable);
      if (pairedSpecialEffect_ != -1) {
        StopEffect(pairedSpecialEffect_, 0);
        pairedSpecialEffect_ = -1;
      }
      break;
    default: break;
  }
  if (next != -1) to(this, 8, next);
}

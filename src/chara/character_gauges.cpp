// A character's gauges and clocks: part gauges (part 0 is the hit points),
// the skill, special, phase and poise gauges, timed buffs, the status
// switches, and the per-frame steps that count the timers down, run the
// statuses, let the brain think and apply the gauge switches.
#include <cmath>

#include "chara/brain/brain.h"
#include "chara/character.h"
#include "core/random.h"
#include "core/timer.h"
#include "graphics/model_object.h"
#include "stage/quest_state.h"

namespace {

// This status counts down only in state 6, 41, and ClearStatus takes the character out of that
// state when it ends.
constexpr int kStatusHeld = 4;

// The effect each status plays while it runs, on a bone of the main model
// (-1: none).
struct StatusCue {
  int effect;
  const char* bone;
};
// The row is the status number, so the order matters. The null bone names are not looked up,
// because UpdateStatusEffects tests the effect first.
constexpr StatusCue kStatusCues[10] = {{31, "head"},  {-1, nullptr}, {33, "lback"}, {32, "hips"},  {33, "lback"},
                                       {33, "lback"}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}};

// These four must match the list that UpdateStatusEffects counts down; a status added here alone
// would keep its immunity without it running out.
bool ImmuneAfterEnd(int n) { return n == 0 || n == 2 || n == 3 || n == 5; }

}  // namespace

// ---- part gauges and hit points ----

void CCharacter::RefillPartGauge(int part) {
  if (part >= 0 && part < kPartCount) parts_[part].current.Set(parts_[part].maximum.Get());
}

void CCharacter::SetAllPartGaugeMax(float value) {
  const int n = GetPartCount();
  for (int i = 0; i < n && i < kPartCount; ++i) SetPartMaximum(i, value);
}

void CCharacter::SetPartGaugeFraction(int part, float f) {
  if (part < 0 || part >= kPartCount) return;
  const float max = parts_[part].maximum.Get();
  // The fraction is of the part's own maximum and is capped there: 0.5 of 200 sets 100, and 1.5
  // sets 200.
  parts_[part].current.Set(std::fmin(max * f, max));
}

void CCharacter::AddPartGaugeFraction(int part, float f) {
  if (part < 0 || part >= kPartCount) return;
  const float max = parts_[part].maximum.Get();
  // Adds a share of the maximum to what is left: 0.25 of 200 on top of 40 gives 90.
  parts_[part].current.Set(std::fmin(max * f + parts_[part].current.Get(), max));
}

// Every part is capped by the maximum hit points, not by its own maximum.
void CCharacter::AddToPartGauge(int part, float amount) {
  if (part < 0 || part >= kPartCount) return;
  float v = parts_[part].current.Get() + amount;
  if (v < 0.0f) v = 0.0f;
  if (v > maxHitPoints_) v = maxHitPoints_;
  // The floor of 1 comes after the clamps, so an undying character's part cannot be brought to
  // zero through this method.
  if (work_.undying && v < 1.0f) v = 1.0f;
  parts_[part].current.Set(v);
}

void CCharacter::SetHitPoints(float v) { parts_[0].current.Set(v > maxHitPoints_ ? maxHitPoints_ : v); }
float CCharacter::GetHitPointPercent() const {
  // A maximum of zero gives 0 instead of a division by zero.
  return maxHitPoints_ != 0.0f ? GetHitPoints() * 100.0f / maxHitPoints_ : 0.0f;
}
float CCharacter::GetHitPointRatio() const { return maxHitPoints_ != 0.0f ? GetHitPoints() / maxHitPoints_ : 0.0f; }
bool CCharacter::IsHitPointsFull() const { return maxHitPoints_ <= GetHitPoints(); }
bool CCharacter::IsOutOfPlay() const { return IsDefeated(); }

// ---- skill, special, phase and poise ----

void CCharacter::AddSkillGauge(float amount) {
  // The counter blocks gains only; spending still works while it is set.
  if (amount > 0.0f && statusCounters_[11] != 0) return;
  float v = skillGauge_ + amount;
  if (v < 0.0f) v = 0.0f;
  if (v > skillGaugeMax_) v = skillGaugeMax_;
  skillGauge_ = v;
}

// The limit here is the fixed cap, not skillGaugeMax_ as in AddSkillGauge.
void CCharacter::SetSkillGauge(float v) { skillGauge_ = v > kSkillGaugeCap ? kSkillGaugeCap : v; }
bool CCharacter::IsSkillGaugeFull() const { return skillGauge_ >= skillGaugeMax_; }

void CCharacter::AddSpecialGauge(float amount) {
  // A blocked gain becomes zero and still goes through the clamp in SetSpecialGauge.
  if (amount > 0.0f && statusCounters_[12] != 0) amount = 0.0f;
  SetSpecialGauge(specialGauge_ + amount);
}

void CCharacter::SetSpecialGauge(float v) { specialGauge_ = v < 0.0f ? 0.0f : (v > 100.0f ? 100.0f : v); }

void CCharacter::AddPhaseGauge(float amount) {
  const float v = phaseGauge_ + amount;
  phaseGauge_ = v < 0.0f ? 0.0f : (v > phaseGaugeMax_ ? phaseGaugeMax_ : v);
}

void CCharacter::AddPoise(float amount) {
  // The cap moves with the scale: a maximum of 50 at scale 0.5 allows 25, and poise above that is
  // cut down by the next call, even one that adds nothing.
  const float cap = work_.poiseScale * poiseMax_;
  const float v = poise_ + amount;
  poise_ = v < 0.0f ? 0.0f : (v > cap ? cap : v);
}

// ---- buffs ----

void CCharacter::ApplyBuffs(const BuffRecord& record) {
  // Entries whose second number is not positive leave the running buff as it is, while the others
  // replace it outright instead of adding to it.
  for (int i = 0; i < 4; ++i)
    if (record.buffs[i][1] > 0.0f) buffs_[i] = TimedBuff{record.buffs[i][0], record.buffs[i][1]};
  if (record.guardTime > 0.0f) guard_.time = record.guardTime;
}

void CCharacter::ClearBuffs() {
  for (TimedBuff& b : buffs_) b = TimedBuff{};
  guard_ = TimedBuff{};
}

void CCharacter::UpdateBuffs(float step) {
  for (TimedBuff& b : buffs_) {
    if (b.time <= 0.0f) continue;
    b.time -= step;
    // Resetting the whole record removes the buff's strength together with its time.
    if (b.time <= 0.0f) b = TimedBuff{};
  }
  if (guard_.time > 0.0f) {
    // The bit is set again on each update while the guard time runs, so clearing it elsewhere does
    // not end the guard.
    SetStatusBit(8);
    guard_.time -= step;
    if (guard_.time <= 0.0f) {
      // ClearStatus would also reset the timer and effect of status 8, so only the bit is dropped.
      ClearStatusBitOnly(8);
      guard_ = TimedBuff{};
    }
  }
}

// ---- status switches ----

void CCharacter::ClearStatusBitOnly(int n) {
  // The 64 switches lie in two 32-bit words: number 37 is bit 5 of the second word.
  if (n >= 0 && n < 64) statusBits_[n >> 5] &= ~(1u << (n & 31));
}

void CCharacter::ApplyStatus(int n) {
  // Numbers without a duration below stay at zero and are refused after the switch.
  float duration = 0.0f;
  switch (n) {
    case 0:
    case 1:
    case 3:
    case 5: return;
    case 2: duration = 120.0f; break;
    case 4:
      if (TestFlagB(1)) return;
      duration = 180.0f;
      break;
    case 6:
    case 7: duration = 1800.0f; break;
    case 8: duration = 900.0f; break;
    default: break;
  }
  if (duration <= 0.0f || n < 0 || n >= kStatusCount) return;
  SetStatusBit(n);
  statusTimers_[n] = duration;
  if (n == 2) SetStateBit(1);
  // The state change is what lets this status run out, as its timer stands still outside state 6,
  // 41.
  if (n == kStatusHeld && work_.stance == 1) ChangeState(6, 41, nullptr, -1, 0);
}

void CCharacter::ClearStatus(int n) {
  // The bit is read before it is cleared, because the leaving steps at the end must run only if
  // the status was really on.
  const bool was = TestStatusBit(n);
  ClearStatusBitOnly(n);
  // Only the ten statuses have a timer and an effect; higher numbers are bits.
  if (n < 0 || n >= kStatusCount) return;
  statusTimers_[n] = 0.0f;
  if (statusEffects_[n] != -1) {
    StopEffect(statusEffects_[n], 1);
    statusEffects_[n] = -1;
  }
  if (ImmuneAfterEnd(n)) work_.statusImmunity[n] = 60.0f;
  if (was && n == kStatusHeld) {
    // A character that has already moved on to another state is not pulled out of it.
    if (IsInState(6, 41)) ChangeState(0, 0, nullptr, -1, 0);
    if (stateEffect_ != -1) {
      StopEffect(stateEffect_, 1);
      stateEffect_ = -1;
    }
  }
}

// ---- per-frame steps ----

void CCharacter::UpdateTimers() {
  WorkBlock& w = work_;
  const float e = effectiveStep_;
  // The old times are saved before the step is added, so that the pair spans this frame.
  w.previousStateTime = w.stateTime;
  w.previousSubStateTime = w.subStateTime;
  w.timerFloats[0] += e;
  w.stanceTime += e;
  w.stateTime += e;
  w.subStateTime += e;
  // These timers may finish slightly below zero, so users should test for zero or less, as Think
  // does.
  for (float* t :
       {&w.thinkBlockTimer, &w.hideTimer, &w.invulnerableTimer, &w.poiseRegenDelay[0], &w.poiseRegenDelay[1]})
    if (*t > 0.0f) *t -= e;
  if (w.stance == 1 && w.poiseBreakTimer > 0.0f) w.poiseBreakTimer -= e;
  if (IsDefeated()) w.defeatTime += e;
  // The outer test fails once the delay has run out, so the refill happens a single time per
  // delay.
  if (w.poiseRefillDelay > 0.0f) {
    w.poiseRefillDelay -= e;
    if (w.poiseRefillDelay <= 0.0f) {
      poise_ = poiseMax_;
      w.poiseBreakTimer = 0.0f;
    }
  }
  w.timerFloats[1] += e;
  if (w.timerFloats[1] > 60.0f) w.hitSeriesCount = 0;
  if (w.poiseRegenDelay[0] <= 0.0f && w.poiseRegenDelay[1] <= 0.0f) {
    AddPoise(poiseMax_ * 0.01f);
    // Poise regains one hundredth of its maximum, then waits 1000 units of effective time for the
    // next gain.
    w.poiseRegenDelay[1] = 1000.0f;
  }
  if (w.hitShakeTimer > 0.0f) {
    const float old = w.hitShakeTimer;
    w.hitShakeTimer -= e;
    // The offset flips whenever the timer crosses a multiple of 2. From 6.5 to 5.5 the halves go
    // from 3 to 2, and with a length of 10 the factor is -0.55, so the shake changes side and
    // shrinks.
    if (std::trunc(old / 2.0f) != std::trunc(w.hitShakeTimer / 2.0f) && w.hitShakeLength != 0.0f) {
      const float f = -(w.hitShakeTimer / w.hitShakeLength);
      w.hitShakeOffset = Vec4(w.hitShakeOffset.x * f, w.hitShakeOffset.y * f, w.hitShakeOffset.z * f, 0.0f);
    }
  }
  if (w.elapsedEffective < 99999.0f) w.elapsedEffective = std::fmin(w.elapsedEffective + e, 99999.0f);
  if (w.elapsedStage < 99999.0f) w.elapsedStage = std::fmin(w.elapsedStage + GetStageFrameTime(), 99999.0f);
}

void CCharacter::UpdateStatusEffects() {
  WorkBlock& w = work_;
  const float e = effectiveStep_;
  if (w.buildingUpBits) {
    for (int i = 0; i < kStatusKinds; ++i) {
      // A build-up that has fallen to zero is pinned there and its bit dropped, so later frames
      // skip it.
      if (!(w.buildingUpBits >> i & 1u) || w.statusBuildUps[i] > 0.0f) continue;
      w.statusBuildUps[i] = 0.0f;
      w.buildingUpBits &= ~(1u << i);
    }
  }
  for (int i : {2, 3, 0, 5})
    if (w.statusImmunity[i] > 0.0f) w.statusImmunity[i] -= e;
  // The ten statuses all lie in the first word, so the second need not be tested.
  if (!statusBits_[0]) return;
  for (int i = 0; i < kStatusCount; ++i) {
    if (!TestStatusBit(i)) continue;
    const float before = statusTimers_[i];
    if (i != kStatusHeld || IsInState(6, 41)) statusTimers_[i] -= e;
    const float t = statusTimers_[i];
    // A status bit that was set without a timer also ends here.
    if (!(t > 0.0f)) {
      statusTimers_[i] = 0.0f;
      ClearStatus(i);
      continue;
    }
    const StatusCue& cue = kStatusCues[i];
    CVo3Ctrl* effects = GetVo3Ctrl();
    // A finished effect is spawned again, so a short one repeats for as long as the status lasts.
    if (cue.effect >= 0 && effects && (statusEffects_[i] == -1 || effects->IsFinished(statusEffects_[i]))) {
      EffectSpawnRequest r;
      r.owner = this;
      r.effect = cue.effect;
      r.model = GetMainModelSlot();
      // The effect is sized for a body radius of 70: at scale 1, a radius of 105 makes it 1.5
      // times as large.
      const float s = GetScale()->y * (GetScaledBodyRadius() / 70.0f);
      r.scale = Vec4(s, s, s, 1.0f);
      const int bone = FindBoneByName(GetMainModelSlot(), cue.bone);
      if (bone >= 0) {
        r.node = bone;
      } else {
        // Without the named bone, the effect sits on node 0, raised by half the body height.
        r.node = 0;
        r.offset = Vec4(0.0f, GetHalfBodyHeight(), 0.0f, 1.0f);
      }
      r.position = *GetPosition();
      statusEffects_[i] = effects->Spawn(r);
    }
    // A tick falls whenever the timer crosses a multiple of 30: from 60.5 to 59.5 the quotient
    // drops from 2 to 1.
    const bool tick = std::trunc(before / 30.0f) != std::trunc(t / 30.0f);
    if (tick && (i == 0 || i == 1)) {
      // The periodic damage never takes the last hit point.
      const float d = maxHitPoints_ * 0.01f;
      if (GetHitPoints() > d) {
        receivedHits_.hitThisFrame = 1;
        w.statusDamage += d;
      }
    } else if (tick && i == 2) {
      const Vec4 v(static_cast<float>(GameRand() % 5), static_cast<float>(GameRand() % 5),
                   static_cast<float>(GameRand() % 5), 0.0f);
      SetPushVector(v, 30.0f);
    }
  }
}

void CCharacter::Think() {
  // The input is cleared first, so a character whose brain is blocked does not keep walking on the
  // last order.
  work_.moveInput = Vec4(0, 0, 0, 0);
  if (work_.brain && work_.thinkBlockTimer <= 0.0f && work_.thinkLock == 0) work_.brain->Update(effectiveStep_);
  CheckLinkTriggers();
}

void CCharacter::UpdateGauges() {
  bool free = true;
  if (TestFlagB(0)) {
    if (!IsQueryFlagA()) RequestStateNine();
    free = false;
  }
  if (TestFlagB(5)) AddSkillGauge(kSkillGaugeCap);
  if (TestFlagB(4)) {
    SetSpecialGauge(100.0f);
    // Returning here skips the drain, so the gauge stays full while the flag is set.
    return;
  }
  if (!IsQueryFlagA() || !free) return;
  // The request stays pending until RequestStateNine accepts it, so a refused one is repeated on
  // later calls.
  if (sm_.transformDrain == 1 && RequestStateNine()) sm_.transformDrain = 0;
  if (chargeState_ == 0) {
    // At 60 frames a second and a step of 1 this takes 2 points a second, so a full gauge of 100
    // lasts 50 seconds, or 100 with the ability flag.
    float drain = 2.0f / GetTargetFpsF() * effectiveStep_;
    if (TestAbilityFlag(6)) drain *= 0.5f;
    AddSpecialGauge(-drain);
    if (specialGauge_ <= 0.0f) sm_.transformDrain = 1;
  }
}

// The argument is ignored, and the same fixed values are set for each character.
void CCharacter::ResetStats(int) {
  maxHitPoints_ = 100.0f;
  skillGaugeMax_ = 100.0f;
  attack_ = defence_ = 100.0f;
  poiseMax_ = 50.0f;
  moveSpeed_ = 24.0f;
  if (GetHitPoints() > maxHitPoints_) RefillPartGauge(0);
  if (skillGauge_ > skillGaugeMax_) skillGauge_ = skillGaugeMax_;
}

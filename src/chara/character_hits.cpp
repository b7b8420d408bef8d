// Hits between characters: the damage of one hit, whether a hit may land,
// the received-hit record the stage's hit pass fills, the frame's application
// of that record (hit points, reactions, knock-back, statuses, defeats) and
// the attacker's side of its landed hits.
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "chara/brain/brain.h"
#include "chara/character.h"
#include "core/geometry.h"
#include "core/random.h"
#include "graphics/model_object.h"
#include "gamedata/progress.h"
#include "graphics/camera/camera_manager.h"
#include "sound/positional_sound.h"
#include "stage/attack.h"
#include "stage/shot.h"
#include "stage/slow_motion.h"
#include "stage/stage_phases.h"

namespace {

// Turns attacks that touch a character into damage, reactions and bookkeeping, in two steps.
// ReceiveHit filters one hit and merges it into receivedHits_ without changing hit points;
// ApplyPendingDamage later spends that record, lets ApplyHitReaction choose motion and push, and
// resets it. Damage from several hits adds up in between, while the reaction comes from the latest
// hit of the highest reaction level. On the other side OnAttackHit fills combat_.dealtHits, which
// the attacker's own ApplyPendingDamage turns into hit stop and camera movement.
constexpr float kPi = 3.1415927f;

// Shared by all characters. ApplyPendingDamage tests showDamageNumber before calling it, so that
// hook may stay unset.
CharaCombatHooks g_hooks;
// Raised by ApplyPendingDamage when a character other than a player loses its last hit points. It
// keeps growing until ResetFrameEnemyDefeats is called, so the per-frame meaning rests on the
// caller.
int g_frameEnemyDefeats = 0;

// Reaction kinds 2, 3, 6, 7, 8 and 10 outrank the others within a frame.
int ReactionLevel(int kind) {
  switch (kind) {
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 10: return 1;
    default: return 0;
  }
}

// Yaw 0 looks along +z: (0, 0, 1) turned by yaw becomes (sin yaw, 0, cos yaw), which matches the
// atan2(x, z) used for yaws elsewhere here.
Vec4 TurnY(const Vec4& v, float yaw) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return Vec4(v.x * c + v.z * s, v.y, -v.x * s + v.z * c, 0.0f);
}

// Squared and without w, so callers compare against squares: 22500 stands for a distance of 150.
float LengthSq(const Vec4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
Vec4 Scaled(const Vec4& v, float f) { return Vec4(v.x * f, v.y * f, v.z * f, v.w); }

// The end frame of the main model's running motion (0 without one).
float MainMotionEnd(const CCharacter& c) {
  const ModelObject* m = c.GetModel(c.GetMainModelSlot(), -1);
  return m ? m->GetEndFrame() : 0.0f;
}

// While this holds, ApplyPendingDamage leaves part gauges and the brain's threat alone, though
// reactions still run.
bool IsResultPhase() { return GetStageState() == kStageStateRunning && GetStagePhase() == kPhaseEnd; }

constexpr int kAbilityGuard = 0, kAbilityHalfDamage = 16;

}  // namespace

void SetCharaCombatHooks(const CharaCombatHooks& hooks) { g_hooks = hooks; }
const CharaCombatHooks& GetCharaCombatHooks() { return g_hooks; }
int GetFrameEnemyDefeats() { return g_frameEnemyDefeats; }
void ResetFrameEnemyDefeats() { g_frameEnemyDefeats = 0; }

// Defence is subtracted, then the factors apply. Attack 150 against defence 100, critical and on
// the weak element, gives 50 * 2 * 1.3 = 130, and a multiplier of 0.5 makes that 65. An attack of
// 0 or less yields 0; a positive one yields at least 1.
float ComputeDamage(float attack, float defence, bool critical, float multiplier, int attackElement, int weakElement,
                    int resistedElement) {
  if (attack <= 0.0f) return 0.0f;
  float element = 1.0f;
  // -1 stands for no element. Without this test it would match a target whose weakElement is also
  // -1.
  if (attackElement != -1) {
    if (attackElement == weakElement)
      element = 1.3f;
    else if (attackElement == resistedElement)
      element = 0.7f;
  }
  const float x = (attack - defence) * (critical ? 2.0f : 1.0f) * element;
  // The floor comes before the multiplier, so a multiplier cannot raise a hit that defence has
  // swallowed: attack 80 against defence 100 gives 1 even with a multiplier of 3.
  if (x < 1.0f) return 1.0f;
  const float y = x * multiplier;
  return y < 1.0f ? 1.0f : y;
}

// ---- power queries ----

float CCharacter::GetAttackPower(int) const {
  // Starts at the neutral factor, so the product is unchanged when no timed effect alters it.
  float up = 1.0f;
  SumTimedEffect(2, &up);
  return attack_ * up * (TestStatusBit(6) ? 2.0f : 1.0f);
}

float CCharacter::GetDefencePower() const {
  float up = 1.0f;
  SumTimedEffect(4, &up);
  // The timer decides, not the value: once it has run out, whatever is left in the buff slot is
  // replaced by the neutral 1.
  const float item = buffs_[1].time > 0.0f ? buffs_[1].value : 1.0f;
  return defence_ * up * item;
}

float CCharacter::GetDamageTakenRate() const {
  float up = 1.0f;
  SumTimedEffect(4, &up);
  // The inverse of defence as a rate: 200 gives 0.5 and 50 gives 2, while 0 skips the division and
  // gives 0. The buff slot that GetDefencePower multiplies in is left out here.
  const float base = defence_ * up;
  const float rate = base != 0.0f ? 100.0f / base : 0.0f;
  return TestStatusBit(7) ? rate * 0.5f : rate;
}

float CCharacter::GetAttackDownFactor() const {
  float f = 1.0f;
  SumTimedEffect(3, &f);
  return f;
}

bool CCharacter::IsNotHittable(int attackKind) const {
  // One reason is enough to refuse a hit, and nothing is changed by asking. The attack kind
  // matters in a single test further down, where kind 6 passes the guard flag; ReceiveHit handles
  // that flag itself before it calls this.
  if (combat_.hitLock != 0 || TestStatusBit(8)) return true;
  if (work_.state == 3) {
    int count = 0;
    const std::uint8_t* list = GetActionTableList(kHitDataTimedWindowList, &count);
    for (int i = 0; i < count; ++i) {
      // Entries are 64 bytes long: words 0 and 1 are a condition pair, word 2 the window
      // conditions, word 3 must be 0 for the entry to count, and words 4 and 5 hold the start and
      // end frames as floats.
      const auto* w = reinterpret_cast<const std::int32_t*>(list + static_cast<std::size_t>(i) * 64);
      if (w[3] != 0) continue;
      float start, end;
      std::memcpy(&start, &w[4], 4);
      std::memcpy(&end, &w[5], 4);
      if (!TestWindowConditions(w[2], nullptr) || !EvalConditionPair(w[0], w[1])) continue;
      // A negative start means the end of the running motion, and a negative end leaves the window
      // open. Start 10 with end 25 protects frames 10 to 25 inclusive; start 10 with end -1
      // protects from 10 on.
      if (start < 0.0f) start = MainMotionEnd(*this);
      if (start <= currentMotionFrame_ && (currentMotionFrame_ <= end || end < 0.0f)) return true;
    }
  }
  if (work_.state == 6) {
    switch (work_.subState) {
      case 13:
      case 36:
      case 37:
      case 39:
      case 40: return true;
      default: break;
    }
  }
  // This goes by the last action index and not by the state, so the protection lasts as long as
  // the index stays, whatever state the character is in.
  switch (lastActionIndex_) {
    case 214:
    case 218:
    case 219:
    case 220:
    case 221:
    case 222:
    case 223: return true;
    default: break;
  }
  // State 8 is the paired special, so neither the leader nor the partner can be hit while they are
  // in it.
  if (work_.state == 8 || work_.invulnerableTimer > 0.0f) return true;
  if (TestAbilityFlag(kAbilityGuard) && attackKind != 6) return true;
  return TestFlagB(1);
}

// ---- receiving a hit ----

bool CCharacter::ReceiveHit(CCast* attackCast, const Vec4& point, std::int32_t hitMask) {
  // A false result means the hit did not land and receivedHits_ is untouched. True means it was
  // recorded, which includes hits that do no damage because of an immunity.
  auto* attack = static_cast<CAtkObj*>(attackCast);
  if (!attack || attack->GetKind() != kCastAttack) return false;
  CCast* owner = attack->GetOwner();
  CCharacter* ownerChara = FilterCharacterCast(owner);
  CCharacter* attacker = FilterCharacterCast(attack->GetOwnerCharacter());
  // Owners that are not players share slot 0 of the cooldown.
  const int player = owner && owner->GetKind() == kCastPlayer && ownerChara ? owner->GetId() : 0;
  if (damageCtrl_.GetCooldownB(player) > 0.0f) return false;
  if (damageCtrl_.WasHitBy(*attack)) return false;

  const int kind = attack->GetActionId();
  // Handled before IsNotHittable so that a guarded hit still shows its effect. The guard refuses
  // every attack kind, and kind 6 also tells the attacker who guarded.
  if (TestAbilityFlag(kAbilityGuard)) {
    EffectSpawnRequest r;
    r.owner = this;
    r.effect = 12;
    r.position = *GetPosition();
    r.rotation = Vec4(0, 0, 0, 0);
    // Here the effect takes its height from the attack and faces against the attack's heading. In
    // the other branch it takes the owner's height and faces the owner.
    if (attack->GetFromOwner() == 0) {
      r.position.y = attack->GetPosition()->y + 105.0f;
      r.rotation.y = attack->GetRotation()->y + kPi;
    } else if (owner) {
      r.position.y = owner->GetPosition()->y + 125.0f;
      const float dx = owner->GetPosition()->x - GetPosition()->x, dz = owner->GetPosition()->z - GetPosition()->z;
      r.rotation.y = dx == 0.0f && dz == 0.0f ? 0.0f : std::atan2(dx, dz);
    }
    if (CVo3Ctrl* effects = GetVo3Ctrl()) effects->Spawn(r);
    if (kind == 6 && attacker) attacker->combat_.guardedBy = this;
    return false;
  }
  if (IsNotHittable(kind)) return false;

  // A reaction of kind 10 leaves the target in a long slow-down with this flag set (see
  // ApplyHitReaction). The next landed hit of another kind ends it early.
  if (work_.slowDownFlag && attack->GetReactionKind() != 10) {
    EndSlowDown(true);
    work_.slowDownFlag = 0;
  }
  // The timer restarts only on a counted hit, so hits close together form one step while a steady
  // stream still counts: after a counted hit at 0, one at 3 is skipped and one at 6 counts.
  if (work_.timerFloats[1] > 4.0f) {
    ++work_.hitSeriesCount;
    work_.timerFloats[1] = 0.0f;
  }
  const bool noDamage = SumTimedEffect(0, nullptr) || combat_.noDamage != 0;
  // Registered only after all refusals, so an attack stopped by a guard or a window can still land
  // on a later test. WasHitBy above relies on this entry.
  damageCtrl_.Add(attack);

  bool immune = false;
  if (GetKind() != kCastPlayer) {
    // Options 1 and 2 let only kind 4 or kind 5 do harm. Option 3 stops attacks with flag bit 0
    // unless they are of kind 6. An immune target still records the hit and its reaction.
    switch (GetQuestOption()) {
      case 1: immune = kind != 4; break;
      case 2: immune = kind != 5; break;
      case 3: immune = kind != 6 && (attack->GetFlags() & 1u) != 0; break;
      default: break;
    }
  }
  if (TestStatusBit(9)) immune = true;

  ReceivedHitRecord& h = receivedHits_;
  h.hitThisFrame = 1;
  // This mark makes ApplyPendingDamage set the hit points to 0, whatever the damage sum says.
  if (attacker && attacker->TestFlagB(3)) h.attackerFlag = 1;
  // Only damage the target takes is credited to the attacker: a hit that is
  // immune or meets the no-damage state credits nothing.
  float damage = 0.0f;
  const bool critical = false;
  if (!immune) {
    damage = ComputeDamage(attack->GetPower(), GetDefencePower(), critical, GetDamageMultiplier(),
                           attacker ? attacker->combat_.attackElement : -1, combat_.weakElement,
                           combat_.resistedElement);
    // Halved after ComputeDamage, so the result can fall below that function's floor: 1 becomes
    // 0.5.
    if (TestAbilityFlag(kAbilityHalfDamage)) damage *= 0.5f;
    if (!noDamage) attack->AddDamageToOwner(damage);
  }
  h.critical |= critical ? 1 : 0;
  h.damageSum += damage;
  h.rawAttackSum += attack->GetPower();
  // Point and mask are overwritten, not merged. With several hits in a frame the summed damage
  // goes to the parts named by the last one.
  h.hitPoint = point;
  h.hitMask = hitMask;
  if (!immune) {
    h.breakSum += attack->GetPower2();
    ++h.damagingHits;
  }
  // Clears the sums as a whole and not just this hit's share, so damage from earlier hits of the
  // same frame is dropped too.
  if (noDamage) {
    h.damageSum = 0.0f;
    h.breakSum = 0.0f;
    h.damagingHits = 0;
  }
  if (attacker) std::memcpy(h.statusChances, attacker->combat_.statusChances, sizeof h.statusChances);
  for (int i = 0; i < 6; ++i) h.statusBuildUp[i] += attack->GetStatusValues()[i];
  // Hit stop and shake do not add up; the largest value of the frame is kept, so 4 and 6 give 6.
  if (attack->GetTakenValue2() > h.hitStop) h.hitStop = attack->GetTakenValue2();
  if (attack->GetTakenValue1() > h.cameraShake) h.cameraShake = attack->GetTakenValue1();

  const int reaction = attack->GetReactionKind();
  // With equal levels the later hit replaces the earlier one, but a level 0 hit cannot displace
  // level 1: kind 2 followed by kind 0 stays 2. The empty record's kind -1 has level 0, so the
  // first hit always enters.
  if (ReactionLevel(h.reactionKind) <= ReactionLevel(reaction)) {
    h.attackPosition = *attack->GetPosition();
    h.attackRotation = *attack->GetRotation();
    // The range test keeps the shift defined for a 32-bit mask.
    if (kind >= 0 && kind < 32) h.kindsReceived |= 1u << kind;
    h.source = attack->GetHitTag();
    h.reactionKind = reaction;
    h.fromObject = attack->GetFromOwner() == 0 ? 1 : 0;
    if (ownerChara) h.attacker = ownerChara;
    if (!IsReactionSuppressed()) {
      h.flinchWithoutPush = 0;
      h.knockBackDecay = attack->GetKnockValue();
      combat_.reactionParameter = attack->GetKnockKind();
      const Vec4& kb = *attack->GetKnockVector();
      const float yaw = attack->GetRotation()->y;
      if (TestAbilityFlag(1) || TestAbilityFlag(2) || TestAbilityFlag(3)) {
        h.knockBackVelocity = Vec4(0, 0, 0, 0);
        h.knockBackStrength = 1.0f;
      } else {
        // Kinds 0 and 1 are flinches: they get no velocity, only a strength (a knock vector of
        // length 250 gives 2.5) and a direction class. The other kinds get a real push velocity.
        if (reaction == 0 || reaction == 1) {
          if (attack->GetKnockRelative()) {
            h.flinchWithoutPush = 1;
            combat_.hitDirectionClass = 0;
          } else {
            const Vec4 v = TurnY(kb, yaw);
            if (LengthSq(v) > 1.0f) {
              const float t = GetRotation()->y;
              const Vec4 f(std::sin(t), 0, std::cos(t), 0);
              const Vec4 side(std::sin(t + 1.5707964f), 0, std::cos(t + 1.5707964f), 0);
              const float len = std::sqrt(v.x * v.x + v.z * v.z);
              const Vec4 d = len > 0.0f ? Vec4(v.x / len, 0, v.z / len, 0) : Vec4(0, 0, 0, 0);
              const float fd = f.x * d.x + f.z * d.z;
              // Compares facing with push direction. A push within 60 degrees of straight back is
              // class 0, within 60 degrees of straight ahead class 2, and the sides are 1 and 3.
              // Facing +z and pushed along -z gives fd = -1, hence class 0. ApplyHitReaction adds
              // the class to a sub-state number.
              if (fd < -0.5f)
                combat_.hitDirectionClass = 0;
              else if (fd > 0.5f)
                combat_.hitDirectionClass = 2;
              else if (side.x * d.x + side.z * d.z < 0.0f)
                combat_.hitDirectionClass = 3;
              else
                combat_.hitDirectionClass = 1;
            } else {
              combat_.hitDirectionClass = 0;
            }
          }
          h.knockBackStrength = std::sqrt(LengthSq(kb)) / 100.0f;
          h.knockBackVelocity = Vec4(0, 0, 0, 0);
        } else {
          float turn = yaw;
          // A relative knock follows the attack's heading. Any other pushes outward from the
          // attack's position, whichever way the attack is turned.
          if (!attack->GetKnockRelative()) {
            const Vec4 e = Sub(*GetPosition(), *attack->GetPosition());
            turn = std::atan2(e.x, e.z);
          }
          Vec4 v = TurnY(kb, turn);
          // Keeps only the part of the push along the attack's axis and replaces the sideways part
          // by a tenth of the target's offset, towards the axis. A target 50 units to one side
          // gets a sideways speed of 5 back into line.
          if (attacker && attacker->sm_.pullFlag > 0) {
            const float a = yaw + kPi;
            const Vec4 u(std::sin(a), 0, std::cos(a), 0), s(std::cos(a), 0, -std::sin(a), 0);
            const Vec4 w(v.x, 0, v.z, 0);
            const Vec4 e = Sub(*GetPosition(), *attack->GetPosition());
            const float uw = u.x * w.x + u.z * w.z, se = s.x * e.x + s.z * e.z;
            v.x = u.x * uw + s.x * (-se * 0.1f);
            v.z = u.z * uw + s.z * (-se * 0.1f);
          }
          h.knockBackVelocity = v;
          h.knockBackStrength = 0.0f;
        }
        // Drops the target's own jump or fall speed, so the new push does not start on top of it.
        work_.velocity.y = 0.0f;
        work_.verticalVelocity = 0.0f;
        if (work_.noKnockUp == 1) h.knockBackVelocity.y = 0.0f;
      }
    }
  }
  // Damage and statuses are already recorded at this point; only the hit effects and the sound are
  // skipped.
  if (IsReactionSuppressed()) return true;

  for (int e : {attack->GetHitEffect1(), attack->GetHitEffect2()}) {
    if (e == -1) continue;
    Vec4 c = *GetPosition();
    c.y += GetHalfBodyHeight();
    const Vec4 d = Sub(*attack->GetPosition(), c);
    const float len = std::sqrt(LengthSq(d));
    if (len > 0.0f) {
      // Moves the effect from the middle of the body to its surface on the attack's side: radius
      // 40 and an attack 100 away give f = 0.4. An attack exactly at the centre leaves the effect
      // there.
      const float f = GetScaledBodyRadius() / len;
      c = Vec4(c.x + d.x * f, c.y + d.y * f, c.z + d.z * f, 1.0f);
    }
    if (work_.cameraManager) {
      const Vec4 eye = work_.cameraManager->GetLastEye();
      // Effects closer than 150 units to the camera's eye are left out, since they would fill the
      // view.
      if (LengthSq(Sub(c, eye)) < 22500.0f) continue;
    }
    EffectSpawnRequest r;
    r.owner = this;
    r.effect = e;
    r.position = Vec4(c.x, c.y, c.z, 1.0f);
    if (CVo3Ctrl* effects = GetVo3Ctrl()) effects->Spawn(r);
  }
  const std::int32_t cue = attack->GetHitSoundId();
  if (cue >= 0) {
    const Vec3 at{attack->GetPosition()->x, attack->GetPosition()->y, attack->GetPosition()->z};
    PlaySe3D(cue, 0, &at, nullptr);
  }
  return true;
}

// ---- applying the frame's hits ----

void CCharacter::ApplyPendingDamage() {
  ReceivedHitRecord& h = receivedHits_;
  if (h.hitThisFrame) {
    const int armour = combat_.armourCode;
    // Tells ApplyHitReaction how to treat poise: -1 forces a break, 1 spares it, 0 lets the
    // numbers decide. The order of tests matters: a break sum of 9999 gets through armour 1 but
    // not armour 2.
    int m = 0;
    if (IsDefeated())
      m = -1;
    else if (armour == 2)
      m = 1;
    else if (h.breakSum >= 9999.0f)
      m = -1;
    else if (armour == 1)
      m = 1;
    // Taken before any damage, so that a hit on an already defeated character does not count as a
    // second defeat.
    const bool wasAlive = !IsDefeated();
    const std::uint8_t critical = h.critical;
    float d = h.damageSum + work_.statusDamage;
    // Periodic status damage never gives the killing blow on its own.
    if (d >= GetHitPoints()) d -= work_.statusDamage;
    if (work_.noKnockUp == 1) {
      const Vec4 to = Sub(h.hitPoint, *GetPosition());
      const float y = YawFromVector(Vec4(to.x, 0, to.z, 0));
      int counted = 0;
      // Walks the stick history from the newest entry, and a value below -99 means no input. A
      // parry needs counted entries followed by such a gap, so a stick held through the whole
      // history does not parry.
      for (float a : work_.stickAngles) {
        if (a < -99.0f) {
          if (counted > 0) work_.parryMark = 1;
          break;
        }
        const float r = std::fmod(y - a, kPi);
        if (std::fabs(r) <= 6.28f) ++counted;
      }
      if (work_.parryMark) {
        SpawnCharacterEffect(12);
        AddSkillGauge(kSkillGaugeCap);
        d = 0.0f;
      }
      d = guard_.time > 0.0f ? 0.0f : d * GetDamageScale();
    }
    // Tested again because d now includes the status damage, which ReceiveHit's clearing of the
    // sums does not cover.
    if (SumTimedEffect(0, nullptr) || combat_.noDamage != 0) d = 0.0f;
    if (h.attackerFlag == 1) SetHitPoints(0.0f);
    if (!IsResultPhase()) {
      const int parts = GetPartCount() < kPartCount ? GetPartCount() : kPartCount;
      for (int i = 0; i < parts; ++i) {
        // Each marked part takes the full damage, not a share: mask 5 with d = 40 takes 40 from
        // part 0 and 40 from part 2.
        if (!(static_cast<std::uint32_t>(h.hitMask) >> i & 1u)) continue;
        AddToPartGauge(i, -d);
        // With state bit 12 set, a required part is lifted back to 1 and so cannot break.
        if (IsRequiredPart(i) && TestStateBit(12) && parts_[i].current.Get() <= 0.0f) parts_[i].current.Set(1.0f);
      }
      if (work_.brain) work_.brain->AddThreat(1, h.attacker);
    }
    if (GetKind() != kCastPlayer) {
      const int parts = GetPartCount() < kPartCount ? GetPartCount() : kPartCount;
      for (int i = 0; i < parts; ++i) {
        if (!(static_cast<std::uint32_t>(h.hitMask) >> i & 1u)) continue;
        Vec4 at;
        if (!GetPartPoint(i, at)) {
          at = *GetPosition();
          at.y += 100.0f;
        }
        if (g_hooks.showDamageNumber) g_hooks.showDamageNumber(this, static_cast<int>(d), critical, at);
      }
    }
    if (wasAlive && IsDefeated()) {
      PlayVoice(0, -1, 0);
      if (combat_.deathCallback) combat_.deathCallback(combat_.deathArgument, 0);
      if (GetKind() != kCastPlayer) ++g_frameEnemyDefeats;
    }
    if (h.reactionKind != -1) {
      if (TestAbilityFlag(4)) h.statusBuildUp[4] = 0.0f;
      for (int i = 0; i < 6; ++i)
        if (h.statusBuildUp[i] > 0.0f) AddStatusBuildUp(i, h.statusBuildUp[i]);
      RollHitStatuses();
      // Read after the statuses of this hit have been rolled, so that one gained just now already
      // forces the break.
      if (TestStatusBit(4)) m = -1;
      ApplyHitReaction(m);
    }
    std::memset(static_cast<void*>(&receivedHits_), 0, sizeof receivedHits_);
    // Zero is a valid reaction kind, so the cleared record needs -1 to mean that no reaction is
    // waiting.
    receivedHits_.reactionKind = -1;
  }

  DealtHitRecord& dealt = combat_.dealtHits;
  if (dealt.dealt) {
    StartSlowDown(dealt.hitStop, 0.05f, true);
    if (IsCameraTarget()) {
      if (dealt.hitCount > 0) {
        // The zoom grows by 0.025 per hit, so 10 hits give 1.25, and it stops at 2.5, reached with
        // 60 hits. A larger zoom that is already waiting is kept.
        float z = static_cast<float>(dealt.hitCount) * 0.025f + 1.0f;
        if (z > 2.5f) z = 2.5f;
        if (z > combat_.pendingCameraImpulse) combat_.pendingCameraImpulse = z;
      }
      if (dealt.cameraShake > 0.0f) work_.cameraManager->Shake(dealt.cameraShake, 16.0f, true, nullptr);
    }
    dealt = DealtHitRecord{};
    combat_.attackLanded[0] = combat_.attackLanded[1] = 1;
  }
  // The zoom waits until the hit stop and any slow motion are over; -1 then marks that none is
  // waiting.
  if (IsCameraTarget() && combat_.pendingCameraImpulse > 0.0f && work_.slowDownTimer <= 0.0f && !IsSlowMotionActive()) {
    work_.cameraManager->Zoom(combat_.pendingCameraImpulse, 40.0f, 25.0f);
    combat_.pendingCameraImpulse = -1.0f;
  }
}

// Must run before the caller clears receivedHits_. Poise is settled first because the choice
// between staggering and resisting reads the break timer that may start here. The push is taken
// over last.
void CCharacter::ApplyHitReaction(int m) {
  ReceivedHitRecord& h = receivedHits_;
  work_.poiseRegenDelay[0] = 60.0f;
  work_.poiseRegenDelay[1] = 1000.0f;
  if (m != 1) {
    const CCharacter* attacker = h.attacker;
    // Poise is lost by the damage formula with break power as the attack, so any positive break
    // sum costs at least 1 unless m is 1.
    AddPoise(-ComputeDamage(h.breakSum, GetDefencePower(), false, GetDamageMultiplier(),
                            attacker ? attacker->combat_.attackElement : -1, combat_.weakElement,
                            combat_.resistedElement));
  }
  // A break does not restart while one is running, and a character with poiseMax_ of 0 cannot
  // enter it.
  if ((poise_ <= 0.0f || m == -1) && work_.poiseBreakTimer <= 0.0f && poiseMax_ > 0.0f) {
    work_.poiseBreakTimer = 120.0f;
    work_.poiseRefillDelay = 0.0001f;
  }
  if (work_.stance != 2 && work_.hitShakeTimer <= 0.0f && !TestAbilityFlag(2) && !TestAbilityFlag(3)) {
    RandomGen& rng = GetRandomGen();
    Vec4 v(rng.RangeF(-1.0f, 1.0f), 0.0f, rng.RangeF(-1.0f, 1.0f), 0.0f);
    if (LengthSq(v) <= 0.0001f) v.x = 1.0f;
    const float len = std::sqrt(LengthSq(v));
    // The shake is the mean of damage and break, at most 30: 20 and 10 give 15. The direction is
    // random, and a draw too close to zero was replaced above so that the division by its length
    // holds.
    float size = (h.damageSum + h.breakSum) / 2.0f;
    if (size > 30.0f) size = 30.0f;
    SetPushVector(Scaled(v, size / len), 12.0f);
  }
  bool o = true;
  if (work_.state == 6) {
    const Vec4& cur = work_.knockBack;
    const Vec4& nw = h.knockBackVelocity;
    // During a running reaction a new push takes over only if it is longer or reverses the
    // vertical direction; otherwise the current one goes on.
    o = LengthSq(nw) > LengthSq(cur) || (cur.y > 0.0f && nw.y < 0.0f) || (cur.y < 0.0f && nw.y > 0.0f);
  }
  const bool dead = IsDefeated();
  const bool immune = TestFlagB(2) || TestStatusBit(9);
  const bool held = TestStatusBit(4) || TestStatusBit(2);
  const bool guard = work_.noKnockUp != 0;
  const bool inGuardReaction = IsInState(6, 49);
  bool resisting = true;
  if (m != 1 && work_.poiseBreakTimer > 0.0f) resisting = false;
  if (TestStatusBit(9)) resisting = true;
  int voice = 1;
  if (guard) {
    if (!dead && !inGuardReaction) ChangeState(6, 49, work_.cameraManager, -1, 0);
  } else if (inGuardReaction || (!dead && (resisting || immune || held || !o))) {
    // A hit that does not stagger asks for attack 16 instead. If that starts, the voice, push, hit
    // stop and shake below are all skipped.
    const bool started = RequestAttack(16);
    combat_.recoveryCounter = 1;
    if (started) return;
  } else {
    combat_.lastAttacker = h.attacker;
    if (h.flinchWithoutPush) {
      const Vec4& kb = h.knockBackVelocity;
      // Such a flinch carries a zero push, so the atan2 term is 0 and the character turns to face
      // against the attack's heading.
      const Vec4 r(0, h.attackRotation.y + std::atan2(kb.x, kb.z) + kPi, 0, 0);
      SetRotation(r);
      work_.spawnRotation = r;
    }
    const int k = h.reactionKind;
    if (k == 2 || k == 3) {
      ChangeState(6, 14, work_.cameraManager, -1, 0);
    } else if (k == 7) {
      ChangeState(6, 18, work_.cameraManager, -1, 0);
    } else if (k != 10) {
      if (work_.knockBack.y > 16.0f || work_.stance == 2) {
        ChangeState(6, 18, work_.cameraManager, -1, 0);
      } else if (dead && !IsAltUpdate()) {
        ChangeState(7, 0, work_.cameraManager, -1, 0);
      } else {
        // Sub-states 2 to 5 are the flinches of kind 0 by direction and 6 to 9 those of kind 1:
        // class 3 with kind 1 gives 9. Without a motion for it the character returns to neutral.
        const int s = 2 + combat_.hitDirectionClass + (k == 1 ? 4 : 0);
        if (HasStateMotion(6, s))
          ChangeState(6, s, work_.cameraManager, -1, 0);
        else
          SetNeutral();
      }
    }
    if (k == 2 || k == 3 || k == 7 || k == 8) {
      const Vec4 d = Sub(h.attackPosition, *GetPosition());
      SetRotation(Vec4(0, std::atan2(d.x, d.z), 0, 0));
      ClearStatus(4);
      voice = 2;
    }
  }
  if (TestStatusBit(9)) return;
  if (!dead) PlayVoice(voice, 10, 0);
  const bool footing = work_.poiseBreakTimer <= 0.0f || TestFlagB(2);
  if (o) {
    work_.knockBackDecay = h.knockBackDecay;
    work_.knockBack = h.knockBackVelocity;
    // A character that keeps its footing or is held only slides: (60, 40, 80) loses its height,
    // and its length of 100 is halved to (30, 0, 40). A defeated one takes the full push.
    if ((footing || held) && !dead) {
      Vec4& kb = work_.knockBack;
      kb.y = 0.0f;
      const float len = std::sqrt(LengthSq(kb));
      if (len > 1.0f) kb = Scaled(kb, 0.5f);
    } else {
      work_.moveFactor = h.knockBackStrength;
    }
  }
  if (h.reactionKind == 10) {
    work_.slowDownFlag = 1;
    StartSlowDown(240.0f, 0.015f, true);
  } else {
    StartSlowDown(h.hitStop, 0.05f, true);
  }
  // Being hit cancels a zoom still waiting from this character's own hits.
  combat_.pendingCameraImpulse = -1.0f;
  if (IsCameraTarget() && h.cameraShake > 0.0f) work_.cameraManager->Shake(h.cameraShake, 16.0f, true, nullptr);
}

// ---- the attacker's side ----

void CCharacter::OnAttackHit(CCast* target, CAtkObj* attack) {
  if (!target || !attack || target->GetKind() >= 10) return;
  AttackResultRecord& r = attackResult_;
  const int reaction = attack->GetReactionKind();
  if (reaction >= 2 && reaction <= 8) {
    Vec4 v = *attack->GetKnockVector();
    // Height counts half, and the limits are squares of 60, 45, 30, 15 and 5. A knock of (30, 40,
    // 0) becomes (30, 20, 0), squared length 1300, and scores 4.
    v.y *= 0.5f;
    const float l = LengthSq(v);
    if (l > 3600.0f)
      r.knockBackScore += 6;
    else if (l > 2025.0f)
      r.knockBackScore += 5;
    else if (l > 900.0f)
      r.knockBackScore += 4;
    else if (l > 225.0f)
      r.knockBackScore += 3;
    else if (l > 25.0f)
      r.knockBackScore += 1;
  }
  CCharacter* c = FilterCharacterCast(target);
  bool defeats = false;
  if (c) {
    if (GetKind() == kCastPlayer && c->GetKind() == kCastEnemy && actionNumber_ != 214 && actionNumber_ != 218 &&
        actionNumber_ != 220 && actionNumber_ != 221 && actionNumber_ != 222 && work_.state != 8)
      AddSpecialGauge(0.5f);
    // The target's hit points fall only in its own ApplyPendingDamage, so the defeat is predicted
    // from its last damage.
    defeats = c->GetHitPoints() > 0.0f && c->GetHitPoints() - c->GetLastDamage() <= 0.0f;
    if (c->work_.undying && attack->GetPower() < 70000.0f) defeats = false;
    if (defeats) {
      // Only the first six targets are stored while the count runs on, so a reader of the list
      // must stop at six.
      if (r.defeatCount >= 0 && r.defeatCount < 6) r.defeatedTargets[r.defeatCount] = c;
      ++r.defeatCount;
    }
    ++r.hitCount;
  }
  if (attack->GetDealtValue() > r.bestTiming) r.bestTiming = attack->GetDealtValue();
  // These totals use the attack's power, not the damage after defence. An already defeated
  // character adds nothing, and a target that is no character adds to the total but leaves
  // lastDamage alone.
  if (c && !c->IsDefeated()) {
    r.damageDealt += attack->GetPower();
    r.lastDamage = attack->GetPower();
  } else if (!c) {
    r.damageDealt += attack->GetPower();
  }
  r.lastAttackKind = attack->GetActionId();
  r.lastHitStop = attack->GetTakenValue2();
  r.hitFlag = 1;
  // The frame's dealt-hit record: this character's own hit stop and camera
  // shake, applied in its next update.
  DealtHitRecord& d = combat_.dealtHits;
  d.dealt = 1;
  ++d.hitCount;
  if (attack->GetTakenValue1() > d.cameraShake) d.cameraShake = attack->GetTakenValue1();
  if (attack->GetTakenValue2() > d.hitStop) d.hitStop = attack->GetTakenValue2();
}

void CCharacter::HitCallback(CCast* owner, CCast* target, CAtkObj* attack) {
  // The owner need not be a character; the shot pool is told of the hit either way.
  if (CCharacter* c = FilterCharacterCast(owner)) c->OnAttackHit(target, attack);
  ShotPoolNotifyHit(attack);
}

void CCharacter::PushStickAngle(const Vec4& stick) {
  // Shifts from the back so that each entry is copied before it is overwritten; index 0 is the
  // newest.
  for (int i = kStickHistory - 1; i > 0; --i) work_.stickAngles[i] = work_.stickAngles[i - 1];
  // Stays in place for an idle stick or an invalid angle, and forms the gap that the parry test
  // looks for.
  work_.stickAngles[0] = kNoStickAngle;
  if (std::fabs(stick.x) < 0.0001f && std::fabs(stick.y) < 0.0001f) return;
  const float len = std::sqrt(stick.x * stick.x + stick.y * stick.y);
  const float dx = stick.x / len, dy = stick.y / len;
  Vec4 eye(0, 0, 0, 0), target(0, 0, 0, 0);
  if (work_.cameraManager) {
    eye = work_.cameraManager->GetLastEye();
    target = work_.cameraManager->GetLastTarget();
  }
  // Turns the stick into a world yaw by adding the camera's heading. With the camera looking along
  // +z, stick (0, -1) gives 0, straight away from the camera.
  const float a = std::atan2(-dx, -dy) + std::atan2(target.x - eye.x, target.z - eye.z);
  if (!std::isnan(a)) work_.stickAngles[0] = a;
}

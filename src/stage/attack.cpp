/*
 * Runs attack volumes and the combo bookkeeping of whoever makes them. A controller owns a fixed
 * pool; Spawn fills a free entry from AttackParams, links it to its owner and lists it. While its
 * life lasts the attack registers itself on each Update, and OnHit offers a contact to the target,
 * then feeds drain, combo, value and blur. The controller ends a combo when its window runs out
 * and unlists dead attacks, whose pool entries are then used again. Spawn needs an earlier
 * successful Init with a positive capacity.
 */
#include "stage/attack.h"

#include <new>

#include "base/log.h"
#include "core/region.h"
#include "graphics/screen_blur.h"
#include "stage/cast_list.h"
#include "stage/field_collision.h"
#include "stage/shot.h"
#include "stage/quest_state.h"
#include "stage/stage_hooks.h"

namespace {
// Allocation and release of the pool must name the same region.
constexpr MemoryRegionId kPoolRegion = 4;

// Multiplies the offset as a row vector and adds the translation in row 3, so a zero offset yields
// the bone's own position. The w of the result is 0.
Vec4 TurnByMatrix(const Vec4& o, const Mat44& m) {
  return Vec4(o.x * m.r[0].x + o.y * m.r[1].x + o.z * m.r[2].x + m.r[3].x,
              o.x * m.r[0].y + o.y * m.r[1].y + o.z * m.r[2].y + m.r[3].y,
              o.x * m.r[0].z + o.y * m.r[1].z + o.z * m.r[2].z + m.r[3].z, 0);
}
}  // namespace

AttackParams::AttackParams()
    : position(0, 0, 0, 0), rotation(0, 0, 0, 0), knockVector(0, 0, 0, 0), offsetA(0, 0, 0, 0), offsetB(0, 0, 0, 0) {}

// --- CAtkObj ---

void CAtkObj::ClearAttackPart() {
  // Init and Release both come through here, so an unused entry keeps no pointer to an owner, a
  // controller or a condition table.
  actionId_ = reserved_ = reactionKind_ = fromOwner_ = mode_ = 0;
  flags_ = 0;
  power_ = critRate_ = power2_ = power3_ = 0;
  for (float& v : statusValues_) v = 0;
  knockVector_ = Vec4(0, 0, 0, 0);
  knockValue_ = 0;
  knockRelative_ = knockKind_ = 0;
  value_ = blurDuration_ = blurStrength_ = 0;
  blurValue2_ = blurValue4_ = 0;
  life_ = dealtValue_ = takenValue1_ = takenValue2_ = 0;
  hitsLeft_ = 0;
  hitSound_ = hitSoundSet_ = nullptr;
  hitEffect1_ = hitEffect2_ = 0;
  serial_ = 0;
  alive_ = false;
  hitTag_ = conditionIndex_ = 0;
  owner_ = ownerCharacter_ = nullptr;
  conditionTable_ = nullptr;
  controller_ = nullptr;
  radiusFactor_ = 0;
  offsetA_ = offsetB_ = pointA_ = pointB_ = Vec4(0, 0, 0, 0);
  boneA_ = boneB_ = 0;
}

void CAtkObj::Init() {
  CCast::Init();
  ClearAttackPart();
  // Set after the base Init and the clearing, so that neither can overwrite the kind and state
  // bits chosen here.
  SetKind(kCastAttack);
  ClearStateBit(kCastContacts);
  ClearStateBit(kCastBuildsMatrix);
}

void CAtkObj::Release() {
  CCast::Release();
  ClearAttackPart();
}

void CAtkObj::Update(float) {
  if (!alive_) return;
  // The test comes before the countdown, so a life of 0 still registers once: with a frame time of
  // 1 it drops to -1 and the attack dies in the same call. A life that starts negative never
  // registers.
  if (life_ >= 0) {
    UpdateSweepBox();
    RegisterAttackObject(this);
    life_ -= GetStageFrameTime();
  }
  if (life_ < 0) alive_ = false;
}

void CAtkObj::Animate() {
  CCast::Animate();
  UpdateSweepBox();
  StoreHome();
}

void CAtkObj::Attach(const Vec4& position) {
  SetPosition(position);
  // Only shape kind 1 with an owner character follows bones: each end of the capsule is its offset
  // carried through its own bone's matrix. Other shapes just move.
  if (GetShapeKind() != 1 || !ownerCharacter_) return;
  Mat44 a, b;
  ownerCharacter_->GetModelNodeMatrix(a, 2, boneA_);
  ownerCharacter_->GetModelNodeMatrix(b, 2, boneB_);
  pointA_ = TurnByMatrix(offsetA_, a);
  pointB_ = TurnByMatrix(offsetB_, b);
}

// Copies the parameters but sets no owner, controller or serial; Spawn adds those afterwards. The
// hit sounds and the condition table are kept as pointers, so that data must outlive the attack.
void CAtkObj::Start(const AttackParams& p) {
  SetPosition(p.position);
  SetRotation(p.rotation);
  CCast::SetBodyRadius(p.radius);
  SetFanAngle(p.fanAngle);
  SetBodyHeight(p.height);
  SetShapeKind(p.shapeKind);
  actionId_ = p.actionId;
  reserved_ = p.reserved;
  reactionKind_ = p.reactionKind;
  fromOwner_ = p.fromOwner;
  mode_ = p.mode;
  flags_ = p.flags;
  power_ = p.power;
  critRate_ = p.critRate;
  power2_ = p.power2;
  power3_ = p.power3;
  for (int i = 0; i < 6; ++i) statusValues_[i] = p.statusValues[i];
  knockVector_ = p.knockVector;
  knockValue_ = p.knockValue;
  knockRelative_ = p.knockRelative;
  knockKind_ = p.knockKind;
  value_ = p.value;
  blurDuration_ = p.blurDuration;
  blurValue2_ = p.blurValue2;
  blurStrength_ = p.blurStrength;
  blurValue4_ = p.blurValue4;
  life_ = p.life;
  dealtValue_ = p.dealtValue;
  takenValue1_ = p.takenValue1;
  takenValue2_ = p.takenValue2;
  hitsLeft_ = p.hitsLeft;
  hitSound_ = p.hitSound;
  hitSoundSet_ = p.hitSoundSet;
  hitEffect1_ = p.hitEffect1;
  hitEffect2_ = p.hitEffect2;
  hitTag_ = p.hitTag;
  conditionIndex_ = p.conditionIndex;
  conditionTable_ = p.conditionTable;
  offsetA_ = p.offsetA;
  offsetB_ = p.offsetB;
  boneA_ = p.boneA;
  boneB_ = p.boneB;
  alive_ = true;
  radiusFactor_ = p.radiusFactor;
  // Until a capsule is attached to its owner's bones it spans the volume's
  // own capsule.
  pointA_ = capsuleBottom_;
  pointB_ = capsuleTop_;
}

void CAtkObj::OnHit(CCast& target, const Vec4& contact, std::int32_t groups) {
  // An attack with no hits left does nothing more, and a contact that the target refuses costs no
  // hit and earns no combo.
  if (hitsLeft_ == 0) return;
  if (!target.ReceiveHit(this, contact, groups)) return;
  const StageCharacterHooks& hooks = GetStageCharacterHooks();
  if (ownerCharacter_ && hooks.drainPercent) {
    const float percent = hooks.drainPercent(ownerCharacter_);
    if (percent > 0) {
      // Read after ReceiveHit has run: a drain of 10 percent on a last damage of 250 adds 25 to
      // the gauge.
      const float amount = percent * 0.01f * target.GetLastDamage();
      if (amount > 0 && hooks.addGauge) hooks.addGauge(ownerCharacter_, amount, 0);
    }
  }
  if (controller_) {
    // Each set bit counts as a hit of its own: groups 5 (bits 0 and 2) adds two to the combo and 2
    // * value_ twice. The unsigned copy makes the shift bring in zeros, so the loop can end early
    // even when bit 31 was set.
    const std::uint32_t mask = static_cast<std::uint32_t>(groups);
    for (int bit = 0; bit < 32 && (mask >> bit) > 0; ++bit) {
      if (!(mask >> bit & 1u)) continue;
      controller_->AddCombo(1);
      controller_->AddValue(2.0f * value_);
    }
    // One hit is used up per call, however many bits were set, and only in counted mode.
    if (mode_ == kAttackCounted && --hitsLeft_ == 0) alive_ = false;
  }
  if (blurDuration_ > 0) {
    CBlur& blur = GetBlur();
    blur.SetColor(nullptr);
    blur.Start(blurDuration_, static_cast<float>(blurValue2_), blurStrength_, static_cast<float>(blurValue4_), 1, 0);
  }
  // The filter's result may be null, which RecordHit ignores.
  if (controller_) controller_->RecordHit(StageFilterCharacter(&target), this);
}

void CAtkObj::AddDamageToOwner(float damage) {
  // OnHit raises the combo count but adds no damage; the controller's damage sums grow through
  // this call.
  if (controller_) controller_->AddDamage(damage);
}

std::int32_t CAtkObj::GetHitSoundId() const {
  // The sound set wins over the plain list and is resolved by the ground at the attack's position;
  // with neither, the result is -1.
  if (hitSoundSet_) return GroundMaterialEffect(hitSoundSet_, position_);
  return hitSound_ ? hitSound_[0] : -1;
}

// --- CAtkCtrl ---

CAtkCtrl::~CAtkCtrl() { Release(); }

void CAtkCtrl::ClearCounters() {
  // Restarts the serials too, which Reset does not do: after a Reset, new attacks go on counting.
  serialCounter_ = comboCount_ = maxCombo_ = 0;
  comboDamage_ = lastComboDamage_ = totalDamage_ = comboTimer_ = holdTimer_ = valueTotal_ = 0;
  comboHeld_ = false;
}

bool CAtkCtrl::Init(int capacity, CCast** buffer, int ignored) {
  // Releasing first lets Init be called again on a controller in use. A capacity of 0 succeeds
  // without a pool, and Spawn then returns false.
  Release();
  if (!CCasts::Init(capacity, buffer, ignored)) return false;
  ClearCounters();
  if (capacity_ <= 0) return true;
  void* block = RegionAlloc(kPoolRegion, static_cast<std::int32_t>(sizeof(CAtkObj) * capacity_), 16);
  if (!block) {
    LOG_ERROR("stage", "no memory for a pool of %d attack objects", capacity_);
    CCasts::Release();
    return false;
  }
  pool_ = static_cast<CAtkObj*>(block);
  for (int i = 0; i < capacity_; ++i) {
    // The region hands out raw memory, so each entry is constructed in place, and Release has to
    // call the destructors itself.
    new (&pool_[i]) CAtkObj();
    pool_[i].Init();
  }
  return true;
}

void CAtkCtrl::Release() {
  if (pool_) {
    // The array may still list pool entries: empty it before they go.
    CCasts::Clear();
    // Needs capacity_ as it was at allocation, so the base Release waits until the pool is gone.
    for (int i = 0; i < capacity_; ++i) pool_[i].~CAtkObj();
    RegionFree(kPoolRegion, pool_);
    pool_ = nullptr;
  }
  ClearCounters();
  CCasts::Release();
}

void CAtkCtrl::Update(float) {
  const float s = GetStageFrameTime();
  // A held combo does not count down; otherwise count and damage start again from zero once the
  // window has run out.
  if (comboTimer_ >= 0 && !comboHeld_) {
    comboTimer_ -= s;
    if (comboTimer_ < 0) {
      lastComboDamage_ = comboDamage_;
      comboTimer_ = 0;
      comboCount_ = 0;
      comboDamage_ = 0;
    }
  }
  if (maxCombo_ < comboCount_) maxCombo_ = comboCount_ > kComboCap ? kComboCap : comboCount_;
  if (holdTimer_ > 0) {
    holdTimer_ -= s;
    if (holdTimer_ < 0) holdTimer_ = 0;
  }
  for (int i = 0; i < capacity_; ++i) {
    auto* o = static_cast<CAtkObj*>(items_[i]);
    // Takes the attack off the list only; the object stays constructed in the pool.
    if (o && !o->IsAlive()) RemoveAt(i);
  }
  CCasts::Update(s);
}

void CAtkCtrl::Reset(bool full) {
  CCasts::Clear();
  comboCount_ = 0;
  lastComboDamage_ = comboDamage_ = comboTimer_ = holdTimer_ = valueTotal_ = 0;
  comboHeld_ = false;
  // Spawn refuses an entry that is still alive, so all of them must be marked dead for the pool to
  // be usable again.
  for (int i = 0; pool_ && i < capacity_; ++i) pool_[i].SetAlive(false);
  if (full) {
    maxCombo_ = 0;
    totalDamage_ = 0;
  }
  // The owner's shots end with it (a shot's attack object lives in this pool).
  if (ownerCharacter_) ShotPoolEndOwner(ownerCharacter_);
}

bool CAtkCtrl::Spawn(const AttackParams& params, CAtkObj** out) {
  if (out) *out = nullptr;
  // The free list slot also picks the pool entry of the same index.
  const int i = FindFree();
  if (i < 0 || !pool_) return false;
  CAtkObj& o = pool_[i];
  if (o.IsAlive()) return false;
  o.Start(params);
  o.SetOwner(owner_);
  o.SetOwnerCharacter(ownerCharacter_);
  o.SetController(this);
  o.SetSerial(NextSerial());
  if (Add(&o) < 0) return false;
  if (out) *out = &o;
  return true;
}

std::uint32_t CAtkCtrl::NextSerial() {
  if (!owner_) return 0;
  // The owner's kind sits in the top byte above the counter: kind 2 with counter 5 gives
  // 0x02000005.
  const std::uint32_t serial = static_cast<std::uint32_t>(owner_->GetKind()) << 24 | serialCounter_;
  // The 16-bit counter wraps: an attack made 65536 spawns later shares the
  // serial of an old one, which is long gone from every damage record.
  serialCounter_ = (serialCounter_ + 1) & 0xffffu;
  return serial;
}

void CAtkCtrl::AddCombo(std::uint32_t n) {
  // Compares before adding so the sum cannot overflow: at two below the cap, adding 5 gives the
  // cap. The second test covers n above the cap, where the unsigned subtraction wraps. Each call
  // also restarts the window.
  comboCount_ = kComboCap - n < comboCount_ || n > kComboCap ? kComboCap : comboCount_ + n;
  comboTimer_ = comboWindow_;
}

void CAtkCtrl::AddDamage(float damage) {
  // Both sums are capped separately, since the combo's restarts with each combo and the total runs
  // on until a full Reset or ClearCounters.
  comboDamage_ += damage;
  if (comboDamage_ > kDamageCap) comboDamage_ = kDamageCap;
  totalDamage_ += damage;
  if (totalDamage_ > kDamageCap) totalDamage_ = kDamageCap;
}

void CAtkCtrl::RecordHit(CCast* target, CAtkObj* attack) {
  if (!target || !attack || !ownerCharacter_) return;
  const StageCharacterHooks& hooks = GetStageCharacterHooks();
  // The hook receives the owner character, the callback below the plain owner; either may be
  // unset.
  if (hooks.onHitTarget) hooks.onHitTarget(ownerCharacter_, target);
  if (hitCallback_) hitCallback_(owner_, target, attack);
}

/*
 * Runs a fixed pool of shots that fly, home in on a target, bounce or end on contact, and may
 * finish in a burst. ShotPoolAlloc comes first, then the field and camera setters, and ShotPoolAdd
 * starts a shot in a free record. ShotPoolUpdate steps the active records: phase 0 steers, moves
 * and carries the attack object and effect along, phase 1 waits out the burst. Hits come back
 * through ShotPoolNotifyHit, which finds the record by its attack object. Freeing a record only
 * clears its active mark, and the shared live count catches up in a later update.
 */
#include "stage/shot.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/region.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/cvo3_ctrl.h"
#include "sound/positional_sound.h"
#include "stage/attack.h"
#include "stage/cast.h"
#include "stage/field_collision.h"
#include "stage/field_ctrl.h"
#include "stage/stage_hooks.h"

static_assert(std::is_trivially_copyable_v<ShotRecord>, "shot records are cleared as bytes");

namespace {

constexpr MemoryRegionId kShotRegion = 4;
constexpr float kPi = 3.14159265f;
// Half the side of the square that bounds shots in x and z when no field controller is set.
constexpr float kFixedBox = 3100.0f;

ShotRecord* g_pool = nullptr;
// May run ahead of the records really active, because freeing one does not lower it.
int g_live = 0;
ShotCharacterHooks g_hooks;

float TimeScale() { return g_hooks.timeScale ? g_hooks.timeScale() : 1.0f; }

Vec4 Normalized(const Vec4& v) {
  Vec4 out;
  return Vec3Normalize(out, v);
}

bool IsFiniteVec(const Vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Visits the active records in index order, stopping once as many as the
// live count have been seen.
template <class F>
int ForActive(F f) {
  if (!g_pool) return 0;
  int seen = 0;
  for (int i = 0; i < kShotPoolSize && seen < g_live; ++i) {
    if (!g_pool[i].active) continue;
    // Counted before f runs, because f may free the record.
    ++seen;
    f(g_pool[i]);
  }
  return seen;
}

}  // namespace

// The hooks may be left partly empty; each is tested before it is called.
void SetShotCharacterHooks(const ShotCharacterHooks& hooks) { g_hooks = hooks; }

// Kind 1 follows the base power, so 100 gives 25, and is capped at 48 from 192 up; kinds 2 to 6
// are fixed values and the rest give 0.
float ValueByKind(std::int32_t kind, float base) {
  switch (kind) {
    case 1: return std::fmin(base / 4.0f, 48.0f);
    case 2: return 3.0f;
    case 3: return 6.0f;
    case 4: return 12.0f;
    case 5: return 24.0f;
    case 6: return 48.0f;
    default: return 0.0f;
  }
}

// Numbers from 65536 to 65541 are codes and other numbers stand for themselves, so 5 returns 5.
// Code 65536 follows the base power: 75 gives 10, capped at 14 from 105 up.
float ValueByCode(float code, float base) {
  const auto is = [code](float v) { return std::fabs(code - v) < 0.001f; };
  if (is(65536.0f)) return std::fmin(base / 7.5f, 14.0f);
  if (is(0.0f)) return 0.0f;
  if (is(65537.0f)) return 1.0f;
  if (is(65538.0f)) return 2.0f;
  if (is(65539.0f)) return 4.0f;
  if (is(65540.0f)) return 6.0f;
  if (is(65541.0f)) return 14.0f;
  return code;
}

Vec4 RotationFromDirection(const Vec4& direction) {
  const Vec4 n = Normalized(Vec4{direction.x, direction.y, direction.z, 0.0f});
  // Pitch is the unit direction's y times minus a quarter turn: level gives 0, straight up -pi/2.
  // Yaw runs from +z towards +x, so +x gives pi/2.
  return Vec4{n.y * (-kPi / 2.0f), std::atan2(n.x, n.z), 0.0f, 0.0f};
}

// ---- one record ---------------------------------------------------------------

void ShotRecord::Clear() {
  // The step survives the wipe, but the controller pointers do not, so the pool setters must run
  // after a Clear.
  const float keep = step;
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  step = keep;
  // Zero counts as a real effect handle in the tests here, so "none" has to be -1.
  effectHandle = -1;
  hitTag = -1;
  powerScale = 1.0f;
}

// Leaves the attack object and the effect as they are; a caller that wants them gone ends them
// first.
void ShotRecord::Free() {
  active = 0;
  attack = nullptr;
}

void ShotRecord::KillAttack() {
  if (attack && attack->IsAlive()) attack->SetAlive(false);
  // Forgetting the object also keeps its later hits from matching this record.
  attack = nullptr;
}

// Expects attackCtrl to be set already, and leaves fieldCtrl and cameraManager as the pool setters
// wrote them.
void ShotRecord::Start(CCast* shooter, const ShotParams& p, const ShotBurstParams* b, float scale) {
  active = 1;
  phase = 0;
  effectKey = p.effectKey;
  gravity = p.gravity;
  endOnContact = p.endOnContact;
  attackInFlight = p.attackInFlight;
  hitCount = rearm = 0;
  rearmTimer = 0.0f;
  owner = shooter;
  position = p.position;
  rotation = RotationFromDirection(p.direction);
  this->scale = Vec4{1, 1, 1, 1};
  // The direction is not normalized here, so its length scales the speed.
  velocity = Vec4{p.direction.x * p.speed, p.direction.y * p.speed, p.direction.z * p.speed, 0.0f};
  life = initialLife = p.life;
  values = p.attack;
  shape = p.shape;
  homing = p.homing;
  // The turn rate and the cone arrive in degrees and are kept in radians.
  homing.x *= kPi / 180.0f;
  // HomingScore undoes this conversion and uses the result as a distance, so 500 in the data is a
  // range of 500.
  homing.z *= kPi / 180.0f;
  homingCone = p.homingCone * kPi / 180.0f;
  homingPreference = p.homingPreference;
  hitTag = p.hitTag;
  powerScale = scale;
  EffectSpawnRequest request;
  request.effect = effectKey;
  request.position = position;
  request.rotation = rotation;
  effectHandle = GetVo3Ctrl()->Spawn(request);
  attack = nullptr;
  // Comes after the fields above because SpawnAttack reads the position, rotation, values, shape,
  // life, tag and power scale.
  if (attackInFlight) SpawnAttack();
  // Without burst parameters the old burst data stays in the record, so hasBurst must be tested
  // before reading it.
  hasBurst = b ? 1 : 0;
  if (b) burst = *b;
}

bool ShotRecord::SpawnAttack() {
  // Cleared first, so a missing controller leaves no old attack object behind.
  attack = nullptr;
  if (!attackCtrl) return false;
  AttackParams a;
  a.position = position;
  a.rotation = rotation;
  // A base power of 200 at scale 1 gives a power of 20 and a value of 2.5.
  a.power = static_cast<float>(values.basePower) * 0.1f * powerScale;
  a.value = a.power / 8.0f;
  a.radius = a.height = shape.hitRadius;
  a.fanAngle = 0.0f;
  if (shape.kind == 2 || shape.kind == 4) {
    a.shapeKind = 1;
    a.offsetA = Vec4{shape.offsetA.x, shape.offsetA.y, shape.offsetA.z, 0.0f};
    a.offsetB = Vec4{shape.offsetB.x, shape.offsetB.y, shape.offsetB.z, 0.0f};
  } else {
    // Kinds 0 and 3 are spheres; so is every kind the data does not name.
    a.shapeKind = 0;
  }
  a.radiusFactor = shape.sweepRadius;
  a.boneA = a.boneB = 0;
  a.mode = values.persistent ? kAttackPersistent : kAttackCounted;
  const StageCharacterHooks& hooks = GetStageCharacterHooks();
  a.flags = owner && hooks.elapsedCounter && hooks.elapsedCounter(owner) > 210.0f ? 1u : 0u;
  a.actionId = values.actionId;
  a.reactionKind = values.reactionKind;
  a.knockRelative = values.knockRelative;
  a.knockVector = values.knockVector;
  a.knockValue = values.knockValue;
  a.knockKind = values.knockKind;
  a.hitSound = values.hitSound;
  a.hitSoundSet = values.hitSoundSet;
  a.hitEffect1 = values.hitEffect1;
  a.hitEffect2 = values.hitEffect2;
  a.hitsLeft = values.hitsLeft;
  for (int i = 0; i < 6; ++i) a.statusValues[i] = values.statusValues[i];
  a.critRate = values.critRate;
  a.reserved = -1;
  a.fromOwner = 0;
  a.power2 = values.power2Unlimited ? 9999.0f : a.power;
  a.power3 = values.power3Unlimited ? 9999.0f : a.power;
  a.blurDuration = 0.0f;
  a.blurValue2 = 0;
  a.blurStrength = 0.0f;
  a.blurValue4 = 0;
  // The attack gets the life the shot has left, so one spawned again later lasts no longer than
  // the shot.
  a.life = life;
  a.dealtValue = 0.0f;
  // The two taken values work from the raw base power, without the 0.1 or the power scale.
  const float base = static_cast<float>(values.basePower);
  a.takenValue1 = ValueByKind(values.takenValue1Rule, base);
  a.takenValue2 = ValueByCode(values.takenValue2Rule, base);
  a.hitTag = hitTag;
  a.conditionIndex = -1;
  a.conditionTable = nullptr;
  return attackCtrl->Spawn(a, &attack);
}

int ShotRecord::HomingScore(const CCast* cast, bool partyMember) const {
  // Aims half a body height above the cast's position rather than at its origin.
  const Vec4 aim{cast->GetPosition()->x, cast->GetPosition()->y + cast->GetHalfBodyHeight(), cast->GetPosition()->z,
                 1.0f};
  Vec4 toAim;
  Vec4Sub(toAim, aim, position);
  const Vec4 t = Normalized(toAim);
  const float a = Vec3Dot(t, Normalized(velocity)) * kPi;
  if (std::fabs(a) > homingCone) return 0;
  const float range = homing.z * 180.0f / kPi;
  const float d2 = Vec3LengthSq(toAim);
  if (d2 > range * range) return 0;
  int score = static_cast<int>(30.0f * a / homingCone);
  // Closeness adds up to 40 points: 40 at no distance, 30 at half the range and 0 at its edge.
  score = static_cast<int>(static_cast<float>(score) + 40.0f - 40.0f * d2 / (range * range));
  // Preference 1 favours enemies and 2 favours party members, by 30 points.
  if ((homingPreference == 1 && !partyMember) || (homingPreference == 2 && partyMember)) score += 30;
  return score;
}

void ShotRecord::Home() {
  // A shot without a turn rate or a cone flies on unsteered.
  if (!(homing.x > 0.00001f && homingCone > 0.00001f)) return;
  // No owner counts as kind 0, which seeks enemies only. Kind 1 seeks the party only, kinds 6 to 9
  // seek nobody and other kinds seek both.
  const int kind = owner ? owner->GetKind() : 0;
  const bool lookForEnemies = kind != 1 && !(kind >= 6 && kind <= 9);
  const bool lookForParty = kind != 0 && !(kind >= 6 && kind <= 9);
  CCast* best = nullptr;
  int bestPoint = 0;
  int bestScore = 0;
  auto offer = [&](CCast* cast, bool party) {
    const int score = HomingScore(cast, party);
    // A tie keeps the earlier candidate, and a score of 0 is never chosen.
    if (score > bestScore) {
      bestScore = score;
      best = cast;
      bestPoint = 0;
    }
  };
  if (lookForParty && g_hooks.partyCast) {
    if (CCast* member = g_hooks.partyCast(0)) offer(member, true);
  }
  if (lookForEnemies) {
    CCast* locked = nullptr;
    int point = 0;
    // A locked target wins over any score so far and skips the cone and range tests of
    // HomingScore.
    if (owner && g_hooks.lockOn && g_hooks.lockOn(owner, &locked, &point) && locked) {
      best = locked;
      bestPoint = point;
    } else if (g_hooks.enemyCount && g_hooks.enemyCast) {
      const int count = g_hooks.enemyCount();
      int scored = 0;
      // Ids may have gaps, so the walk ends once as many enemies as the count have been found, or
      // after id 43.
      for (int id = 0; id < 44 && scored < count; ++id) {
        CCast* enemy = g_hooks.enemyCast(id);
        if (!enemy) continue;
        ++scored;
        offer(enemy, false);
      }
    }
  }
  if (!best) return;
  Vec4 aim = *best->GetPosition();
  // The position is copied again because a hook that returns false may already have changed the
  // aim.
  if (!g_hooks.targetPoint || !g_hooks.targetPoint(best, bestPoint, &aim)) aim = *best->GetPosition();
  Vec4 toAim;
  Vec4Sub(toAim, aim, position);
  const Vec4 u = Normalized(velocity), w = Normalized(toAim);
  Vec4 cross;
  const Vec4 axis = Normalized(Vec3Cross(cross, velocity, toAim));
  float angle = 0.0f;
  if (IsFiniteVec(u) && IsFiniteVec(w)) {
    angle = std::acos(Vec3Dot(u, w));
    // Rounding can push the dot product just past 1, where acos gives NaN; the directions then
    // count as aligned.
    if (std::isnan(angle)) angle = 0.0f;
  }
  const float turn = homing.x * step;
  // Takes the smaller angle so the shot never turns past its target: with 3 degrees allowed, a
  // target 2 degrees off turns it by 2, one 10 degrees off by 3.
  const float by = std::fabs(angle) < std::fabs(turn) ? angle : turn;
  // With the target straight ahead or behind, the cross product gives no axis and the velocity
  // stays as it is.
  if (IsFiniteVec(axis) && turn > 0.0f && !Vec3IsZero(axis)) {
    Mat44 r;
    Mat44SetRotationAxis(r, axis, by);
    Vec4 turned;
    Vec3TransformNormal(turned, velocity, r);
    velocity = Vec4{turned.x, turned.y, turned.z, 1.0f};
  }
}

std::uint32_t ShotRecord::SweepField(const Vec4& from, const Vec4& to, Vec4* point, Vec4* normal) const {
  *point = to;
  *normal = Vec4{0, 0, 0, 0};
  // Returning 0 means a free path, with the point at the end of the move and a zero normal.
  std::uint32_t flags = 0;
  if (fieldCtrl) {
    SweepQuery q;
    InitSweepQuery(&q);
    SetSweepQuery(&q, from, to, nullptr, shape.sweepRadius, 1, 0, 0, 0.0f);
    Vec4 moved;
    flags = fieldCtrl->FieldMoveWithCollision(q, &moved, kFieldShotWallMask, false, false);
    // A shot on its way up passes through floors; only walls stop it.
    if (to.y - from.y > 0.0f) flags &= ~kFieldHitGround;
    // A wall is looked up before the ground, so a move that hits both reports the wall's point and
    // normal.
    if (flags & kFieldHitWall)
      fieldCtrl->FieldWallSweep(q, point, normal, nullptr, kFieldShotWallMask, false, false);
    else if (flags & kFieldHitGround)
      fieldCtrl->SweepAgainstStage(q, point, normal, nullptr, false, false);
    return flags;
  }
  // Without a field controller the shot meets a plain box with its floor at y = 0. In a corner
  // both coordinates are clamped, but the normal is the one written last: z over x, and the floor
  // over both.
  if (to.x > kFixedBox) {
    point->x = kFixedBox;
    *normal = Vec4{-1, 0, 0, 0};
    flags |= kFieldHitWall;
  } else if (to.x < -kFixedBox) {
    point->x = -kFixedBox;
    *normal = Vec4{1, 0, 0, 0};
    flags |= kFieldHitWall;
  }
  if (to.z > kFixedBox) {
    point->z = kFixedBox;
    *normal = Vec4{0, 0, -1, 0};
    flags |= kFieldHitWall;
  } else if (to.z < -kFixedBox) {
    point->z = -kFixedBox;
    *normal = Vec4{0, 0, 1, 0};
    flags |= kFieldHitWall;
  }
  if (to.y <= 0.0f) {
    flags |= kFieldHitGround;
    point->y = 0.0f;
    *normal = Vec4{0, 1, 0, 0};
  }
  return flags;
}

// Shared by contact and the end of life; facing is passed on as the burst effect's rotation.
void ShotRecord::EndFlight(const Vec4* facing) {
  KillAttack();
  if (effectHandle >= 0) GetVo3Ctrl()->Kill(effectHandle, true);
  if (hasBurst)
    StartBurst(facing);
  else
    Free();
}

// Returns true when the flight is over; the record is then freed or already in its burst.
bool ShotRecord::Move() {
  const Vec4 target{position.x + velocity.x * step, position.y + velocity.y * step, position.z + velocity.z * step,
                    position.w};
  Vec4 point, normal;
  const std::uint32_t flags = SweepField(position, target, &point, &normal);
  // A hit without a usable normal counts as no contact, since a bounce could not be worked out
  // from it.
  const bool contact = flags != 0 && !Vec3IsZero(normal) && !Vec4HasNaN(normal);
  if (!contact) {
    position = target;
    // Gravity acts after the move, so it first shows in the next step's path.
    if (gravity) velocity.y -= 3.0f * step;
    rotation = RotationFromDirection(velocity);
    return false;
  }
  if (endOnContact) {
    // Zero facing sets the burst effect's rotation to zero, whereas null leaves the request's own
    // default.
    const Vec4 zero{0, 0, 0, 0};
    EndFlight(&zero);
    return true;
  }
  // Bounce: the velocity reflected about the contact normal; a floor under
  // gravity takes some of the speed away.
  const Vec4 n = Normalized(normal);
  // A velocity of (3, -4, 0) on a level floor has dn = -4 and reflects to (3, 4, 0); under gravity
  // it then slows to (2.4, 2.4, 0).
  const float dn = Vec3Dot(velocity, n);
  Vec4 v{velocity.x - 2.0f * dn * n.x, velocity.y - 2.0f * dn * n.y, velocity.z - 2.0f * dn * n.z, velocity.w};
  if (gravity && n.y > 0.5f) v = Vec4{v.x * 0.8f, v.y * 0.6f, v.z * 0.8f, v.w};
  velocity = v;
  // Sets the shot slightly off the contact point along its new velocity, so the next sweep does
  // not start on the surface.
  position = Vec4{point.x + v.x * 0.001f, point.y + v.y * 0.001f, point.z + v.z * 0.001f, position.w};
  rotation = RotationFromDirection(velocity);
  return false;
}

void ShotRecord::PlaceEffect() {
  // A spawn that gave no handle is not tried again here.
  if (effectHandle < 0) return;
  CVo3Ctrl* host = GetVo3Ctrl();
  if (!host->IsFinished(effectHandle)) {
    Mat44 m;
    Mat44SetRotationXYZf(m, rotation.x, rotation.y, 0.0f);
    m.r[3] = Vec4{position.x, position.y, position.z, 1.0f};
    host->SetEffectMatrix(effectHandle, m, true);
    return;
  }
  // A flight effect loops for the shot's whole life.
  EffectSpawnRequest request;
  request.effect = effectKey;
  request.position = position;
  request.rotation = rotation;
  effectHandle = host->Spawn(request);
}

void ShotRecord::StartBurst(const Vec4* facing) {
  if (!hasBurst) {
    Free();
    return;
  }
  const ShotBurstParams& b = burst;
  if (cameraManager && owner) {
    const bool cameraTarget = g_hooks.isCameraTarget && g_hooks.isCameraTarget(owner);
    cameraManager->Shake(ValueByKind(b.shakeKind, static_cast<float>(b.basePower)), 16.0f, cameraTarget,
                         owner->GetPosition());
  }
  // The burst reuses the record by overwriting its attack values and shape. The action id, status
  // values, crit rate, hit tag and power scale are kept from the flight.
  values.basePower = b.basePower;
  values.hitsLeft = b.hitsLeft;
  values.rearmInterval = b.rearmInterval;
  // Persistent, so hits never use the burst up and its life alone ends it.
  values.persistent = 1;
  values.power2Unlimited = b.power2Unlimited;
  values.power3Unlimited = b.power3Unlimited;
  values.reactionKind = b.reactionKind;
  values.knockRelative = b.knockRelative;
  values.knockVector = b.knockVector;
  values.knockValue = b.knockValue;
  values.knockKind = b.knockKind;
  // The attack carries no hit sound, because the burst's own sound is played once below.
  values.hitSound = nullptr;
  values.hitSoundSet = nullptr;
  values.hitEffect1 = b.hitEffect1;
  values.hitEffect2 = b.hitEffect2;
  values.takenValue1Rule = b.takenValue1Rule;
  values.takenValue2Rule = b.takenValue2Rule;
  shape.kind = b.hitShapeKind;
  shape.hitRadius = b.hitRadius;
  shape.offsetA = b.offsetA;
  shape.offsetB = b.offsetB;
  life = initialLife = b.life;
  EffectSpawnRequest request;
  request.effect = b.effectKey;
  request.position = position;
  if (facing) request.rotation = *facing;
  // The handle is not kept, so the record does not move or stop the burst effect afterwards.
  GetVo3Ctrl()->Spawn(request);
  std::int32_t cue = -1;
  // A sound set, chosen by the ground at this position, takes precedence over the single sound.
  if (b.hitSoundSet)
    cue = GroundMaterialEffect(b.hitSoundSet, position);
  else if (b.hitSound)
    cue = b.hitSound[0];
  if (cue >= 0) {
    const Vec3 at{position.x, position.y, position.z};
    PlaySe3D(cue, 0, &at, nullptr);
  }
  // Spawned last, from the burst values, shape and life written above.
  SpawnAttack();
  phase = 1;
}

void ShotRecord::Update(float s) {
  step = TimeScale() * s;
  if (phase == 1) {
    if (rearm) {
      rearmTimer += step;
      if (rearmTimer >= values.rearmInterval && hitCount < values.hitsLeft) {
        // Subtracting keeps the surplus: with an interval of 10, a timer at 10.5 goes on from 0.5.
        rearmTimer -= values.rearmInterval;
        KillAttack();
        SpawnAttack();
        rearm = 0;
      }
    }
    life -= step;
    // The attack object is let go without being killed; it was spawned with the life the burst had
    // left.
    if (life <= 0.0f) Free();
    return;
  }
  if (phase != 0) {
    Free();
    return;
  }
  // Steers before moving, so this step already follows the turned velocity.
  Home();
  // Going on after a finished flight would take this step off the burst's life or touch a freed
  // record.
  if (Move()) return;
  if (attackInFlight) {
    if (!attack) {
      // A refused spawn is tried again while the controller has room.
      if (attackCtrl && attackCtrl->FindFree() >= 0) SpawnAttack();
    } else {
      // After a hit a fresh attack object follows once the interval has
      // passed, so each target can be hit again.
      bool ok = true;
      if (rearm) {
        rearmTimer += step;
        if (rearmTimer >= values.rearmInterval && hitCount < values.hitsLeft) {
          rearmTimer -= values.rearmInterval;
          KillAttack();
          rearm = 0;
          ok = SpawnAttack();
        }
      }
      if (ok && attack) {
        // Move has changed the position and rotation, so the attack takes both before its sweep
        // box is rebuilt.
        attack->Attach(position);
        attack->SetRotation(rotation);
        attack->UpdateSweepBox();
      }
    }
  }
  life -= step;
  if (life > 0.0f) {
    PlaceEffect();
    return;
  }
  EndFlight(nullptr);
}

void ShotRecord::OnAttackHit(const CAtkObj* hit) {
  if (!hit || hit != attack) return;
  // A persistent attack counts one hit per rearm, however many targets it touches; a counted
  // attack counts every hit.
  if (!values.persistent || !rearm) ++hitCount;
  // With hitsLeft 3, a counted shot in flight rearms after hits 1 and 2 and ends on hit 3. A
  // persistent one lives on after the third, but Update stops renewing its attack.
  if (hitCount < values.hitsLeft || values.persistent || phase == 1) {
    rearm = 1;
    return;
  }
  // Used up.
  if (effectHandle >= 0) GetVo3Ctrl()->Kill(effectHandle, true);
  KillAttack();
  if (hasBurst)
    StartBurst(nullptr);
  else
    Free();
}

// Ends the shot at once in either phase, without starting its burst.
void ShotRecord::EndIfOwner(const CCast* who) {
  if (owner != who) return;
  if (effectHandle >= 0) {
    GetVo3Ctrl()->Kill(effectHandle, true);
    effectHandle = -1;
  }
  KillAttack();
  Free();
}

// ---- the pool -----------------------------------------------------------------

ShotRecord* GetShotPool() { return g_pool; }
int GetLiveShotCount() { return g_live; }

void ShotPoolAdd(CCast* owner, CAtkCtrl* attackCtrl, const ShotParams& params, const ShotBurstParams* burst,
                 float powerScale) {
  if (!g_pool) return;
  for (int i = 0; i < kShotPoolSize; ++i) {
    ShotRecord& r = g_pool[i];
    // When every record is taken, the new shot is dropped without notice.
    if (r.active) continue;
    // Set before Start, which may spawn the attack straight away.
    r.attackCtrl = attackCtrl;
    r.Start(owner, params, burst, powerScale);
    ++g_live;
    return;
  }
}

bool ShotPoolAlloc() {
  g_pool = static_cast<ShotRecord*>(
      RegionAlloc(kShotRegion, static_cast<std::int32_t>(sizeof(ShotRecord) * kShotPoolSize), 4));
  if (!g_pool) return false;
  for (int i = 0; i < kShotPoolSize; ++i) {
    // Clear carries the step over, so it needs a defined value in freshly allocated memory.
    g_pool[i].step = 0.0f;
    g_pool[i].Clear();
  }
  g_live = 0;
  return true;
}

void ShotPoolFree() {
  if (g_pool) {
    // Wipes the records without ending their attack objects or effects.
    for (int i = 0; i < kShotPoolSize; ++i) g_pool[i].Clear();
    RegionFree(kShotRegion, g_pool);
  }
  g_pool = nullptr;
  g_live = 0;
}

// Forgets the pool without giving its memory back to the region, unlike ShotPoolFree.
void ShotPoolResetGlobals() {
  g_pool = nullptr;
  g_live = 0;
}

void ShotPoolSetField(CFieldCtrl* field) {
  if (!g_pool) return;
  // Written to free records too, because Start does not set it for a new shot.
  for (int i = 0; i < kShotPoolSize; ++i) g_pool[i].fieldCtrl = field;
}

void ShotPoolSetCamera(CameraManager* camera) {
  if (!g_pool) return;
  for (int i = 0; i < kShotPoolSize; ++i) g_pool[i].cameraManager = camera;
}

void ShotPoolUpdate(float step) {
  const int seen = ForActive([step](ShotRecord& r) { r.Update(step); });
  // Records freed since the last update were still counted.
  if (g_pool && seen < g_live) g_live = seen;
}

void ShotPoolFrozenStep() {
  ForActive([](ShotRecord& r) {
    // Keeps the effects placed and looping while no life, movement or rearm time passes.
    if (r.life > 0.0f) r.PlaceEffect();
  });
}

void ShotPoolNotifyHit(const CAtkObj* attack) {
  ForActive([attack](ShotRecord& r) { r.OnAttackHit(attack); });
}

void ShotPoolEndOwner(const CCast* owner) {
  if (!g_pool || g_live <= 0) return;
  ForActive([owner](ShotRecord& r) { r.EndIfOwner(owner); });
}

void ShotPoolHideEffects() {
  ForActive([](ShotRecord& r) {
    // Only the picture is hidden: the record stays active and goes on moving if it is updated.
    if (r.effectHandle >= 0 && !GetVo3Ctrl()->IsFinished(r.effectHandle)) GetVo3Ctrl()->Hide(r.effectHandle);
  });
}

void ShotPoolShowEffects() {
  ForActive([](ShotRecord& r) {
    if (r.effectHandle >= 0 && !GetVo3Ctrl()->IsFinished(r.effectHandle)) GetVo3Ctrl()->Show(r.effectHandle);
  });
}

/*
 * Turns a character's raw shot records into the parameter structs the shot pool takes. SpawnShot
 * drives the path: it builds the flight parameters, then the burst if there is a second record,
 * and hands both to ShotPoolAdd. The builders copy each record out of its bytes and replace most
 * non-finite floats on the way. No state is kept between calls.
 */
#include "stage/shot_spawn.h"

#include <cmath>
#include <cstring>

#include "stage/shot.h"

namespace {

// Copies the bytes out, so raw needs no particular alignment; it must have sizeof(T) readable
// bytes.
template <class T>
T Read(const std::uint8_t* raw) {
  T t;
  std::memcpy(&t, raw, sizeof t);
  return t;
}

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Each component is checked on its own, so one NaN does not discard the other two.
Vec4 Point3(const float* v) { return Vec4(Finite(v[0], 0.0f), Finite(v[1], 0.0f), Finite(v[2], 0.0f), 0.0f); }

}  // namespace

// Works on a local that starts from the struct defaults, so a failed call leaves *out untouched
// and fields without a source, such as the hit sounds, stay null.
bool BuildShotParams(const std::uint8_t* shotEntry, const std::uint8_t* projectile, const Vec4& origin,
                     const Vec4& direction, const float* buildUp, std::int32_t actionId, std::int32_t hitTag,
                     float critRate, ShotParams* out) {
  if (!shotEntry || !projectile || !out) return false;
  const auto e = Read<ShotEntryData>(shotEntry);
  const auto s = Read<ShotProjectileData>(projectile);
  ShotParams p;
  p.effectKey = e.effect;
  // A NaN, zero or negative life keeps the default of 30 frames.
  if (std::isfinite(e.life) && e.life > 0.0f) p.life = e.life;
  p.position = Vec4(origin.x, origin.y, origin.z, 1.0f);
  const Vec4 v(Finite(direction.x, 0.0f), Finite(direction.y, 0.0f), Finite(direction.z, 0.0f), 0.0f);
  // The vector carries both heading and speed: (0, 3, 4) gives speed 5 and direction (0, 0.6,
  // 0.8). If the squares overflow, the speed is infinite and the test below rejects it.
  const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A shot without a direction keeps the default one and does not move.
  if (speed > 0.0f && std::isfinite(speed)) {
    p.direction = Vec4(v.x / speed, v.y / speed, v.z / speed, 0.0f);
    p.speed = speed;
  }
  p.gravity = e.gravity;
  p.endOnContact = e.endOnContact;
  p.attackInFlight = e.attackInFlight;
  ShotAttackValues& a = p.attack;
  a.basePower = e.basePower;
  a.critRate = critRate;
  a.actionId = actionId;
  // When given, buildUp must hold six floats; null leaves the status values at 0.
  if (buildUp)
    for (int i = 0; i < 6; ++i) a.statusValues[i] = Finite(buildUp[i], 0.0f);
  a.hitsLeft = e.hitsLeft;
  a.rearmInterval = Finite(e.rearmInterval, 0.0f);
  a.persistent = e.persistent;
  a.power2Unlimited = e.power2Unlimited;
  a.power3Unlimited = e.power3Unlimited;
  a.reactionKind = e.reactionKind;
  a.knockRelative = e.knockRelative;
  a.knockVector = Point3(e.knockVector);
  a.knockValue = Finite(e.knockValue, 1.0f);
  a.knockKind = e.knockKind;
  a.hitEffect1 = e.hitEffect[0];
  a.hitEffect2 = e.hitEffect[1];
  a.takenValue1Rule = e.takenValue1Rule;
  a.takenValue2Rule = Finite(e.takenValue2Rule, 0.0f);
  // The angles stay in degrees here, while ShotRecord holds its turn rate and search range in
  // radians.
  p.homing = Vec4(Finite(e.homing[0], 0.0f), Finite(e.homing[1], 0.0f), Finite(e.homing[2], 0.0f), 0.0f);
  p.homingCone = static_cast<float>(e.homingCone);
  p.homingPreference = e.homingPreference;
  p.shape.kind = s.shapeKind;
  p.shape.sweepRadius = Finite(s.sweepRadius, 0.0f);
  p.shape.hitRadius = Finite(s.hitRadius, 50.0f);
  p.shape.offsetA = Point3(s.offsetA);
  p.shape.offsetB = Point3(s.offsetB);
  p.hitTag = hitTag;
  *out = p;
  return true;
}

// With a null record the result is the defaults plus critRate, which comes from the caller and not
// from the data.
void BuildShotBurstParams(const std::uint8_t* second, float critRate, ShotBurstParams* out) {
  ShotBurstParams b;
  if (second) {
    const auto d = Read<ShotBurstData>(second);
    b.effectKey = d.effect;
    b.shakeKind = d.shakeKind;
    b.life = Finite(d.life, 0.0f);
    b.basePower = d.basePower;
    b.hitsLeft = d.hitsLeft;
    b.rearmInterval = Finite(d.rearmInterval, 0.0f);
    b.power2Unlimited = d.power2Unlimited;
    b.power3Unlimited = d.power3Unlimited;
    b.reactionKind = d.reactionKind;
    b.knockRelative = d.knockRelative;
    b.knockVector = Point3(d.knockVector);
    b.knockValue = Finite(d.knockValue, 1.0f);
    b.knockKind = d.knockKind;
    b.hitEffect1 = d.hitEffect[0];
    b.hitEffect2 = d.hitEffect[1];
    b.takenValue1Rule = d.takenValue1Rule;
    b.takenValue2Rule = Finite(d.takenValue2Rule, 0.0f);
    b.hitShapeKind = d.shapeKind;
    b.hitRadius = Finite(d.hitRadius, 50.0f);
    b.offsetA = Point3(d.offsetA);
    b.offsetB = Point3(d.offsetB);
  }
  b.critRate = critRate;
  *out = b;
}

// Does nothing without an attack controller, shot entry or projectile. attackKind travels on as
// the action id and value as the hit tag.
void SpawnShot(CCast* owner, CAtkCtrl* attackCtrl, const std::uint8_t* shotEntry, const std::uint8_t* projectile,
               const Vec4& origin, const Vec4& direction, const float* buildUp, const std::uint8_t* second,
               std::int32_t attackKind, float power, std::int32_t value, float critRate) {
  if (!attackCtrl) return;
  ShotParams params;
  if (!BuildShotParams(shotEntry, projectile, origin, direction, buildUp, attackKind, value, critRate, &params)) return;
  ShotBurstParams burst;
  if (second) BuildShotBurstParams(second, critRate, &burst);
  // Both structs are locals of this call, so the pool has to copy what it keeps. A null burst
  // tells it there was no second record.
  ShotPoolAdd(owner, attackCtrl, params, second ? &burst : nullptr, std::isfinite(power) ? power : 0.0f);
}

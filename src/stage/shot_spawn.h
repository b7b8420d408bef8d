#pragma once
// Starting a shot from a character's shot data: the shot entry of its action,
// the projectile record and the optional second record, with the origin,
// direction, status build-up, attack kind, power, a value and the critical
// rate the character worked out. The shot pool builds the shot from them and
// starts it in its first free record (nothing when all are busy).
//
// The records are the character data's, read in place; the words the shot
// takes from each are laid out below (every record starts with its two
// condition codes and its condition frame).
#include <cstddef>
#include <cstdint>

#include "core/math.h"

class CAtkCtrl;
class CCast;

// The shot entry (180 bytes): where and when a shot leaves (read by the
// character), then the flight and the attack it carries.
struct ShotEntryData {
  std::int32_t codes[2];
  std::int32_t conditionFrame;
  float fireFrame;
  std::int32_t originMode;
  std::uint32_t originBone;
  float offset[3];
  std::int32_t keepBoneRotation;
  float direction[3];  // its length is the speed, units per frame
  std::int32_t level;
  std::int32_t effect;  // the flight effect, -1 none
  float life;           // frames; 0 or less: the default 30
  std::int32_t gravity;
  std::int32_t endOnContact;
  std::int32_t attackInFlight;
  std::int32_t basePower;  // tenths of the shooter's attack power
  std::int32_t hitsLeft;
  float rearmInterval;
  std::int32_t persistent;
  std::int32_t power2Unlimited;
  std::int32_t power3Unlimited;
  std::int32_t reactionKind;
  std::int32_t knockRelative;
  float knockVector[3];
  float knockValue;
  std::int32_t knockKind;
  std::int32_t hitEffect[2];
  float homing[3];          // turn rate (degrees a frame), unused, search range
  std::int32_t homingCone;  // degrees; also the aim cone of a shot that does not home
  std::int32_t homingPreference;
  std::int32_t firstProjectile, lastProjectile;
  std::int32_t firstSecond, lastSecond;
  std::int32_t takenValue1Rule;
  float takenValue2Rule;
};
static_assert(sizeof(ShotEntryData) == 180);
static_assert(offsetof(ShotEntryData, effect) == 56 && offsetof(ShotEntryData, homing) == 136 &&
              offsetof(ShotEntryData, homingCone) == 148 && offsetof(ShotEntryData, firstProjectile) == 156 &&
              offsetof(ShotEntryData, firstSecond) == 164 && offsetof(ShotEntryData, takenValue1Rule) == 172);

// The projectile record (60 bytes): the shot's hit shape.
struct ShotProjectileData {
  std::int32_t codes[2];
  std::int32_t conditionFrame;
  std::int32_t shapeKind;  // 0, 3 sphere; 2, 4 capsule between the offsets
  float sweepRadius;
  float hitRadius;
  float offsetA[3];
  float offsetB[3];
  std::int32_t spare[3];
};
static_assert(sizeof(ShotProjectileData) == 60);

// The second record (136 bytes): the burst at the end of the flight.
struct ShotBurstData {
  std::int32_t codes[2];
  std::int32_t conditionFrame;
  std::int32_t effect;
  std::int32_t shakeKind;
  float life;
  std::int32_t basePower;
  std::int32_t hitsLeft;
  float rearmInterval;
  std::int32_t power2Unlimited;
  std::int32_t power3Unlimited;
  std::int32_t reactionKind;
  std::int32_t knockRelative;
  float knockVector[3];
  float knockValue;
  std::int32_t knockKind;
  std::int32_t hitEffect[2];
  std::int32_t takenValue1Rule;
  float takenValue2Rule;
  std::int32_t shapeKind;
  float hitRadius;
  float offsetA[3];
  float offsetB[3];
  std::int32_t spare[4];
};
static_assert(sizeof(ShotBurstData) == 136);

struct ShotParams;
struct ShotBurstParams;

// The pool's spawn records built from the data; false when a record is
// missing. Non-finite numbers of the data read as their defaults.
bool BuildShotParams(const std::uint8_t* shotEntry, const std::uint8_t* projectile, const Vec4& origin,
                     const Vec4& direction, const float* buildUp, std::int32_t actionId, std::int32_t hitTag,
                     float critRate, ShotParams* out);
void BuildShotBurstParams(const std::uint8_t* second, float critRate, ShotBurstParams* out);

void SpawnShot(CCast* owner, CAtkCtrl* attackCtrl, const std::uint8_t* shotEntry, const std::uint8_t* projectile,
               const Vec4& origin, const Vec4& direction, const float* buildUp, const std::uint8_t* second,
               std::int32_t attackKind, float power, std::int32_t value, float critRate);

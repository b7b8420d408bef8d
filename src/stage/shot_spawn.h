#pragma once
// Starting a shot from a character's shot data: the shot entry of its action,
// the projectile record and the optional second record, with the origin,
// direction, status build-up, attack kind, power, a value and the critical
// rate the character worked out. The shot pool builds the shot from them and
// starts it in its first free record (nothing when all are busy).
#include <cstdint>

#include "core/math.h"

class CAtkCtrl;
class CCast;

void SpawnShot(CCast* owner, CAtkCtrl* attackCtrl, const std::uint8_t* shotEntry, const std::uint8_t* projectile,
               const Vec4& origin, const Vec4& direction, const float* buildUp, const std::uint8_t* second,
               std::int32_t attackKind, float power, std::int32_t value, float critRate);

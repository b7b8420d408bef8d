// The shot data records are not read yet: a shot asked for starts nothing.
#include "stage/shot_spawn.h"

void SpawnShot(CCast*, CAtkCtrl*, const std::uint8_t*, const std::uint8_t*, const Vec4&, const Vec4&, const float*,
               const std::uint8_t*, std::int32_t, float, std::int32_t, float) {}

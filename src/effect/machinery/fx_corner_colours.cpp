/*
 * Draws and evaluates colours for quads whose corners may differ, and copies them from the stream
 * to the corners. The update handlers here leave the element context's colour untouched, so the
 * stream alone carries a colour on to the apply handlers.
 */
#include "effect/machinery/fx_corner_colours.h"

#include <cstring>

namespace {

FxVec3 Clamp01(const FxVec3& v) { return {FxClamp01(v.x), FxClamp01(v.y), FxClamp01(v.z)}; }

}  // namespace

// The flag also decides how many numbers leave the generator, so changing it for one corner shifts
// what later draws receive.
FxVec3 FxDrawCornerColour(FxRandom* random, const FxVec3& base, const FxVec3& range, bool per_component) {
  if (per_component) {
    const float r = random->Range(base.x, range.x);
    const float g = random->Range(base.y, range.y);
    const float b = random->Range(base.z, range.z);
    return Clamp01({r, g, b});
  }
  const float f = random->Float() * 2.0f - 1.0f;
  return Clamp01(base + range * f);
}

// Nothing is computed, but the cursor must still pass the colour so that what follows reads its
// own bytes.
void FxUpdateColorStoredC(FxElementContext* c) { c->head.cursor += 12; }

void FxUpdateColorCurveRandC(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance) {
  FxStoreV(FxStreamAt(c->head),
           Clamp01(FxCurveEvalVec3Rand(curve, c->normalised_age, c->head.variance_seed, variance)));
  c->head.cursor += 12;
}

void FxUpdateColorCurveRandUniformC(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance) {
  FxStoreV(FxStreamAt(c->head),
           Clamp01(FxCurveEvalVec3RandUniform(curve, c->normalised_age, c->head.variance_seed, variance)));
  c->head.cursor += 12;
}

void FxApplyColorToCorners(FxApplyContext* c) {
  const std::uint8_t* s = FxStreamAt(c->head);
  for (auto& corner : c->colour) std::memcpy(corner, s, 12);
  c->head.cursor += 12;
}

void FxUpdateCornerColorsStored(FxElementContext* c) { c->head.cursor += 48; }

void FxApplyCornerColors(FxApplyContext* c) {
  const std::uint8_t* s = FxStreamAt(c->head);
  // Corner i starts at byte 12 x i, so corner 2 is read from bytes 24 to 35.
  for (int i = 0; i < 4; ++i) std::memcpy(c->colour[i], s + 12 * i, 12);
  c->head.cursor += 48;
}

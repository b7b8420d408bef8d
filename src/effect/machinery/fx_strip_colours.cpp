/*
 * Carries strip colours from the element stream to the two context colours. The E updates forward
 * to their C counterparts, and the apply handlers advance the cursor by the bytes they read.
 */
#include "effect/machinery/fx_strip_colours.h"

#include <cstring>

void FxUpdateColorStoredE(FxElementContext* c) { FxUpdateColorStoredC(c); }

void FxUpdateColorCurveRandE(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance) {
  FxUpdateColorCurveRandC(c, curve, variance);
}

void FxUpdateColorCurveRandUniformE(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance) {
  FxUpdateColorCurveRandUniformC(c, curve, variance);
}

void FxApplyColorToPair(FxApplyContext* c) {
  const std::uint8_t* s = FxStreamAt(c->head);
  std::memcpy(c->colour[0], s, 12);
  std::memcpy(c->colour[1], s, 12);
  c->head.cursor += 12;
}

// Nothing changes with age, but the 24 bytes must be skipped to keep later channels aligned.
void FxUpdateColorPairStored(FxElementContext* c) { c->head.cursor += 24; }

void FxApplyColorPair(FxApplyContext* c) {
  const std::uint8_t* s = FxStreamAt(c->head);
  std::memcpy(c->colour[0], s, 12);
  std::memcpy(c->colour[1], s + 12, 12);
  c->head.cursor += 24;
}

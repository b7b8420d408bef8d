#include "effect/nodes/fx_kind_c.h"

#include <cmath>
#include <cstring>

#include "effect/machinery/fx_record.h"

using namespace fx_kind_c;

namespace {

void PutCorners(FxApplyContext* c, const float xy[4][2]) {
  for (int i = 0; i < 4; ++i) {
    c->corners[i][0] = xy[i][0];
    c->corners[i][1] = xy[i][1];
    c->corners[i][2] = 0.0f;
  }
}

void StoreHalfSize(FxContextHead& h, float a, float b) {
  std::uint8_t* s = FxStreamAt(h);
  FxStoreF(s, a);
  FxStoreF(s + 4, b);
  h.cursor += 8;
}

}  // namespace

std::uint32_t FxKindCSelectCornerMode(const FxInstallCursor& cursor) {
  const std::uint32_t source = FxRecU32(cursor.record, kCornerSource);
  if (source == 0) {
    const float w = FxRecF32(cursor.record, kHalfWidth), h = FxRecF32(cursor.record, kHalfHeight);
    return std::fabs(w - 1.0f) < 1e-6f && std::fabs(h - 1.0f) < 1e-6f ? 1 : 2;
  }
  return source == 1 ? 3 : 4;
}

FxVec2 FxCurveEvalVec2(const FxCurveView& curve, float t) {
  const FxVec3 v = FxCurveEvalVec3(curve, t);
  return {v.x, v.y};
}

void FxInitQuadHalfSize(FxBirthContext* c) {
  StoreHalfSize(c->head, FxRecF32(c->head.record, kHalfWidth), FxRecF32(c->head.record, kHalfHeight));
}

void FxInitQuadHalfSizeZero(FxBirthContext* c) { StoreHalfSize(c->head, 0.0f, 0.0f); }

void FxInitQuadCornersRand(FxBirthContext* c) {
  std::uint8_t* s = FxStreamAt(c->head);
  for (int i = 0; i < 4; ++i) {
    const FxVec3 base = FxRecVec3(c->head.record, kCornerBase[i]);
    const FxVec3 range = FxRecVec3(c->head.record, kCornerRange[i]);
    FxStoreF(s + 8 * i, c->random->Range(base.x, range.x));
    FxStoreF(s + 8 * i + 4, c->random->Range(base.y, range.y));
  }
  c->head.cursor += 32;
}

void FxUpdateQuadHalfSizeCurve(FxElementContext* c) {
  const FxVec2 v = FxCurveEvalVec2(FxCurveAt(c->head.blob, c->head.record, kHalfSizeCurve), c->normalised_age);
  StoreHalfSize(c->head, v.x, v.y);
}

void FxUpdateSkip8(FxElementContext* c) { c->head.cursor += 8; }
void FxUpdateSkip32(FxElementContext* c) { c->head.cursor += 32; }

void FxApplyQuadCornersUnit(FxApplyContext* c) {
  const float unit[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
  PutCorners(c, unit);
}

void FxApplyQuadCornersHalfSize(FxApplyContext* c) {
  const std::uint8_t* s = FxStreamAt(c->head);
  const float a = FxLoadF(s), b = FxLoadF(s + 4);
  const float rect[4][2] = {{-a, b}, {-a, -b}, {a, -b}, {a, b}};
  PutCorners(c, rect);
  c->head.cursor += 8;
}

void FxApplyQuadCornersFree(FxApplyContext* c) {
  const std::uint8_t* s = FxStreamAt(c->head);
  float xy[4][2];
  for (int i = 0; i < 4; ++i) {
    xy[i][0] = FxLoadF(s + 8 * i);
    xy[i][1] = FxLoadF(s + 8 * i + 4);
  }
  PutCorners(c, xy);
  c->head.cursor += 32;
}

const FxChannelMode kFxKindCCornerModes[kFxKindCCornerModeCount] = {
    {0, nullptr, nullptr, nullptr},
    {0, nullptr, nullptr, &FxApplyQuadCornersUnit},
    {8, &FxInitQuadHalfSize, &FxUpdateSkip8, &FxApplyQuadCornersHalfSize},
    {8, &FxInitQuadHalfSizeZero, &FxUpdateQuadHalfSizeCurve, &FxApplyQuadCornersHalfSize},
    {32, &FxInitQuadCornersRand, &FxUpdateSkip32, &FxApplyQuadCornersFree},
};

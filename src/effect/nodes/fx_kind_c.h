#pragma once
// Kind C, the oriented quads (record type 2). Where a camera-facing quad is a
// rectangle of the element's scale, an oriented quad is four free corner
// points: the corner channel gives its outline in its own plane (the unit
// square, a constant or animated half-size rectangle, or four randomised
// corners), the pivot moves it, and the orientation channel turns, scales and
// places it in the world. Each corner has its own colour, and the quad carries
// up to two texture layers like the camera-facing quads.
#include <cstdint>

#include "effect/machinery/fx_curve.h"
#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_program.h"
#include "effect/nodes/fx_kind_c_orient.h"

// Record fields of type 2 that the node kind reads.
namespace fx_kind_c {
inline constexpr std::uint32_t kLayer0Name = 64, kLayer1Name = 80, kCornerColourBase0 = 104, kRendererA = 232,
                               kLayer0ColourScale = 248, kEnabled = 312, kSorted = 314, kDirectionFlag = 318,
                               kAlphaTestOn = 325, kCull = 326, kDepthWrite = 327, kRendererFlag = 330, kLife = 348,
                               kParentLinkMode = 356, kShapeMode = 388, kTranslateMode = 392, kRotateMode = 396,
                               kScaleMode = 400, kColourMode = 404, kAlphaMode = 408, kAlphaTimeRange = 412,
                               kLayer0Params = 416, kLayer1Params = 460, kDrawOrder = 508, kAlphaInherit = 512,
                               kColourInherit = 516, kShapeScalars = 524, kAlphaBase = 544, kAlphaRange = 548,
                               kAlphaReference = 552, kRendererB = 556, kRendererC = 560, kScalarColourScale = 564,
                               kRendererD = 580, kAlphaInheritMode = 612, kAlphaCurve = 640, kShapeVector1 = 696,
                               kShapeVector2 = 708, kModelScale = 720, kTranslate = 732, kRotate = 804, kScale = 876,
                               kRendererE = 948, kLayer0Transform = 960, kLayer1Transform = 1188,
                               kTranslateCurve = 1424, kTranslateVelocityCurve = 1440, kRotateCurve = 1456,
                               kRotateVelocityCurve = 1472, kScaleCurve = 1488, kScaleVelocityCurve = 1504,
                               kCornerColourCurve0 = 1728, kBlend = 1824, kAlphaFunction = 1832, kDepthTest = 1836,
                               kCombine = 1840, kAddress0 = 1844, kAddress1 = 1848, kFilter0 = 1852, kFilter1 = 1856,
                               kVariant0 = 1860, kVariant1 = 1864, kCornerSource = 1976, kHalfWidth = 1992,
                               kHalfHeight = 1996, kCornerBase0 = 2004, kHalfSizeCurve = 2104;
// The four free corners' base and range in corner order (top-left,
// bottom-left, bottom-right, top-right); the record stores them top-left,
// top-right, bottom-left, bottom-right.
inline constexpr std::uint32_t kCornerBase[4] = {2004, 2052, 2076, 2028};
inline constexpr std::uint32_t kCornerRange[4] = {2016, 2064, 2088, 2040};
}  // namespace fx_kind_c

// Corner modes 1-4 from the corner source and the constant half size: 1 the
// unit square (source 0 with both half sizes within 1e-6 of 1), 2 the
// constant rectangle, 3 the animated rectangle (source 1), 4 free corners.
std::uint32_t FxKindCSelectCornerMode(const FxInstallCursor& cursor);

// Corner channel handlers; the corners are written top-left, bottom-left,
// bottom-right, top-right with z = 0.
void FxInitQuadHalfSize(FxBirthContext* c);
void FxInitQuadHalfSizeZero(FxBirthContext* c);
void FxInitQuadCornersRand(FxBirthContext* c);
void FxUpdateQuadHalfSizeCurve(FxElementContext* c);
void FxUpdateSkip8(FxElementContext* c);
void FxUpdateSkip32(FxElementContext* c);
void FxApplyQuadCornersUnit(FxApplyContext* c);
void FxApplyQuadCornersHalfSize(FxApplyContext* c);
void FxApplyQuadCornersFree(FxApplyContext* c);
inline constexpr std::uint32_t kFxKindCCornerModeCount = 5;
extern const FxChannelMode kFxKindCCornerModes[kFxKindCCornerModeCount];

// The x and y of a vector curve at t ((0, 0) without keys).
struct FxVec2 {
  float x, y;
};
FxVec2 FxCurveEvalVec2(const FxCurveView& curve, float t);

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
#include "effect/machinery/fx_tex_layers.h"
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
// The corner colours' base, range and curve in corner order; the record
// stores them top-left, top-right, bottom-left, bottom-right.
inline constexpr std::uint32_t kCornerColourBase[4] = {104, 168, 200, 136};
inline constexpr std::uint32_t kCornerColourRange[4] = {120, 184, 216, 152};
inline constexpr std::uint32_t kCornerColourCurve[4] = {1728, 1760, 1776, 1744};
// The renderer parameters in the order the material keeps them.
inline constexpr std::uint32_t kRendererParams[9] = {556, 232, 236, 240, 560, 580, 948, 952, 956};
inline constexpr FxTexLayerFields kLayers{416, 1904, 960, 1520, 248, 1792, 564, 656};
}  // namespace fx_kind_c

// The channel table of kind C, in program order, and its record fields.
extern const FxKindChannels kFxKindCChannels;
extern const FxRecordFields kFxKindCFields;

void FxKindCCountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor);
std::uint32_t FxKindCElementBytes(const FxInstallCursor& cursor);
void FxKindCInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor);

// Creation and drawing, shaped like the other drawn kinds'.
struct FxBuildContext;
struct FxDrawNode;
struct FxTextureBinding;
using FxDrawBuilder = std::uint8_t* (*)(FxApplyContext* context, std::uint8_t* out, std::uint32_t stride);

// 0 without a layer-0 name; 1 with combine mode 0; else 2 when layer 1 is
// named too, 0 when it is not.
std::uint32_t FxKindCTextureCount(const FxBuildContext* build, const std::uint8_t* record);
// 16 + 24 per texture, 36 more with combine mode 5.
std::uint32_t FxKindCVertexBytes(const FxBuildContext* build, const std::uint8_t* record);

// Counting pass: adds the node's needs to the build's totals; answers the
// first-work-area bytes FxKindCBindResources takes (the sort arrays).
std::uint32_t FxKindCReserve(FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot_count,
                             std::uint32_t capacity);
// Fills the node's material, vertices per element and program request; false
// when the second work area cannot hold the request.
bool FxKindCCreate(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity);
void FxKindCBindTextures(FxTextureBinding bindings[2], const FxBuildContext* build, const std::uint8_t* record);
// A sorted node's depth-key and sort-index arrays; false when they do not fit.
bool FxKindCBindResources(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity);
FxDrawBuilder FxKindCPickDrawRecord(const FxBuildContext* build, const std::uint8_t* record);

// The oriented quad of one element: the four corners the orientation left
// (offsets from the element position), six vertices (two triangles: corners
// 0, 1, 2 and 3, 0, 2) of world position, that corner's packed colour with the
// element's alpha and, per texture layer, its texture coordinate and colour
// scale; with combine mode 5 also the quad's normal, tangent and binormal.
std::uint8_t* FxKindCDrawRecordNoTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);
std::uint8_t* FxKindCDrawRecordOneTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);
std::uint8_t* FxKindCDrawRecordTwoTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);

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

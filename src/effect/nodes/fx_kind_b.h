#pragma once
// Kind B, textured quads (record type 3): every element is drawn as a quad of
// two triangles facing the camera, spanning its own scale times the scale it
// inherits, rolled in the view plane by its third angle, coloured by one RGBA
// colour and textured by up to two animated texture layers.
#include <array>
#include <cstdint>

#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_parent_link.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_tex_layers.h"

// Record fields of type 3 that the node reads.
namespace fx_kind_b {
inline constexpr std::uint32_t kLayer0Name = 64, kLayer1Name = 80, kColourBase = 104, kColourRange = 120,
                               kEnabled = 216, kSorted = 218, kDirectionFlag = 222, kAlphaTest = 225, kCull = 226,
                               kDepthWrite = 227, kRendererFlag = 230, kLife = 248, kParentLinkMode = 256,
                               kShapeMode = 288, kTranslateMode = 292, kRotateMode = 296, kScaleMode = 300,
                               kColourMode = 304, kAlphaMode = 308, kAlphaTimeRange = 312, kOrderKey = 408,
                               kAlphaInherit = 412, kColourInherit = 416, kShapeScalars = 424, kAlphaBase = 444,
                               kAlphaRange = 448, kAlphaReference = 452, kInheritRotation = 508, kInheritScale = 512,
                               kAlphaInheritMode = 516, kAlphaCurve = 544, kShapeSize = 600, kShapeAngles = 612,
                               kModelScale = 624, kTranslate = 636, kRotate = 708, kScale = 780, kTranslateCurve = 1328,
                               kRotateCurve = 1360, kScaleCurve = 1392, kColourCurve = 1632, kBlendMode = 1680,
                               kAlphaFunction = 1688, kDepthTest = 1692, kCombineMode = 1696, kAddress0 = 1700,
                               kFilter0 = 1708;
// The renderer parameters in the order the material keeps them.
inline constexpr std::uint32_t kRendererParams[9] = {456, 136, 140, 144, 460, 480, 852, 856, 860};
inline constexpr FxTexLayerFields kLayers{316, 1760, 864, 1424, 152, 1648, 464, 560};
}  // namespace fx_kind_b

// The channel table of kind B, in program order, and its record fields.
extern const FxKindChannels kFxKindBChannels;
extern const FxRecordFields kFxKindBFields;

void FxKindBCountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor);
std::uint32_t FxKindBElementBytes(const FxInstallCursor& cursor);
void FxKindBInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor);

// Alpha inheritance: 0 none (ratio near zero), 1 blend, 2 multiply (mode word 1).
std::uint32_t FxAlphaInheritMode(float ratio, std::uint32_t mode_word);
inline constexpr std::uint32_t kFxAlphaInheritModeCount = 3;
extern const FxChannelMode kFxAlphaInheritModes[kFxAlphaInheritModeCount];

// Where a drawn kind's record keeps its alpha and colour mode words and what
// its parent inheritances derive from: the two ratios, the alpha inheritance
// word and the blend mode.
struct FxInheritRowFields {
  std::uint32_t alpha_mode, alpha_ratio, alpha_inherit_mode, colour_mode, colour_ratio, blend_mode;
};
template <FxInheritRowFields F>
std::uint32_t FxAlphaInheritModeOf(const FxInstallCursor& c) {
  return FxAlphaInheritMode(FxRecF32(c.record, F.alpha_ratio), FxRecU32(c.record, F.alpha_inherit_mode));
}
template <FxInheritRowFields F>
std::uint32_t FxParentColourModeOf(const FxInstallCursor& c) {
  return FxParentColourMode(FxRecF32(c.record, F.colour_ratio), FxRecU32(c.record, F.blend_mode));
}
// The rows every drawn kind ends its channel table with: its alpha channel,
// the alpha inheritance, its colour channel, the colour inheritance.
template <class Alpha, class Colour, FxInheritRowFields F>
constexpr std::array<FxChannel, 4> FxInheritChannelRows() {
  using S = FxChannelSource;
  return {{
      {"alpha_mode", F.alpha_mode, S::kModeWord, Alpha::kModes, Alpha::kModeCount, nullptr},
      {"(alpha inheritance)", F.alpha_inherit_mode, S::kDerived, kFxAlphaInheritModes, kFxAlphaInheritModeCount,
       &FxAlphaInheritModeOf<F>},
      {"colour_mode", F.colour_mode, S::kModeWord, Colour::kModes, Colour::kModeCount, nullptr},
      {"(colour inheritance)", F.blend_mode, S::kDerived, kFxParentColourModes, kFxParentColourModeCount,
       &FxParentColourModeOf<F>},
  }};
}

// Where a kind that places its elements by all four transform channels keeps
// their mode words.
struct FxTransformRowFields {
  std::uint32_t parent_link_mode, shape_mode, scale_mode, rotate_mode, translate_mode;
};
// The rows such a kind begins its channel table with: the parent link, then
// the shape, scale (named `scale_name`), rotate and translate channels.
template <class Shape, class Scale, class Rotate, class Translate, FxTransformRowFields F>
constexpr std::array<FxChannel, 5> FxTransformChannelRows(const char* scale_name = "scale_mode") {
  using S = FxChannelSource;
  return {{
      {"parent_link_mode", F.parent_link_mode, S::kModeWord, kFxParentLinkModes, kFxParentLinkModeCount, nullptr},
      {"shape_mode", F.shape_mode, S::kModeWord, Shape::kModes, Shape::kModeCount, nullptr},
      {scale_name, F.scale_mode, S::kModeWord, Scale::kModes, Scale::kModeCount, nullptr},
      {"rotate_mode", F.rotate_mode, S::kModeWord, Rotate::kModes, Rotate::kModeCount, nullptr},
      {"translate_mode", F.translate_mode, S::kModeWord, Translate::kModes, Translate::kModeCount, nullptr},
  }};
}

// Creation and drawing.
struct FxBuildContext;
struct FxDrawNode;
struct FxTextureBinding;
using FxDrawBuilder = std::uint8_t* (*)(FxApplyContext* context, std::uint8_t* out, std::uint32_t stride);

// 0 without a layer-0 name; 1 with combine mode 0; else 2 when layer 1 is
// named too, 0 when it is not.
std::uint32_t FxKindBTextureCount(const FxBuildContext* build, const std::uint8_t* record);
// 16 + 24 per texture, 36 more with combine mode 5.
std::uint32_t FxKindBVertexStride(const FxBuildContext* build, const std::uint8_t* record);

// Counting pass: adds the node's needs to the build's totals; answers the
// first-work-area bytes FxKindBBindResources takes (the sort arrays).
std::uint32_t FxKindBReserve(FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot_count,
                             std::uint32_t capacity);
// Fills the node's material, vertices per element and program request; false
// when the second work area cannot hold the request.
bool FxKindBCreate(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity);
void FxKindBBindTextures(FxTextureBinding bindings[2], const FxBuildContext* build, const std::uint8_t* record);
// A sorted node's depth-key and sort-index arrays; false when they do not fit.
bool FxKindBBindResources(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity);
FxDrawBuilder FxKindBPickDrawRecord(const FxBuildContext* build, const std::uint8_t* record);

// The camera-facing quad of one element: six vertices (two triangles) of
// position, packed colour and, per texture layer, its texture coordinate and
// colour scale; with combine mode 5 also a normal, tangent and binormal.
std::uint8_t* FxKindBDrawRecordNoTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);
std::uint8_t* FxKindBDrawRecordOneTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);
std::uint8_t* FxKindBDrawRecordTwoTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);

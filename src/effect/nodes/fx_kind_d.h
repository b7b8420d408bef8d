#pragma once
// Kind D, point sprites (record type 4): every element is one vertex drawn as
// a screen-facing square of its size times the scale it inherits, with one
// RGBA colour and at most one texture. No rotation, no per-axis scale, no
// texture-layer animation.
#include <cstdint>

#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_program.h"

namespace fx_kind_d {
inline constexpr std::uint32_t kTextureName = 64, kColourBase = 88, kColourRange = 104, kEnabled = 120, kSorted = 122,
                               kDirectionFlag = 126, kAlphaTest = 128, kDepthWrite = 129, kLife = 148,
                               kParentLinkMode = 156, kShapeMode = 188, kTranslateMode = 192, kSizeMode = 196,
                               kColourMode = 200, kAlphaMode = 204, kAlphaTimeRange = 208, kOrderKey = 216,
                               kAlphaInherit = 220, kColourInherit = 224, kShapeScalars = 232, kSize = 252,
                               kAlphaBase = 276, kAlphaRange = 280, kAlphaReference = 284, kAlphaInheritMode = 316,
                               kSizeCurve = 344, kAlphaCurve = 376, kShapeSize = 400, kShapeAngles = 412,
                               kModelScale = 424, kTranslate = 436, kTranslateCurve = 512, kColourCurve = 552,
                               kBlendMode = 568, kAlphaFunction = 576, kDepthTest = 580, kFilter = 584;
}  // namespace fx_kind_d

extern const FxKindChannels kFxKindDChannels;
extern const FxRecordFields kFxKindDFields;

void FxKindDCountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor);
std::uint32_t FxKindDElementBytes(const FxInstallCursor& cursor);
void FxKindDInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor);

struct FxBuildContext;
struct FxDrawNode;
struct FxTextureBinding;
using FxDrawBuilder = std::uint8_t* (*)(FxApplyContext* context, std::uint8_t* out, std::uint32_t stride);

inline constexpr std::uint32_t kFxKindDVertexStride = 24;

// Counting pass (24 vertex bytes per element; the sort arrays when sorted).
std::uint32_t FxKindDReserve(FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot_count,
                             std::uint32_t capacity);
// The material of a point list, the program request (point sprite) and the
// texture of layer 0; false when the second work area cannot hold the request.
bool FxKindDCreate(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity);
void FxKindDBindTexture(FxTextureBinding bindings[2], const FxBuildContext* build, const std::uint8_t* record);
bool FxKindDBindResources(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity);
FxDrawBuilder FxKindDPickDrawRecord(const FxBuildContext* build, const std::uint8_t* record);
// One vertex: position, packed colour, and the point size (the parent scale's
// x times the element's size) twice.
std::uint8_t* FxKindDDrawRecord(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride);

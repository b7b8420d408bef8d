/*
 * Describes point sprites to the effect machinery and writes their vertices. One channel table,
 * kChannels, feeds the counting, sizing and installing of handlers, so the three agree as long as
 * they are given the same cursor. A node is built in steps: FxKindDReserve counts vertex and sort
 * memory, FxKindDCreate fills the material and files the shader request, and FxKindDBindResources
 * takes the sort arrays. FxKindDDrawRecord then turns the apply context of an element into 24
 * bytes of vertex data.
 */
#include "effect/nodes/fx_kind_d.h"

#include <cstring>

#include "effect/fx_build_context.h"
#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_parent_link.h"
#include "effect/machinery/fx_shapes.h"
#include "effect/machinery/fx_transform_channels.h"
#include "effect/nodes/fx_draw_node.h"
#include "effect/nodes/fx_kind_b.h"

using namespace fx_kind_d;

namespace {

using Shape = FxShapeChannel<FxShapeFields{kShapeScalars, kShapeSize, kShapeAngles, kModelScale, kDirectionFlag}>;
using Translate = FxTranslateChannel<FxChannelFields{kTranslate, kTranslateCurve, kTranslateCurve + 16}>;
using Size = FxSizeChannel<FxSizeFields{kSize, kSizeCurve, kSizeCurve + 16}>;
using Alpha = FxAlphaChannel<FxAlphaFields{kAlphaBase, kAlphaRange, kAlphaCurve, kAlphaTimeRange, kLife}>;
using Colour = FxColourChannel<FxColourFields{kColourBase, kColourRange, kColourCurve}>;

using S = FxChannelSource;
// Size and translation precede the modifiers, and the inherit rows for alpha and colour close the
// list. The names are labels; the offsets select the mode words.
constexpr auto kChannels = FxJoinChannels(
    std::to_array<FxChannel>({
        {"parent_link_mode", kParentLinkMode, S::kModeWord, kFxParentLinkModes, kFxParentLinkModeCount, nullptr},
        {"shape_mode", kShapeMode, S::kModeWord, Shape::kModes, Shape::kModeCount, nullptr},
        {"size_mode", kSizeMode, S::kModeWord, Size::kModes, Size::kModeCount, nullptr},
        {"translate_mode", kTranslateMode, S::kModeWord, Translate::kModes, Translate::kModeCount, nullptr},
        {"modifiers", 0, S::kModifiers, nullptr, 0, nullptr},
    }),
    FxInheritChannelRows<Alpha, Colour,
                         FxInheritRowFields{kAlphaMode, kAlphaInherit, kAlphaInheritMode, kColourMode, kColourInherit,
                                            kBlendMode}>());

using K = FxFieldKind;
// Offsets are byte positions in the record and repeat the constants of the header, such as 148 for
// life, so a change of layout has to be made in both places.
constexpr FxRecordField kFields[] = {
    {"colour_base", 88, K::kVec3},
    {"colour_range", 104, K::kVec3},
    {"enabled", 120, K::kByte},
    {"sorted", 122, K::kByte},
    {"direction_flag", 126, K::kByte},
    {"alpha_test", 128, K::kByte},
    {"depth_write", 129, K::kByte},
    {"life", 148, K::kInt},
    {"life_range", 152, K::kInt},
    {"seed", 160, K::kWord},
    {"alpha_time_range", 208, K::kWord},
    {"order_key", 216, K::kFloat},
    {"alpha_inherit", 220, K::kFloat},
    {"colour_inherit", 224, K::kFloat},
    {"shape_a", 232, K::kFloat},
    {"shape_b", 236, K::kFloat},
    {"shape_c", 240, K::kFloat},
    {"shape_d", 244, K::kFloat},
    {"shape_e", 248, K::kFloat},
    {"size_base", 252, K::kFloat},
    {"size_range", 256, K::kFloat},
    {"size_velocity", 260, K::kFloat},
    {"size_velocity_range", 264, K::kFloat},
    {"size_accel", 268, K::kFloat},
    {"size_accel_range", 272, K::kFloat},
    {"alpha_base", 276, K::kFloat},
    {"alpha_range", 280, K::kFloat},
    {"alpha_reference", 284, K::kFloat},
    {"inherit_translate", 304, K::kWord},
    {"inherit_rotation", 308, K::kWord},
    {"inherit_scale", 312, K::kWord},
    {"alpha_inherit_mode", 316, K::kWord},
    {"use_keys", 320, K::kWord},
    {"seed_switch", 324, K::kWord},
    {"size_curve", 344, K::kCurve},
    {"size_velocity_curve", 360, K::kCurve},
    {"alpha_curve", 376, K::kCurve},
    {"model_source", 392, K::kWord},
    {"shape_size", 400, K::kVec3},
    {"shape_angles", 412, K::kVec3},
    {"model_scale", 424, K::kVec3},
    {"translate_base", 436, K::kVec3},
    {"translate_range", 448, K::kVec3},
    {"translate_velocity", 460, K::kVec3},
    {"translate_velocity_range", 472, K::kVec3},
    {"translate_accel", 484, K::kVec3},
    {"translate_accel_range", 496, K::kVec3},
    {"translate_curve", 512, K::kCurve3},
    {"translate_velocity_curve", 528, K::kCurve3},
    {"colour_curve", 552, K::kCurve3},
    {"blend_mode", 568, K::kWord},
    {"alpha_function", 576, K::kWord},
    {"depth_test", 580, K::kInt},
    {"filter", 584, K::kWord},
};

}  // namespace

const FxKindChannels kFxKindDChannels = FxKindChannelsOf(kChannels);
// The row count follows from the array size. The last entry is null because this kind adds no
// check of its own beyond its channels.
const FxRecordFields kFxKindDFields = {4, kFields, static_cast<int>(sizeof kFields / sizeof kFields[0]),
                                       &kFxKindDChannels, nullptr};

void FxKindDCountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor) {
  FxChannelsCountHandlers(counts, kFxKindDChannels, cursor);
}
std::uint32_t FxKindDElementBytes(const FxInstallCursor& cursor) {
  return FxChannelsElementBytes(kFxKindDChannels, cursor);
}
void FxKindDInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor) {
  FxChannelsInstallHandlers(programs, kFxKindDChannels, cursor);
}

std::uint32_t FxKindDReserve(FxBuildContext* build, const std::uint8_t* record, std::uint32_t, std::uint32_t capacity) {
  // The product is widened to 64 bits first: at 24 bytes a vertex, 32 bits would wrap from
  // 178,956,971 elements on.
  FxCountDrawNode(build, capacity, std::uint64_t{kFxKindDVertexStride} * capacity);
  // Must test the same byte as FxKindDBindResources, which later takes the sort arrays reserved
  // here.
  return record[kSorted] ? static_cast<std::uint32_t>(FxSortArrayBytes(capacity)) : 0;
}

void FxKindDBindTexture(FxTextureBinding b[2], const FxBuildContext* build, const std::uint8_t* record) {
  // Both bindings are cleared, so layer 1 stays at its default, as does layer 0 when the record
  // names no texture.
  for (int l = 0; l < 2; ++l) b[l] = FxTextureBinding{};
  if (FxRecordHasName(build, record, kTextureName))
    FxFillTextureBinding(&b[0], build, FxRecordName(build, record, kTextureName), 0, FxRecU32(record, kFilter));
}

constexpr FxRenderStateFields kRenderStates{kBlendMode,     kDepthTest,      kAlphaTest,
                                            kAlphaFunction, kAlphaReference, kDepthWrite};

bool FxKindDCreate(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t) {
  FxMaterial& m = node->material;
  // The reset has to come before FxFillRenderStates, which writes into the same material.
  m = FxMaterial{};
  FxFillRenderStates(m, record, kRenderStates);
  m.cull = 0;
  m.softness = 1.0f;
  m.primitive = 0;
  m.vertex_stride = kFxKindDVertexStride;
  node->vertices_per_element = 1;
  node->shader = FxTakeProgramRequest(build, record, kFxProgramPointSprite, 1);
  // Tested before the program's address is taken from the request; on failure the node is left
  // half filled and the caller gets false.
  if (!node->shader) return false;
  m.program = &node->shader->program;
  FxKindDBindTexture(m.texture, build, record);
  return true;
}

bool FxKindDBindResources(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity) {
  // An unsorted node reserved nothing, so it succeeds without taking memory.
  if (!record[kSorted]) return true;
  return FxTakeSortArrays(build, node, capacity);
}

FxDrawBuilder FxKindDPickDrawRecord(const FxBuildContext*, const std::uint8_t*) { return &FxKindDDrawRecord; }

std::uint8_t* FxKindDDrawRecord(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  // Copies the final alpha into the colour too, so the context agrees with the packed vertex.
  c->colour[0][3] = c->alpha;
  const std::uint32_t colour = FxPackVertexColour(c->colour[0][0], c->colour[0][1], c->colour[0][2], c->alpha);
  // Only the x components count, because a sprite has a single size: a parent scale of 2 and an
  // element size of 0.5 give 1.
  const float size = c->parent_scale[0] * c->scale[0];
  std::memcpy(out, c->element_position, 12);
  std::memcpy(out + 12, &colour, 4);
  std::memcpy(out + 16, &size, 4);
  // The second copy fills bytes 20 to 23 and completes the 24-byte vertex.
  std::memcpy(out + 20, &size, 4);
  // Steps by the caller's stride, which sets the distance to the next vertex.
  return out + stride;
}

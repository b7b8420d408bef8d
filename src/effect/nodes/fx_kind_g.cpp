/*
 * Describes the type 6 record to the shared channel and field machinery, and builds the draw node
 * that renders its model. The count, element size and install functions all walk one channel
 * table, which keeps handler programs and element streams in step. FxKindGReserve adds up what a
 * node will need, FxKindGCreate takes it, and FxKindGBindResources adds the sort arrays
 * afterwards. The takes of the last two must match the sums of the first, in both work areas.
 * Resource requests are filed with empty slots, and the work block keeps the addresses of those
 * slots.
 */
#include "effect/nodes/fx_kind_g.h"

#include <cstring>

#include "effect/fx_build_context.h"
#include "effect/fx_data.h"
#include "effect/fx_model.h"
#include "effect/fx_parse.h"
#include "effect/fx_tree_kinds.h"
#include "effect/fx_shader_pack.h"
#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_parent_link.h"
#include "effect/machinery/fx_shapes.h"
#include "effect/machinery/fx_transform_channels.h"
#include "effect/nodes/fx_draw_node.h"
#include "effect/nodes/fx_kind_b.h"

using namespace fx_kind_g;

namespace {

using Shape = FxShapeChannel<FxShapeFields{kShapeScalars, kShapeSize, kShapeAngles, kModelScale, kDirectionFlag}>;
using Translate = FxTranslateChannel<FxChannelFields{kTranslate, kTranslateCurve, kTranslateCurve + 16}>;
using Rotate = FxRotateChannel<FxChannelFields{kRotate, kRotateCurve, kRotateCurve + 16}>;
using Scale = FxScaleChannel<FxChannelFields{kScale, kScaleCurve, kScaleCurve + 16}>;
using Alpha = FxAlphaChannel<FxAlphaFields{kAlphaBase, kAlphaRange, kAlphaCurve, kAlphaTimeRange, kLife}>;
using Colour = FxColourChannel<FxColourFields{kColourBase, kColourRange, kColourCurve}>;

using S = FxChannelSource;
// Row order is program order, so moving a group changes the order in which handlers are installed
// and read their stream data. The transform_type row is derived: its mode comes from
// FxKindGSelectTransformMode, which combines several inputs, and not straight from the word at
// kTransformType.
constexpr auto kChannels = FxJoinChannels(
    FxTransformChannelRows<Shape, Scale, Rotate, Translate,
                           FxTransformRowFields{kParentLinkMode, kShapeMode, kScaleMode, kRotateMode,
                                                kTranslateMode}>(),
    std::to_array<FxChannel>({
        {"modifiers", 0, S::kModifiers, nullptr, 0, nullptr},
        {"transform_type", kTransformType, S::kDerived, kFxKindGTransformModes, kFxKindGTransformModeCount,
         &FxKindGSelectTransformMode},
    }),
    FxTexLayerChannelRows<kLayers, true>(),
    FxInheritChannelRows<Alpha, Colour,
                         FxInheritRowFields{kAlphaMode, kAlphaInherit, kAlphaInheritMode, kColourMode, kColourInherit,
                                            kBlendMode}>());

using K = FxFieldKind;
// Names, byte offsets and kinds of the record's plain fields, in ascending offset order. Offsets
// that also appear in fx_kind_g must be changed in both places. The number in a render_param or
// shader_word name follows the order of kRendererParams and kShaderWords, not the offset:
// render_param0 is at 508 but render_param1 at 152, and shader_word1 is at 536 but shader_word2 at
// 232. Mode words such as transform_type are absent, because kFxKindGFields carries the channel
// table beside this one.
constexpr FxRecordField kFields[] = {
    {"colour_base", 120, K::kVec3},
    {"colour_range", 136, K::kVec3},
    {"render_param1", 152, K::kFloat},
    {"render_param2", 156, K::kFloat},
    {"render_param3", 160, K::kFloat},
    {"rgb_scale_base0", 168, K::kVec3},
    {"rgb_scale_range0", 184, K::kVec3},
    {"rgb_scale_base1", 200, K::kVec3},
    {"rgb_scale_range1", 216, K::kVec3},
    {"shader_word2", 232, K::kFloat},
    {"shader_word3", 236, K::kFloat},
    {"shader_word4", 240, K::kFloat},
    {"shader_word6", 248, K::kFloat},
    {"shader_word7", 252, K::kFloat},
    {"shader_word8", 256, K::kFloat},
    {"enabled", 264, K::kByte},
    {"sorted", 266, K::kByte},
    {"direction_flag", 270, K::kByte},
    {"alpha_test", 273, K::kByte},
    {"cull", 274, K::kByte},
    {"depth_write", 275, K::kByte},
    {"variant_switch0", 276, K::kByte},
    {"aux_texture", 279, K::kByte},
    {"variant_switch1", 280, K::kByte},
    {"life", 300, K::kInt},
    {"life_range", 304, K::kInt},
    {"seed", 312, K::kWord},
    {"alpha_time_range", 364, K::kWord},
    {"uv_period0", 376, K::kInt},
    {"uv_start_limit0", 380, K::kInt},
    {"uv_frames0", 388, K::kInt},
    {"uv_period1", 420, K::kInt},
    {"uv_start_limit1", 424, K::kInt},
    {"uv_frames1", 432, K::kInt},
    {"order_key", 460, K::kFloat},
    {"alpha_inherit", 464, K::kFloat},
    {"colour_inherit", 468, K::kFloat},
    {"shape_a", 476, K::kFloat},
    {"shape_b", 480, K::kFloat},
    {"shape_c", 484, K::kFloat},
    {"shape_d", 488, K::kFloat},
    {"shape_e", 492, K::kFloat},
    {"alpha_base", 496, K::kFloat},
    {"alpha_range", 500, K::kFloat},
    {"alpha_reference", 504, K::kFloat},
    {"render_param0", 508, K::kFloat},
    {"render_param4", 512, K::kFloat},
    {"alpha_scale_base0", 516, K::kFloat},
    {"alpha_scale_range0", 520, K::kFloat},
    {"alpha_scale_base1", 524, K::kFloat},
    {"alpha_scale_range1", 528, K::kFloat},
    {"render_param5", 532, K::kFloat},
    {"shader_word1", 536, K::kFloat},
    {"shader_word5", 540, K::kFloat},
    {"shader_word9", 544, K::kFloat},
    {"inherit_translate", 568, K::kWord},
    {"inherit_rotation", 572, K::kWord},
    {"inherit_scale", 576, K::kWord},
    {"alpha_inherit_mode", 580, K::kWord},
    {"use_keys", 584, K::kWord},
    {"seed_switch", 588, K::kWord},
    {"alpha_curve", 608, K::kCurve},
    {"alpha_scale_curve0", 624, K::kCurve},
    {"alpha_scale_curve1", 640, K::kCurve},
    {"model_source", 656, K::kWord},
    {"shape_size", 664, K::kVec3},
    {"shape_angles", 676, K::kVec3},
    {"model_scale", 688, K::kVec3},
    {"translate_base", 700, K::kVec3},
    {"translate_range", 712, K::kVec3},
    {"translate_velocity", 724, K::kVec3},
    {"translate_velocity_range", 736, K::kVec3},
    {"translate_accel", 748, K::kVec3},
    {"translate_accel_range", 760, K::kVec3},
    {"rotate_base", 772, K::kVec3},
    {"rotate_range", 784, K::kVec3},
    {"rotate_velocity", 796, K::kVec3},
    {"rotate_velocity_range", 808, K::kVec3},
    {"rotate_accel", 820, K::kVec3},
    {"rotate_accel_range", 832, K::kVec3},
    {"scale_base", 844, K::kVec3},
    {"scale_range", 856, K::kVec3},
    {"scale_velocity", 868, K::kVec3},
    {"scale_velocity_range", 880, K::kVec3},
    {"scale_accel", 892, K::kVec3},
    {"scale_accel_range", 904, K::kVec3},
    {"render_param6", 916, K::kFloat},
    {"render_param7", 920, K::kFloat},
    {"render_param8", 924, K::kFloat},
    {"uv_pivot0", 928, K::kVec3},
    {"uv_offset_base0", 940, K::kVec3},
    {"uv_offset_range0", 952, K::kVec3},
    {"uv_offset_velocity0", 964, K::kVec3},
    {"uv_offset_velocity_range0", 976, K::kVec3},
    {"uv_offset_accel0", 988, K::kVec3},
    {"uv_offset_accel_range0", 1000, K::kVec3},
    {"uv_rotate_base0", 1012, K::kVec3},
    {"uv_rotate_range0", 1024, K::kVec3},
    {"uv_rotate_velocity0", 1036, K::kVec3},
    {"uv_rotate_velocity_range0", 1048, K::kVec3},
    {"uv_rotate_accel0", 1060, K::kVec3},
    {"uv_rotate_accel_range0", 1072, K::kVec3},
    {"uv_scale_base0", 1084, K::kVec3},
    {"uv_scale_range0", 1096, K::kVec3},
    {"uv_scale_velocity0", 1108, K::kVec3},
    {"uv_scale_velocity_range0", 1120, K::kVec3},
    {"uv_scale_accel0", 1132, K::kVec3},
    {"uv_scale_accel_range0", 1144, K::kVec3},
    {"uv_pivot1", 1156, K::kVec3},
    {"uv_offset_base1", 1168, K::kVec3},
    {"uv_offset_range1", 1180, K::kVec3},
    {"uv_offset_velocity1", 1192, K::kVec3},
    {"uv_offset_velocity_range1", 1204, K::kVec3},
    {"uv_offset_accel1", 1216, K::kVec3},
    {"uv_offset_accel_range1", 1228, K::kVec3},
    {"uv_rotate_base1", 1240, K::kVec3},
    {"uv_rotate_range1", 1252, K::kVec3},
    {"uv_rotate_velocity1", 1264, K::kVec3},
    {"uv_rotate_velocity_range1", 1276, K::kVec3},
    {"uv_rotate_accel1", 1288, K::kVec3},
    {"uv_rotate_accel_range1", 1300, K::kVec3},
    {"uv_scale_base1", 1312, K::kVec3},
    {"uv_scale_range1", 1324, K::kVec3},
    {"uv_scale_velocity1", 1336, K::kVec3},
    {"uv_scale_velocity_range1", 1348, K::kVec3},
    {"uv_scale_accel1", 1360, K::kVec3},
    {"uv_scale_accel_range1", 1372, K::kVec3},
    {"translate_curve", 1392, K::kCurve3},
    {"translate_velocity_curve", 1408, K::kCurve3},
    {"rotate_curve", 1424, K::kCurve3},
    {"rotate_velocity_curve", 1440, K::kCurve3},
    {"scale_curve", 1456, K::kCurve3},
    {"scale_velocity_curve", 1472, K::kCurve3},
    {"uv_offset_curve0", 1488, K::kCurve3},
    {"uv_offset_velocity_curve0", 1504, K::kCurve3},
    {"uv_rotate_curve0", 1520, K::kCurve3},
    {"uv_rotate_velocity_curve0", 1536, K::kCurve3},
    {"uv_scale_curve0", 1552, K::kCurve3},
    {"uv_scale_velocity_curve0", 1568, K::kCurve3},
    {"uv_offset_curve1", 1584, K::kCurve3},
    {"uv_offset_velocity_curve1", 1600, K::kCurve3},
    {"uv_rotate_curve1", 1616, K::kCurve3},
    {"uv_rotate_velocity_curve1", 1632, K::kCurve3},
    {"uv_scale_curve1", 1648, K::kCurve3},
    {"uv_scale_velocity_curve1", 1664, K::kCurve3},
    {"colour_curve", 1696, K::kCurve3},
    {"rgb_scale_curve0", 1712, K::kCurve3},
    {"rgb_scale_curve1", 1728, K::kCurve3},
    {"blend_mode", 1744, K::kWord},
    {"alpha_function", 1752, K::kWord},
    {"depth_test", 1756, K::kInt},
    {"combine_mode", 1760, K::kWord},
    {"address0", 1764, K::kWord},
    {"address1", 1768, K::kWord},
    {"filter0", 1772, K::kWord},
    {"filter1", 1776, K::kWord},
    {"shader_option", 1780, K::kWord},
    {"transform_option", 1900, K::kWord},
};

bool Check(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record, FxRecordFault* fault) {
  return FxCheckTypeAndTexLayers(blob, size, record, "transform_type", kTransformType, kLayers, fault);
}

}  // namespace

// The extern declarations in the header give this const and the next external linkage; without
// them a namespace-scope const would be local to this file.
const FxKindChannels kFxKindGChannels = FxKindChannelsOf(kChannels);
// The leading 6 is the record type, and the field count is computed from the array, so adding a
// row needs no other edit here.
const FxRecordFields kFxKindGFields = {6, kFields, static_cast<int>(sizeof kFields / sizeof kFields[0]),
                                       &kFxKindGChannels, &Check};

// Turns type, option and the two header flags into an index of kFxKindGTransformModes. For type 2
// with option 1, no flag gives 5 and either flag gives 6; any other option gives 7 or 8 in the
// same way. For types 4 and 5 the flags are told apart and the Euler order wins: type 4 with both
// set gives 11, with the second flag alone 12, with neither 10.
std::uint32_t FxKindGSelectTransformMode(const FxInstallCursor& cursor) {
  const bool e = cursor.euler_order != 0, f = cursor.second_flag != 0;
  switch (FxRecU32(cursor.record, kTransformType)) {
    case 0: return 3;
    case 1: return 1;
    case 2:
      if (FxRecU32(cursor.record, kTransformOption) == 1) return e || f ? 6 : 5;
      return e || f ? 8 : 7;
    case 3: return 9;
    case 4: return e ? 11 : f ? 12 : 10;
    case 5: return e ? 14 : f ? 15 : 13;
    default: return 0;
  }
}

// Counting, sizing and installing must be given cursors with the same record and header flags. The
// derived transform mode depends on those flags, so a different cursor could select other handlers
// than the ones counted.
void FxKindGCountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor) {
  FxChannelsCountHandlers(counts, kFxKindGChannels, cursor);
}
std::uint32_t FxKindGElementBytes(const FxInstallCursor& cursor) {
  return FxChannelsElementBytes(kFxKindGChannels, cursor);
}
void FxKindGInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor) {
  FxChannelsInstallHandlers(programs, kFxKindGChannels, cursor);
}

// Creation.

namespace {

// Used here for its size alone: FxKindGReserve counts one per mesh, while FxKindGCreate gets the
// request itself from FxTakeProgramRequest. The layout therefore has to stay as large as what that
// call takes.
struct ProgramBlock {
  FxResourceItem item;
  FxProgramRequest request;
};
// List item and payload share one take, and the filed item points at the payload beside it. The
// work block also keeps the address of the payload's resource slot, so the block must stay in
// place as long as the node and the resource list use it. The index and texture blocks follow the
// same pattern.
struct VertexBlock {
  FxResourceItem item;
  FxVertexPayload payload;
};
struct IndexBlock {
  FxResourceItem item;
  FxIndexPayload payload;
};
struct TextureBlock {
  FxResourceItem item;
  FxTexturePayload payload;
};

// Texture requests a mesh files: its layer-0 name, when the record names no
// layer-0 texture, and its layer-1 name, when the record names no layer-1
// texture; none for a mesh without a layer-0 name.
std::uint32_t MeshTextureRequests(const FxBuildContext* build, const std::uint8_t* record, const void* model, int j) {
  // These tests must mirror the binding branches in FxKindGCreate, which skip both layers when the
  // mesh has no layer-0 name. For a mesh that names both layers, a record naming neither gives 2
  // requests, a record naming just layer 0 gives 1, and a record naming both gives 0.
  if (!FxModelMeshName(model, j, 0)) return 0;
  std::uint32_t n = FxRecordHasName(build, record, kLayer0Name) ? 0 : 1;
  if (!FxRecordHasName(build, record, kLayer1Name) && FxModelMeshName(model, j, 1)) ++n;
  return n;
}

constexpr FxRenderStateFields kRenderStates{kBlendMode,     kDepthTest,      kAlphaTest,
                                            kAlphaFunction, kAlphaReference, kDepthWrite};

// Depends on the build's element_sort and not on the record's kSorted byte, which decides about
// the depth-key and sort-index arrays instead.
std::uint32_t PassCount(const FxBuildContext* build, std::uint32_t capacity) {
  return build->element_sort ? capacity : 1;
}
// Clamped to 1 or 2: a buffer_count of 0 still gives one set of arrays, and 3 gives two.
std::uint32_t Buffers(const FxBuildContext* build) { return build->buffer_count >= 2 ? 2 : 1; }

// The model of the record, or null (none named, none found, no meshes).
const void* ModelOf(const FxBuildContext* build, const std::uint8_t* record) {
  const void* model = FxResolveModel(build, record, kModelName);
  return model && FxModelMeshCount(model) > 0 ? model : nullptr;
}

// What Create and BindResources take from the first work area, take by take.
std::size_t FirstAreaBytes(std::uint32_t buffers, std::uint32_t capacity, std::uint32_t meshes, bool sorted) {
  // One term per take, since FxWorkBytes is applied to each take separately. With 2 buffers,
  // capacity 100 and 3 meshes this is the work block, two arrays of 2 pointers, two instance
  // arrays of 100, one index block of 200, three arrays of 3 pointers and two arrays of 3
  // bindings. The sort arrays come last and belong to FxKindGBindResources. A take added to either
  // function needs its term here.
  std::size_t n = FxWorkBytes(sizeof(FxModelWorkBlock));
  n += 2 * FxWorkBytes(sizeof(void*) * buffers);
  n += buffers * FxWorkBytes(sizeof(FxMeshElement) * std::size_t(capacity));
  n += FxWorkBytes(sizeof(std::uint32_t) * std::size_t(buffers) * capacity);
  n += 3 * FxWorkBytes(sizeof(void*) * meshes);
  n += 2 * FxWorkBytes(sizeof(FxTextureBinding) * meshes);
  if (sorted) n += FxSortArrayBytes(capacity);
  return n;
}

template <class T>
T* TakeArray(FxWorkArea* area, std::size_t count) {
  // Runs no constructor and clears nothing, so callers fill or zero the array themselves; a failed
  // take comes back as null.
  return static_cast<T*>(FxWorkTake(area, sizeof(T) * count));
}

void ClearBinding(FxTextureBinding* b) {
  b->name = nullptr;
  b->holder = nullptr;
  b->address = 0;
  b->filter = 0;
  b->special = 0;
}

// A texture request for a mesh's own name; its binding holds the request's slot.
bool BindMeshTexture(FxBuildContext* build, FxTextureBinding* b, const char* name, std::uint32_t address,
                     std::uint32_t filter) {
  // The name pointer is stored in both payload and binding without copying the characters, so the
  // string must outlive them. The binding's holder is the address of the resource slot, which the
  // memset leaves empty until the request is served.
  auto* t = static_cast<TextureBlock*>(FxWorkTake(&build->second, sizeof(TextureBlock)));
  if (!t) return false;
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->payload.name = name;
  t->payload.width = 1;
  // Without a parse or a resource list the request is not filed, but the block is still taken and
  // bound, so the use of the second area stays as FxKindGReserve counted it.
  if (build->parse && build->parse->resources)
    FxAddResourceItem(build->parse->resources, &t->item, kFxResourceTexture, &t->payload);
  t->item.key = FxHashName(name, 1);
  b->name = name;
  b->holder = &t->payload.resource;
  b->address = address;
  b->filter = filter;
  b->special = 0;
  return true;
}

}  // namespace

// Each total is touched only after the model is known to have meshes. With element_sort on,
// capacity 50 and 2 buffers, the node adds 50 draw entries but 100 mesh passes, because the
// entries are not doubled per buffer. The first-area bytes are returned, while the second-area
// bytes go into second_extra.
std::uint32_t FxKindGReserve(FxBuildContext* build, const std::uint8_t* record, std::uint32_t, std::uint32_t capacity) {
  const void* model = ModelOf(build, record);
  if (!model) return 0;
  const int meshes = FxModelMeshCount(model);
  build->draw_totals[kFxCountElementCapacity] += capacity;
  build->draw_node_count += 1;
  build->draw_totals[kFxCountDrawEntries] += build->element_sort ? capacity : 1;
  std::size_t second = 0;
  for (int j = 0; j < meshes; ++j) {
    // Has to follow the mesh loop of FxKindGCreate take by take: a program, a vertex and an index
    // block for each mesh, then its texture requests.
    second += FxWorkBytes(sizeof(ProgramBlock)) + FxWorkBytes(sizeof(VertexBlock)) + FxWorkBytes(sizeof(IndexBlock));
    second += MeshTextureRequests(build, record, model, j) * FxWorkBytes(sizeof(TextureBlock));
  }
  second += FxWorkBytes(sizeof(FxMeshPass) * std::size_t(Buffers(build)) * PassCount(build, capacity));
  build->second_extra += static_cast<std::uint32_t>(second);
  return static_cast<std::uint32_t>(
      FirstAreaBytes(Buffers(build), capacity, static_cast<std::uint32_t>(meshes), record[kSorted] != 0));
}

bool FxKindGCreate(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity) {
  // Cleared before the model test, because FxKindGBindResources reads a null extra as a node
  // without a model and takes no sort arrays for it.
  node->extra = nullptr;
  const void* model = ModelOf(build, record);
  if (!model) return true;
  FxMaterial& m = node->material;
  FxFillRenderStates(m, record, kRenderStates);
  m.cull = record[kCull];
  FxFillRendererParams(m, record, kRendererParams);
  m.depth_texture = record[kAuxTexture];
  // The material's own texture slots stay empty, since textures differ from mesh to mesh and are
  // held in the work block's bindings.
  ClearBinding(&m.texture[0]);
  ClearBinding(&m.texture[1]);
  m.primitive = 1;
  m.vertex_stride = 0;
  m.unused_word = 0;
  // Program and shader stay null at node level for the same reason: each mesh has its own program
  // slot in the work block.
  m.program = nullptr;
  node->vertices_per_element = 0;
  node->shader = nullptr;

  const std::uint32_t buffers = Buffers(build);
  const auto meshes = static_cast<std::uint32_t>(FxModelMeshCount(model));
  FxWorkArea* first = &build->first;
  auto* w = TakeArray<FxModelWorkBlock>(first, 1);
  if (!w) return false;
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  w->instances = TakeArray<FxMeshElement*>(first, buffers);
  if (!w->instances) return false;
  w->index_lists = TakeArray<std::uint32_t*>(first, buffers);
  if (!w->index_lists) return false;
  for (std::uint32_t k = 0; k < buffers; ++k) {
    w->instances[k] = TakeArray<FxMeshElement>(first, capacity);
    if (!w->instances[k]) return false;
  }
  auto* lists = TakeArray<std::uint32_t>(first, std::size_t(buffers) * capacity);
  if (!lists) return false;
  // The lists share one block: with capacity 100, the second buffer's list starts at index 100.
  for (std::uint32_t k = 0; k < buffers; ++k) w->index_lists[k] = lists + std::size_t(k) * capacity;
  w->buffer_count = buffers;
  // Gathers words scattered over the record into one run: index 0 comes from offset 536, index 1
  // from 232, index 4 from 540.
  for (int i = 0; i < 9; ++i) w->shader_words[i] = FxRecF32(record, kShaderWords[i]);
  w->model = model;
  // Set before the remaining takes, so only a true return means that the block behind extra is
  // complete; pointers not yet taken are still null from the memset.
  node->extra = w;
  w->vertex_buffers = TakeArray<FxGpuBuffer**>(first, meshes);
  if (!w->vertex_buffers) return false;
  w->index_buffers = TakeArray<FxGpuIndexBuffer**>(first, meshes);
  if (!w->index_buffers) return false;
  w->programs = TakeArray<FxGpuProgram**>(first, meshes);
  if (!w->programs) return false;
  for (int l = 0; l < 2; ++l) {
    w->bindings[l] = TakeArray<FxTextureBinding>(first, meshes);
    if (!w->bindings[l]) return false;
  }

  const bool has0 = FxRecordHasName(build, record, kLayer0Name);
  const bool has1 = FxRecordHasName(build, record, kLayer1Name);
  const std::uint32_t address[2] = {FxRecU32(record, kAddress0), FxRecU32(record, kAddress1)};
  const std::uint32_t filter[2] = {FxRecU32(record, kFilter0), FxRecU32(record, kFilter1)};
  for (std::uint32_t j = 0; j < meshes; ++j) {
    const int mesh = static_cast<int>(j);
    FxProgramRequest* shader = FxTakeProgramRequest(build, record, kFxProgramMesh, 0);
    if (!shader) return false;
    shader->model = model;
    shader->mesh = mesh;
    // Keeps the address of the slot and not its value, because the program is not there yet when
    // the request is made. The vertex and index buffers below are handled alike, and readers go
    // through the extra pointer.
    w->programs[j] = &shader->program;
    auto* v = static_cast<VertexBlock*>(FxWorkTake(&build->second, sizeof(VertexBlock)));
    if (!v) return false;
    std::memset(static_cast<void*>(v), 0, sizeof *v);
    // A byte size: 100 vertices with a stride of 32 give 3200. The payload points at the model's
    // own vertex data, so the model must stay loaded until the request has been served.
    v->payload.size = FxModelMeshVertexCount(model, mesh) * FxModelMeshVertexStride(model, mesh);
    v->payload.bytes = FxModelMeshVertices(model, mesh);
    if (build->parse && build->parse->resources)
      FxAddResourceItem(build->parse->resources, &v->item, kFxResourceVertexBuffer, &v->payload);
    w->vertex_buffers[j] = &v->payload.resource;
    auto* x = static_cast<IndexBlock*>(FxWorkTake(&build->second, sizeof(IndexBlock)));
    if (!x) return false;
    std::memset(static_cast<void*>(x), 0, sizeof *x);
    // Index data is described by count and width, not by a byte size as the vertices are, and it
    // also points into the model.
    x->payload.count = FxModelMeshIndexCount(model, mesh);
    x->payload.width = FxModelMeshIndexSize(model, mesh);
    x->payload.indices = FxModelMeshIndices(model, mesh);
    if (build->parse && build->parse->resources)
      FxAddResourceItem(build->parse->resources, &x->item, kFxResourceIndexBuffer, &x->payload);
    w->index_buffers[j] = &x->payload.resource;

    FxTextureBinding* b0 = &w->bindings[0][j];
    FxTextureBinding* b1 = &w->bindings[1][j];
    // Cleared up front because the array is uninitialised and the paths below can leave one or
    // both layers without a texture.
    ClearBinding(b0);
    ClearBinding(b1);
    // A mesh without a texture of its own is drawn untextured, whatever the
    // record names.
    const char* own0 = FxModelMeshName(model, mesh, 0);
    // Skips layer 1 as well, in line with MeshTextureRequests, which counts no requests for such a
    // mesh.
    if (!own0) continue;
    // The record's texture takes precedence over the mesh's own, and no block is taken from this
    // function for it, which is why the counting pass leaves it out.
    if (has0) {
      FxFillTextureBinding(b0, build, FxRecordName(build, record, kLayer0Name), address[0], filter[0]);
    } else if (!BindMeshTexture(build, b0, own0, address[0], filter[0])) {
      return false;
    }
    const char* own1 = FxModelMeshName(model, mesh, 1);
    if (has1) {
      // When neither the record nor the mesh names a layer-1 texture, the binding stays cleared
      // and creation goes on.
      FxFillTextureBinding(b1, build, FxRecordName(build, record, kLayer1Name), address[1], filter[1]);
    } else if (own1 && !BindMeshTexture(build, b1, own1, address[1], filter[1])) {
      return false;
    }
  }
  w->pass_count = PassCount(build, capacity);
  // One run of passes for all buffers: 2 buffers with a pass_count of 50 take 100. It is zeroed so
  // that no pass holds stray data before an element loop has filled it.
  w->passes = TakeArray<FxMeshPass>(&build->second, std::size_t(buffers) * w->pass_count);
  if (!w->passes) return false;
  std::memset(static_cast<void*>(w->passes), 0, sizeof(FxMeshPass) * std::size_t(buffers) * w->pass_count);
  return true;
}

std::uint32_t FxKindGWorkSize(const FxDrawNode*, std::uint32_t, std::uint32_t) { return 0; }

// Must run after FxKindGCreate, which sets extra. The kSorted byte tested here is the one
// FxKindGReserve passes to FirstAreaBytes, so the sort arrays are taken exactly when they were
// counted.
bool FxKindGBindResources(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity) {
  if (!record[kSorted] || !node->extra) return true;
  return FxTakeSortArrays(build, node, capacity);
}

FxDrawBuilder FxKindGPickDrawRecord(const FxBuildContext*, const std::uint8_t*) { return nullptr; }

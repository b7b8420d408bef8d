/*
 * Gives oriented quads their outline and their vertices, and sets up the node that draws them. At
 * birth the corner channel writes the outline into the element's stream, an update handler
 * replaces it or steps over it, and an apply handler turns it into four flat corner points in the
 * context. The orientation channel comes later in the same table, and the draw builder then adds
 * the element position and writes six vertices. The corner handlers share one stream cursor, and
 * each moves it by exactly the byte count its mode declares. Stride, texture count and draw
 * builder are all derived from the same record fields, so they have to change together.
 */
#include "effect/nodes/fx_kind_c.h"

#include <cmath>
#include <cstring>

#include "effect/fx_build_context.h"
#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_corner_colours.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_parent_link.h"
#include "effect/machinery/fx_record.h"
#include "effect/machinery/fx_shapes.h"
#include "effect/machinery/fx_transform_channels.h"
#include "effect/nodes/fx_draw_node.h"
#include "effect/nodes/fx_kind_b.h"

using namespace fx_kind_c;

namespace {

// Sets the outline in the quad's own plane. All three components are written because the draw
// builder stores world positions back into this same array, so z cannot be assumed to be still
// zero.
void PutCorners(FxApplyContext* c, const float xy[4][2]) {
  for (int i = 0; i < 4; ++i) {
    c->corners[i][0] = xy[i][0];
    c->corners[i][1] = xy[i][1];
    c->corners[i][2] = 0.0f;
  }
}

// Writes the 8 bytes that corner modes 2 and 3 own, half width first, and moves the cursor past
// them. Birth and update both go through here, so the layout that the apply handler reads is fixed
// in one place.
void StoreHalfSize(FxContextHead& h, float a, float b) {
  std::uint8_t* s = FxStreamAt(h);
  FxStoreF(s, a);
  FxStoreF(s + 4, b);
  h.cursor += 8;
}

}  // namespace

// The mode is worked out from the record, not stored in it. With source 0, half sizes 1 and 1 give
// mode 1, which needs no stream bytes, while 1 and 2 give mode 2 with 8 bytes. A NaN half size
// fails the comparison and also lands in mode 2. The half sizes are read for source 0 only.
std::uint32_t FxKindCSelectCornerMode(const FxInstallCursor& cursor) {
  const std::uint32_t source = FxRecU32(cursor.record, kCornerSource);
  if (source == 0) {
    const float w = FxRecF32(cursor.record, kHalfWidth), h = FxRecF32(cursor.record, kHalfHeight);
    return std::fabs(w - 1.0f) < 1e-6f && std::fabs(h - 1.0f) < 1e-6f ? 1 : 2;
  }
  // Any source above 1 means free corners, not just the value 2.
  return source == 1 ? 3 : 4;
}

// Evaluates the full three-component curve and drops z, so a two-value curve is stored in the same
// form as the vector curves.
FxVec2 FxCurveEvalVec2(const FxCurveView& curve, float t) {
  const FxVec3 v = FxCurveEvalVec3(curve, t);
  return {v.x, v.y};
}

// The constant size is copied from the record once, at birth. The update handler of this mode only
// steps over it, and the apply handler reads it from the stream.
void FxInitQuadHalfSize(FxBirthContext* c) {
  StoreHalfSize(c->head, FxRecF32(c->head.record, kHalfWidth), FxRecF32(c->head.record, kHalfHeight));
}

// Claims the 8 bytes of the animated rectangle at birth. The size stays zero, a quad without area,
// until the curve update writes the first real value.
void FxInitQuadHalfSizeZero(FxBirthContext* c) { StoreHalfSize(c->head, 0.0f, 0.0f); }

// Makes eight draws per element: x then y for each corner, in the order top-left, bottom-left,
// bottom-right, top-right. The draws come from the shared random source, so reordering them or
// adding one changes what later draws receive. The z of base and range is not used.
void FxInitQuadCornersRand(FxBirthContext* c) {
  std::uint8_t* s = FxStreamAt(c->head);
  for (int i = 0; i < 4; ++i) {
    const FxVec3 base = FxRecVec3(c->head.record, kCornerBase[i]);
    const FxVec3 range = FxRecVec3(c->head.record, kCornerRange[i]);
    FxStoreF(s + 8 * i, c->random->Range(base.x, range.x));
    FxStoreF(s + 8 * i + 4, c->random->Range(base.y, range.y));
  }
  // Four corners of two floats make 32 bytes, the size that mode 4 declares.
  c->head.cursor += 32;
}

// Overwrites the stored size on each update with the curve's value at the element's normalised
// age: x becomes the half width, y the half height.
void FxUpdateQuadHalfSizeCurve(FxElementContext* c) {
  const FxVec2 v = FxCurveEvalVec2(FxCurveAt(c->head.blob, c->head.record, kHalfSizeCurve), c->normalised_age);
  StoreHalfSize(c->head, v.x, v.y);
}

// A constant outline needs no update, but its bytes still lie in the stream. Without this step the
// next channel would read and overwrite the corner data as its own.
void FxUpdateSkip8(FxElementContext* c) { c->head.cursor += 8; }
void FxUpdateSkip32(FxElementContext* c) { c->head.cursor += 32; }

// Reads nothing from the stream and leaves the cursor alone, in keeping with the 0 bytes of mode
// 1.
void FxApplyQuadCornersUnit(FxApplyContext* c) {
  const float unit[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
  PutCorners(c, unit);
}

// Serves both the constant and the animated rectangle, since their stream bytes have the same
// layout. A half width of 2 and a half height of 1 give (-2, 1), (-2, -1), (2, -1), (2, 1).
void FxApplyQuadCornersHalfSize(FxApplyContext* c) {
  const std::uint8_t* s = FxStreamAt(c->head);
  const float a = FxLoadF(s), b = FxLoadF(s + 4);
  const float rect[4][2] = {{-a, b}, {-a, -b}, {a, -b}, {a, b}};
  PutCorners(c, rect);
  c->head.cursor += 8;
}

// Reads the four pairs in the order in which the birth handler stored them, so the two loops must
// keep the same corner order.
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

// Each row holds the stream bytes, then the birth, update and apply handlers. The byte count must
// equal what each non-null handler adds to the cursor, or the channels after this one read from
// the wrong place. The row index is the mode number. Row 0 is a placeholder that the selector
// never returns.
const FxChannelMode kFxKindCCornerModes[kFxKindCCornerModeCount] = {
    {0, nullptr, nullptr, nullptr},
    {0, nullptr, nullptr, &FxApplyQuadCornersUnit},
    {8, &FxInitQuadHalfSize, &FxUpdateSkip8, &FxApplyQuadCornersHalfSize},
    {8, &FxInitQuadHalfSizeZero, &FxUpdateQuadHalfSizeCurve, &FxApplyQuadCornersHalfSize},
    {32, &FxInitQuadCornersRand, &FxUpdateSkip32, &FxApplyQuadCornersFree},
};

namespace {

using Shape = FxShapeChannel<FxShapeFields{kShapeScalars, kShapeVector1, kShapeVector2, kModelScale, kDirectionFlag}>;
using Translate = FxTranslateChannel<FxChannelFields{kTranslate, kTranslateCurve, kTranslateVelocityCurve}>;
using Rotate = FxRotateChannel<FxChannelFields{kRotate, kRotateCurve, kRotateVelocityCurve}>;
using Scale = FxScaleChannel<FxChannelFields{kScale, kScaleCurve, kScaleVelocityCurve}>;
using Alpha = FxAlphaChannel<FxAlphaFields{kAlphaBase, kAlphaRange, kAlphaCurve, kAlphaTimeRange, kLife}>;
// Copies the offset arrays, already in corner order, into the struct that the colour channel takes
// as a template argument. Colour i therefore belongs to corner i: index 1 is bottom-left at offset
// 168, not the record's second group at 136.
constexpr FxCornerColourFields CornerColourFields() {
  FxCornerColourFields f{};
  for (int i = 0; i < 4; ++i) {
    f.base[i] = kCornerColourBase[i];
    f.range[i] = kCornerColourRange[i];
    f.curve[i] = kCornerColourCurve[i];
  }
  return f;
}
using CornerColours = FxCornerColourChannel<CornerColourFields()>;

using S = FxChannelSource;
// One order serves the three programs: the shape has only a birth handler,
// the composers and inheritances only apply handlers, so every channel that
// owns stream bytes meets the cursor at the same place in all three.
constexpr auto kChannels = FxJoinChannels(
    FxTransformChannelRows<Shape, Scale, Rotate, Translate,
                           FxTransformRowFields{kParentLinkMode, kShapeMode, kScaleMode, kRotateMode,
                                                kTranslateMode}>(),
    std::to_array<FxChannel>({
        {"corner_source", kCornerSource, S::kDerived, kFxKindCCornerModes, kFxKindCCornerModeCount,
         &FxKindCSelectCornerMode},
        {"modifiers", 0, S::kModifiers, nullptr, 0, nullptr},
        {"orientation_type", kOrientationType, S::kDerived, kFxKindCOrientationModes, kFxKindCOrientationModeCount,
         &FxKindCSelectOrientationMode},
    }),
    FxTexLayerChannelRows<kLayers, false>(),
    FxInheritChannelRows<Alpha, CornerColours,
                         FxInheritRowFields{kAlphaMode, kAlphaInherit, kAlphaInheritMode, kColourMode, kColourInherit,
                                            kBlend}>());

using K = FxFieldKind;
// Rows give name, byte offset in the record and value kind, in rising offset order. Corner groups
// appear as the record stores them, so corner_base_tr at 2028 is the second group here but index 3
// in kCornerBase. The mode words of the transform, alpha and colour channels and the corner source
// are not listed, because the channel table carries them.
constexpr FxRecordField kFields[] = {
    {"colour_base_tl", 104, K::kVec3},
    {"colour_range_tl", 120, K::kVec3},
    {"colour_base_tr", 136, K::kVec3},
    {"colour_range_tr", 152, K::kVec3},
    {"colour_base_bl", 168, K::kVec3},
    {"colour_range_bl", 184, K::kVec3},
    {"colour_base_br", 200, K::kVec3},
    {"colour_range_br", 216, K::kVec3},
    {"render_param1", 232, K::kFloat},
    {"render_param2", 236, K::kFloat},
    {"render_param3", 240, K::kFloat},
    {"rgb_scale_base0", 248, K::kVec3},
    {"rgb_scale_range0", 264, K::kVec3},
    {"rgb_scale_base1", 280, K::kVec3},
    {"rgb_scale_range1", 296, K::kVec3},
    {"enabled", 312, K::kByte},
    {"sorted", 314, K::kByte},
    {"direction_flag", 318, K::kByte},
    {"alpha_test", 325, K::kByte},
    {"cull", 326, K::kByte},
    {"depth_write", 327, K::kByte},
    {"renderer_flag", 330, K::kByte},
    {"life", 348, K::kInt},
    {"life_range", 352, K::kInt},
    {"seed", 360, K::kWord},
    {"alpha_time_range", 412, K::kWord},
    {"uv_period0", 424, K::kInt},
    {"uv_start_limit0", 428, K::kInt},
    {"uv_frames0", 436, K::kInt},
    {"uv_period1", 468, K::kInt},
    {"uv_start_limit1", 472, K::kInt},
    {"uv_frames1", 480, K::kInt},
    {"order_key", 508, K::kFloat},
    {"alpha_inherit", 512, K::kFloat},
    {"colour_inherit", 516, K::kFloat},
    {"shape_a", 524, K::kFloat},
    {"shape_b", 528, K::kFloat},
    {"shape_c", 532, K::kFloat},
    {"shape_d", 536, K::kFloat},
    {"shape_e", 540, K::kFloat},
    {"alpha_base", 544, K::kFloat},
    {"alpha_range", 548, K::kFloat},
    {"alpha_reference", 552, K::kFloat},
    {"render_param0", 556, K::kFloat},
    {"render_param4", 560, K::kFloat},
    {"alpha_scale_base0", 564, K::kFloat},
    {"alpha_scale_range0", 568, K::kFloat},
    {"alpha_scale_base1", 572, K::kFloat},
    {"alpha_scale_range1", 576, K::kFloat},
    {"render_param5", 580, K::kFloat},
    {"inherit_translate", 600, K::kWord},
    {"inherit_rotation", 604, K::kWord},
    {"inherit_scale", 608, K::kWord},
    {"alpha_inherit_mode", 612, K::kWord},
    {"use_keys", 616, K::kWord},
    {"seed_switch", 620, K::kWord},
    {"alpha_curve", 640, K::kCurve},
    {"alpha_scale_curve0", 656, K::kCurve},
    {"alpha_scale_curve1", 672, K::kCurve},
    {"model_source", 688, K::kWord},
    {"shape_size", 696, K::kVec3},
    {"shape_angles", 708, K::kVec3},
    {"model_scale", 720, K::kVec3},
    {"translate_base", 732, K::kVec3},
    {"translate_range", 744, K::kVec3},
    {"translate_velocity", 756, K::kVec3},
    {"translate_velocity_range", 768, K::kVec3},
    {"translate_accel", 780, K::kVec3},
    {"translate_accel_range", 792, K::kVec3},
    {"rotate_base", 804, K::kVec3},
    {"rotate_range", 816, K::kVec3},
    {"rotate_velocity", 828, K::kVec3},
    {"rotate_velocity_range", 840, K::kVec3},
    {"rotate_accel", 852, K::kVec3},
    {"rotate_accel_range", 864, K::kVec3},
    {"scale_base", 876, K::kVec3},
    {"scale_range", 888, K::kVec3},
    {"scale_velocity", 900, K::kVec3},
    {"scale_velocity_range", 912, K::kVec3},
    {"scale_accel", 924, K::kVec3},
    {"scale_accel_range", 936, K::kVec3},
    {"render_param6", 948, K::kFloat},
    {"render_param7", 952, K::kFloat},
    {"render_param8", 956, K::kFloat},
    {"uv_pivot0", 960, K::kVec3},
    {"uv_offset_base0", 972, K::kVec3},
    {"uv_offset_range0", 984, K::kVec3},
    {"uv_offset_velocity0", 996, K::kVec3},
    {"uv_offset_velocity_range0", 1008, K::kVec3},
    {"uv_offset_accel0", 1020, K::kVec3},
    {"uv_offset_accel_range0", 1032, K::kVec3},
    {"uv_rotate_base0", 1044, K::kVec3},
    {"uv_rotate_range0", 1056, K::kVec3},
    {"uv_rotate_velocity0", 1068, K::kVec3},
    {"uv_rotate_velocity_range0", 1080, K::kVec3},
    {"uv_rotate_accel0", 1092, K::kVec3},
    {"uv_rotate_accel_range0", 1104, K::kVec3},
    {"uv_scale_base0", 1116, K::kVec3},
    {"uv_scale_range0", 1128, K::kVec3},
    {"uv_scale_velocity0", 1140, K::kVec3},
    {"uv_scale_velocity_range0", 1152, K::kVec3},
    {"uv_scale_accel0", 1164, K::kVec3},
    {"uv_scale_accel_range0", 1176, K::kVec3},
    {"uv_pivot1", 1188, K::kVec3},
    {"uv_offset_base1", 1200, K::kVec3},
    {"uv_offset_range1", 1212, K::kVec3},
    {"uv_offset_velocity1", 1224, K::kVec3},
    {"uv_offset_velocity_range1", 1236, K::kVec3},
    {"uv_offset_accel1", 1248, K::kVec3},
    {"uv_offset_accel_range1", 1260, K::kVec3},
    {"uv_rotate_base1", 1272, K::kVec3},
    {"uv_rotate_range1", 1284, K::kVec3},
    {"uv_rotate_velocity1", 1296, K::kVec3},
    {"uv_rotate_velocity_range1", 1308, K::kVec3},
    {"uv_rotate_accel1", 1320, K::kVec3},
    {"uv_rotate_accel_range1", 1332, K::kVec3},
    {"uv_scale_base1", 1344, K::kVec3},
    {"uv_scale_range1", 1356, K::kVec3},
    {"uv_scale_velocity1", 1368, K::kVec3},
    {"uv_scale_velocity_range1", 1380, K::kVec3},
    {"uv_scale_accel1", 1392, K::kVec3},
    {"uv_scale_accel_range1", 1404, K::kVec3},
    {"translate_curve", 1424, K::kCurve3},
    {"translate_velocity_curve", 1440, K::kCurve3},
    {"rotate_curve", 1456, K::kCurve3},
    {"rotate_velocity_curve", 1472, K::kCurve3},
    {"scale_curve", 1488, K::kCurve3},
    {"scale_velocity_curve", 1504, K::kCurve3},
    {"uv_offset_curve0", 1520, K::kCurve3},
    {"uv_offset_velocity_curve0", 1536, K::kCurve3},
    {"uv_rotate_curve0", 1552, K::kCurve3},
    {"uv_rotate_velocity_curve0", 1568, K::kCurve3},
    {"uv_scale_curve0", 1584, K::kCurve3},
    {"uv_scale_velocity_curve0", 1600, K::kCurve3},
    {"uv_offset_curve1", 1616, K::kCurve3},
    {"uv_offset_velocity_curve1", 1632, K::kCurve3},
    {"uv_rotate_curve1", 1648, K::kCurve3},
    {"uv_rotate_velocity_curve1", 1664, K::kCurve3},
    {"uv_scale_curve1", 1680, K::kCurve3},
    {"uv_scale_velocity_curve1", 1696, K::kCurve3},
    {"colour_curve_tl", 1728, K::kCurve3},
    {"colour_curve_tr", 1744, K::kCurve3},
    {"colour_curve_bl", 1760, K::kCurve3},
    {"colour_curve_br", 1776, K::kCurve3},
    {"rgb_scale_curve0", 1792, K::kCurve3},
    {"rgb_scale_curve1", 1808, K::kCurve3},
    {"blend_mode", 1824, K::kWord},
    {"alpha_function", 1832, K::kWord},
    {"depth_test", 1836, K::kInt},
    {"combine_mode", 1840, K::kWord},
    {"address0", 1844, K::kWord},
    {"address1", 1848, K::kWord},
    {"filter0", 1852, K::kWord},
    {"filter1", 1856, K::kWord},
    {"variant_flag0", 1860, K::kWord},
    {"variant_flag1", 1864, K::kWord},
    {"pivot", 1980, K::kVec3},
    {"half_width", 1992, K::kFloat},
    {"half_height", 1996, K::kFloat},
    {"corner_base_tl", 2004, K::kVec3},
    {"corner_range_tl", 2016, K::kVec3},
    {"corner_base_tr", 2028, K::kVec3},
    {"corner_range_tr", 2040, K::kVec3},
    {"corner_base_bl", 2052, K::kVec3},
    {"corner_range_bl", 2064, K::kVec3},
    {"corner_base_br", 2076, K::kVec3},
    {"corner_range_br", 2088, K::kVec3},
    {"half_size_curve", 2104, K::kCurve3},
    {"orientation_option", 2124, K::kWord},
};

// Only the type word's name and offset and the layer fields are specific to this kind; the
// checking itself is shared code.
bool Check(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record, FxRecordFault* fault) {
  return FxCheckTypeAndTexLayers(blob, size, record, "orientation_type", kOrientationType, kLayers, fault);
}

}  // namespace

const FxKindChannels kFxKindCChannels = FxKindChannelsOf(kChannels);
// The leading 2 is the record type. The row count is computed from the array, so a new field needs
// only its row.
const FxRecordFields kFxKindCFields = {2, kFields, static_cast<int>(sizeof kFields / sizeof kFields[0]),
                                       &kFxKindCChannels, &Check};
// Counting, sizing and installing all walk the same channel table. Given the same cursor they
// choose the same modes, which keeps the counts and bytes in step with the handlers installed
// afterwards.
void FxKindCCountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor) {
  FxChannelsCountHandlers(counts, kFxKindCChannels, cursor);
}
std::uint32_t FxKindCElementBytes(const FxInstallCursor& cursor) {
  return FxChannelsElementBytes(kFxKindCChannels, cursor);
}
void FxKindCInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor) {
  FxChannelsInstallHandlers(programs, kFxKindCChannels, cursor);
}

namespace {
// The slots below name only the first address and filter offset, so layer 1's words must follow 4
// bytes later: 1844 and 1848, 1852 and 1856.
static_assert(kAddress1 == kAddress0 + 4 && kFilter1 == kFilter0 + 4);
constexpr FxTextureSlots kTextureSlots{kLayer0Name, kLayer1Name, kCombine, kAddress0, kFilter0};
}  // namespace

std::uint32_t FxKindCTextureCount(const FxBuildContext* build, const std::uint8_t* record) {
  return FxTextureCount(build, record, kTextureSlots);
}

// For example, two textures with combine mode 5 take 16 + 48 + 36 = 100 bytes. The draw builder
// reads the presence of the 36-byte frame back out of this number.
std::uint32_t FxKindCVertexBytes(const FxBuildContext* build, const std::uint8_t* record) {
  return FxTexturedVertexBytes(build, record, kTextureSlots);
}

// The product starts from a 64-bit value because it can exceed 32 bits: 100 bytes times 6 vertices
// times 10 million elements is 6 billion. The six must match the vertices per element set at
// creation and written by the draw builder.
std::uint32_t FxKindCReserve(FxBuildContext* build, const std::uint8_t* record, std::uint32_t, std::uint32_t capacity) {
  FxCountDrawNode(build, capacity, std::uint64_t{FxKindCVertexBytes(build, record)} * 6 * capacity);
  return record[kSorted] ? static_cast<std::uint32_t>(FxSortArrayBytes(capacity)) : 0;
}

void FxKindCBindTextures(FxTextureBinding b[2], const FxBuildContext* build, const std::uint8_t* record) {
  FxBindLayerTextures(b, build, record, kTextureSlots);
}

constexpr FxRenderStateFields kRenderStates{kBlend,         kDepthTest,      kAlphaTestOn,
                                            kAlphaFunction, kAlphaReference, kDepthWrite};

// Fills the material from the record first and asks for the program last, so a failed request
// leaves the states set, the program null and the textures unbound. A node that got false back is
// not ready to draw.
bool FxKindCCreate(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t) {
  FxMaterial& m = node->material;
  m.primitive = 1;
  m.vertex_stride = FxKindCVertexBytes(build, record);
  m.unused_word = 0;
  // Two separate triangles without an index buffer; the draw builder writes exactly this many
  // vertices.
  node->vertices_per_element = 6;
  FxFillRenderStates(m, record, kRenderStates);
  m.cull = record[kCull];
  FxFillRendererParams(m, record, kRendererParams);
  m.depth_texture = record[kRendererFlag];
  m.program = nullptr;
  node->shader = FxTakeProgramRequest(build, record, kFxProgramOrientedQuad, 0);
  if (!node->shader) return false;
  // Points into the request itself, so the request must live as long as the material uses it.
  m.program = &node->shader->program;
  FxKindCBindTextures(m.texture, build, record);
  return true;
}

// An unsorted node takes nothing and succeeds, which matches the 0 bytes it reserved. Both
// functions must test the same flag, or the work area would be taken without having been counted.
bool FxKindCBindResources(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t capacity) {
  if (!record[kSorted]) return true;
  return FxTakeSortArrays(build, node, capacity);
}

// The choice rests on the same texture count as the vertex stride. A builder for a different count
// would place its data at offsets that do not fit the stride.
FxDrawBuilder FxKindCPickDrawRecord(const FxBuildContext* build, const std::uint8_t* record) {
  switch (FxKindCTextureCount(build, record)) {
    case 0: return &FxKindCDrawRecordNoTexAlt;
    case 1: return &FxKindCDrawRecordOneTexAlt;
    default: return &FxKindCDrawRecordTwoTexAlt;
  }
}

namespace {

// Here n counts floats, not bytes. Copying bytewise avoids any demand on the alignment of the
// output pointer.
void PutF(std::uint8_t* at, const float* v, std::size_t n) { std::memcpy(at, v, 4 * n); }

// Writes one element's quad for a fixed number of texture layers. It expects the corners as
// offsets already turned by the orientation, and it changes the context: the corners become world
// positions. A second call without fresh corners would add the element position twice.
template <int Layers>
std::uint8_t* OrientedQuad(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  const FxVec3 p = FxV(c->element_position);
  FxVec3 corner[4];
  std::uint32_t colour[4];
  for (int i = 0; i < 4; ++i) {
    corner[i] = FxV(c->corners[i]) + p;
    FxPut(c->corners[i], corner[i]);
    // Colour varies by corner but alpha does not: the element's one alpha replaces whatever the
    // corner colour held in its fourth component.
    c->colour[i][3] = c->alpha;
    colour[i] = FxPackVertexColour(c->colour[i][0], c->colour[i][1], c->colour[i][2], c->alpha);
  }
  // Texture coordinates of the four corners per layer: origin, +V, +U+V, +U.
  float uv[2][4][2];
  for (int l = 0; l < Layers; ++l) {
    const float* m = c->layers[l].uv;
    // The six values are an origin, a U step and a V step. With origin (0, 0), U step (0.5, 0) and
    // V step (0, 1), the bottom-right corner gets (0.5, 1).
    const float tx = m[0], ty = m[1], ux = m[2], uy = m[3], vx = m[4], vy = m[5];
    const float at[4][2] = {{tx, ty}, {tx + vx, ty + vy}, {tx + ux + vx, ty + uy + vy}, {tx + ux, ty + uy}};
    std::memcpy(uv[l], at, sizeof at);
  }
  const std::uint32_t base = 16 + 24 * Layers;
  // The frame is detected from the stride alone. With one layer the base is 40, so a stride of 76
  // has a frame and 40 has none. This works only when the layer count matches the stride: the
  // builder without layers would take a two-layer stride of 64 for a frame, since 64 is at least
  // 52.
  const bool frame = stride >= base + 36;
  float axes[9];
  if (frame) {
    // The quad's own frame in the world, for the combine mode that lights the
    // layers: X along its top edge, Y up its left edge, and their normal.
    const FxVec3 tangent = FxNormalise(corner[3] - corner[0]);
    const FxVec3 binormal = FxNormalise(corner[0] - corner[1]);
    // For the untransformed unit square the tangent is (1, 0, 0), the binormal (0, 1, 0) and the
    // normal (0, 0, 1). The bottom-right corner plays no part, so free corners that do not lie in
    // one plane still get a single normal, taken at the top-left.
    const FxVec3 normal = FxNormalise(FxCross(tangent, binormal));
    // The vertex layout wants the normal first, then tangent and binormal, which is not the order
    // in which they were computed.
    const float f[9] = {normal.x,  normal.y,   normal.z,   tangent.x, tangent.y,
                        tangent.z, binormal.x, binormal.y, binormal.z};
    std::memcpy(axes, f, sizeof f);
  }
  // The triangles share the diagonal from top-left to bottom-right and run the same way round.
  // Reversing only one of them would make face culling treat the two halves differently.
  static constexpr int kCorner[6] = {0, 1, 2, 3, 0, 2};
  for (int v = 0; v < 6; ++v) {
    std::uint8_t* o = out + std::size_t(v) * stride;
    const int k = kCorner[v];
    const float pos[3] = {corner[k].x, corner[k].y, corner[k].z};
    PutF(o, pos, 3);
    std::memcpy(o + 12, &colour[k], 4);
    for (int l = 0; l < Layers; ++l) {
      // Each layer takes 24 bytes: two floats of texture coordinate, then four of colour scale.
      // Layer 1 therefore starts at byte 40, with its scale at 48.
      PutF(o + 16 + 24 * l, uv[l][k], 2);
      PutF(o + 24 + 24 * l, c->layer_colour_scale[l], 4);
    }
    // The frame follows the last layer and is the same for all six vertices.
    if (frame) PutF(o + base, axes, 9);
  }
  // Returns the position just after this quad, where the next element's vertices can begin.
  return out + 6 * std::size_t(stride);
}

}  // namespace

// The three entry points give the template instances plain function addresses for the builder
// choice above; the layer count is fixed at compile time, so the vertex loop does not look it up.
std::uint8_t* FxKindCDrawRecordNoTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return OrientedQuad<0>(c, out, stride);
}
std::uint8_t* FxKindCDrawRecordOneTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return OrientedQuad<1>(c, out, stride);
}
std::uint8_t* FxKindCDrawRecordTwoTexAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return OrientedQuad<2>(c, out, stride);
}

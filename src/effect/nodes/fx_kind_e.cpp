/*
 * Builds ribbons: a point of a strip becomes a pair of vertices at its position plus and minus a
 * side vector. The side vector comes from the derived channel that FxKindEStripSideMode selects,
 * and the apply handlers leave it in strip_side for the vertex builders. Without a joint angle the
 * pairs go straight to the output; with one, Segment keeps a sliding window of four pairs, inserts
 * curved pairs between them, and FxKindEBuildStrip closes the strip. FxKindEReserve and
 * FxKindEWorkSize size the memory through the same vertex budget, which has to cover whatever
 * those builders write.
 */
#include "effect/nodes/fx_kind_e.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "effect/fx_build_context.h"
#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_parent_link.h"
#include "effect/machinery/fx_record.h"
#include "effect/machinery/fx_shapes.h"
#include "effect/machinery/fx_strip_colours.h"
#include "effect/machinery/fx_transform_channels.h"
#include "effect/nodes/fx_draw_node.h"
#include "effect/nodes/fx_kind_b.h"
#include "effect/nodes/fx_kind_f.h"

using namespace fx_kind_e;

namespace {

// Falls back to an identity matrix outside a draw pass, so callers need no null test. The callers
// read the right axis from elements 0 to 2, the up axis from 4 to 6 and the position from 12 to
// 14.
const float* CameraOf(const FxApplyContext* c) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return c->draw_pass ? static_cast<const FxDrawPass*>(c->draw_pass)->camera : kIdentity;
}
// A missing parent counts as scale 1.
float ParentScaleX(const FxApplyContext* c) { return c->parent_scale ? c->parent_scale[0] : 1.0f; }
float Width(const FxApplyContext* c) { return FxRecF32(c->head.record, kWidthFactor); }

// Scales the unit direction per axis by the parent and then by the element's size, and rotates it
// afterwards, so an uneven parent scale acts along the parent's own axes. With no rotation the
// vector passes unchanged.
FxVec3 EulerSide(const FxApplyContext* c, const FxVec3& d, float factor) {
  const FxVec3 s = c->parent_scale ? FxV(c->parent_scale) : FxVec3{1, 1, 1};
  const FxVec3 v = FxMul(d, s) * c->scale[0];
  const FxVec3 r = c->parent_rotation ? FxRotateByQuaternion(v, c->parent_rotation) : v;
  return r * factor;
}

// The side is perpendicular both to the line of sight and to the camera's up axis, so the ribbon
// turns its face to the viewpoint. If the point lies straight along that up axis, the cross
// product is zero and there is no side direction.
FxVec3 Facing(const FxApplyContext* c, const FxVec3& from) {
  const float* m = CameraOf(c);
  const FxVec3 up{m[4], m[5], m[6]};
  return FxNormalise(FxCross(FxNormalise(FxV(c->element_position) - from), up));
}

}  // namespace

FxVec3 FxStripSideEulerZxy(const FxApplyContext* c, float factor) {
  // d is the X axis after turns about Z, X and Y in that order, written out instead of building a
  // matrix. With only z = 90 degrees it is (0,1,0); with all angles zero it is (1,0,0).
  const float a = c->rotation[0], b = c->rotation[1], z = c->rotation[2];
  const FxVec3 d{std::cos(z) * std::cos(b) + std::sin(a) * std::sin(z) * std::sin(b), std::cos(a) * std::sin(z),
                 std::sin(a) * std::sin(z) * std::cos(b) - std::cos(z) * std::sin(b)};
  return EulerSide(c, d, factor);
}

FxVec3 FxStripSideEulerXyz(const FxApplyContext* c, float factor) {
  // The X angle is absent because the turn about X comes first and leaves the X axis where it is.
  // With b = 90 degrees the result is (0,0,-1).
  const float b = c->rotation[1], z = c->rotation[2];
  const FxVec3 d{std::cos(b) * std::cos(z), std::cos(b) * std::sin(z), -std::sin(b)};
  return EulerSide(c, d, factor);
}

void FxApplyStripSideEulerZxy(FxApplyContext* c) { FxPut(c->strip_side, FxStripSideEulerZxy(c, Width(c))); }
void FxApplyStripSideEulerXyz(FxApplyContext* c) { FxPut(c->strip_side, FxStripSideEulerXyz(c, Width(c))); }
// Uses the camera's right axis for the points of a strip, wherever they are, so the ribbon is
// spread across the screen and not turned toward the eye point by point.
void FxApplyStripSideCameraRightScaled(FxApplyContext* c) {
  const float* m = CameraOf(c);
  FxPut(c->strip_side, FxVec3{m[0], m[1], m[2]} * (ParentScaleX(c) * c->scale[0] * Width(c)));
}
// Same direction as above, but the record's width factor is left out; the other handler pairs
// below differ in the same way.
void FxApplyStripSideCameraRight(FxApplyContext* c) {
  const float* m = CameraOf(c);
  FxPut(c->strip_side, FxVec3{m[0], m[1], m[2]} * (ParentScaleX(c) * c->scale[0]));
}
// The viewpoint is the camera's position, so the direction changes from point to point along the
// strip.
void FxApplyStripSideFacingCameraScaled(FxApplyContext* c) {
  const float* m = CameraOf(c);
  FxPut(c->strip_side, Facing(c, {m[12], m[13], m[14]}) * (ParentScaleX(c) * c->scale[0] * Width(c)));
}
void FxApplyStripSideFacingCamera(FxApplyContext* c) {
  const float* m = CameraOf(c);
  FxPut(c->strip_side, Facing(c, {m[12], m[13], m[14]}) * (ParentScaleX(c) * c->scale[0]));
}
// Measures from the reference point instead of the camera, though the up axis is still the
// camera's.
void FxApplyStripSideFacingPointScaled(FxApplyContext* c) {
  FxPut(c->strip_side, Facing(c, FxV(c->reference_point)) * (ParentScaleX(c) * c->scale[0] * Width(c)));
}
void FxApplyStripSideFacingPoint(FxApplyContext* c) {
  FxPut(c->strip_side, Facing(c, FxV(c->reference_point)) * (ParentScaleX(c) * c->scale[0]));
}

// Indexed by the numbers that FxKindEStripSideMode returns. The entries have no stream state,
// birth or update, because the side is worked out afresh on apply.
const FxChannelMode kFxStripSideModes[kFxStripSideModeCount] = {
    {0, nullptr, nullptr, nullptr},
    {0, nullptr, nullptr, &FxApplyStripSideEulerZxy},
    {0, nullptr, nullptr, &FxApplyStripSideEulerXyz},
    {0, nullptr, nullptr, &FxApplyStripSideCameraRightScaled},
    {0, nullptr, nullptr, &FxApplyStripSideCameraRight},
    {0, nullptr, nullptr, &FxApplyStripSideFacingCameraScaled},
    {0, nullptr, nullptr, &FxApplyStripSideFacingCamera},
    {0, nullptr, nullptr, &FxApplyStripSideFacingPointScaled},
    {0, nullptr, nullptr, &FxApplyStripSideFacingPoint},
};

std::uint32_t FxKindEStripSideMode(const FxInstallCursor& cursor) {
  const std::uint32_t a = FxRecU32(cursor.record, kSideAxis), b = FxRecU32(cursor.record, kFacingReference);
  // Column 0 is the camera's right axis, 1 the Euler side, 2 facing the camera and 3 facing the
  // point; the facing reference matters only when the side axis is neither 0 nor 1.
  const int column = a == 0 ? 0 : a == 1 ? 1 : b == 1 ? 2 : 3;
  // Either flag switches the camera and facing columns to the handlers without the width factor:
  // side axis 0 gives mode 3 with no flag and mode 4 with one. The Euler column keeps the factor
  // and changes only its turn order, mode 2 for X-Y-Z and mode 1 otherwise.
  static constexpr std::uint32_t kEuler[4] = {4, 2, 6, 8}, kSecond[4] = {4, 1, 6, 8}, kNeither[4] = {3, 1, 5, 7};
  // Tested first, so the Euler-order flag wins when both are set.
  if (cursor.euler_order) return kEuler[column];
  if (cursor.second_flag) return kSecond[column];
  return kNeither[column];
}

namespace {

using Shape = FxShapeChannel<FxShapeFields{kShapeScalars, kShapeVector1, kShapeVector2, kModelScale, kDirectionFlag}>;
using Translate = FxTranslateChannel<FxChannelFields{kTranslate, kTranslateCurve, kTranslateVelocityCurve}>;
using Rotate = FxRotateChannel<FxChannelFields{kRotate, kRotateCurve, kRotateVelocityCurve}>;
using Size = FxSizeChannel<FxSizeFields{kSize, kSizeCurve, kSizeVelocityCurve}>;
using Alpha = FxAlphaChannel<FxAlphaFields{kAlphaBase, kAlphaRange, kAlphaCurve, kAlphaTimeRange, kLife}>;
using Colours = FxStripColourChannel<FxStripColourFields{kColourBaseA, kColourRangeA, kColourCurveA, kColourBaseB,
                                                         kColourRangeB, kColourCurveB}>;

using S = FxChannelSource;
// One order serves the three programs: the shape has only a birth handler,
// the side offset and the inheritances only apply handlers.
constexpr auto kChannels = FxJoinChannels(
    FxTransformChannelRows<Shape, Size, Rotate, Translate,
                           FxTransformRowFields{kParentLinkMode, kShapeMode, kSizeMode, kRotateMode, kTranslateMode}>(
        "size_mode"),
    std::to_array<FxChannel>({
        {"modifiers", 0, S::kModifiers, nullptr, 0, nullptr},
        {"(side offset)", kSideAxis, S::kDerived, kFxStripSideModes, kFxStripSideModeCount, &FxKindEStripSideMode},
    }),
    FxInheritChannelRows<Alpha, Colours,
                         FxInheritRowFields{kAlphaMode, kAlphaInherit, kAlphaInheritMode, kColourMode, kColourInherit,
                                            kBlend}>());

using K = FxFieldKind;
// Byte offsets into the record, in ascending order. The names ending in 0 and 1 belong to the two
// texture layers, whose blocks run in parallel: the layer 1 mode words lie 44 bytes after those of
// layer 0, the UV vectors 228 bytes and the UV curves 96 bytes. A field added to one layer
// therefore needs its twin at the same distance.
constexpr FxRecordField kFields[] = {
    {"colour_base_a", 104, K::kVec3},
    {"colour_range_a", 120, K::kVec3},
    {"colour_base_b", 136, K::kVec3},
    {"colour_range_b", 152, K::kVec3},
    {"render_param1", 168, K::kFloat},
    {"render_param2", 172, K::kFloat},
    {"render_param3", 176, K::kFloat},
    {"rgb_scale_base0", 184, K::kVec3},
    {"rgb_scale_range0", 200, K::kVec3},
    {"rgb_scale_base1", 216, K::kVec3},
    {"rgb_scale_range1", 232, K::kVec3},
    {"enabled", 248, K::kByte},
    {"point_loop", 249, K::kByte},
    {"interval_endless", 250, K::kByte},
    {"key_endless", 251, K::kByte},
    {"direction_flag", 253, K::kByte},
    {"alpha_test", 258, K::kByte},
    {"cull", 259, K::kByte},
    {"depth_write", 260, K::kByte},
    {"renderer_flag", 263, K::kByte},
    {"strip_delay", 272, K::kInt},
    {"strip_delay_range", 276, K::kInt},
    {"life", 280, K::kInt},
    {"life_range", 284, K::kInt},
    {"seed", 292, K::kWord},
    {"interval_count", 296, K::kWord},
    {"burst_length", 300, K::kInt},
    {"burst_count", 304, K::kWord},
    {"gap", 308, K::kWord},
    {"gap_range", 312, K::kWord},
    {"key_loops", 316, K::kWord},
    {"alpha_time_range", 344, K::kWord},
    {"uv_pattern_mode0", 348, K::kWord},
    {"uv_flip_mode0", 352, K::kWord},
    {"uv_period0", 356, K::kInt},
    {"uv_start_limit0", 360, K::kInt},
    {"uv_frames0", 368, K::kInt},
    {"rgb_scale_mode0", 372, K::kWord},
    {"alpha_scale_mode0", 376, K::kWord},
    {"uv_offset_mode0", 380, K::kWord},
    {"uv_rotate_mode0", 384, K::kWord},
    {"uv_scale_mode0", 388, K::kWord},
    {"uv_pattern_mode1", 392, K::kWord},
    {"uv_flip_mode1", 396, K::kWord},
    {"uv_period1", 400, K::kInt},
    {"uv_start_limit1", 404, K::kInt},
    {"uv_frames1", 412, K::kInt},
    {"rgb_scale_mode1", 416, K::kWord},
    {"alpha_scale_mode1", 420, K::kWord},
    {"uv_offset_mode1", 424, K::kWord},
    {"uv_rotate_mode1", 428, K::kWord},
    {"uv_scale_mode1", 432, K::kWord},
    {"order_key", 440, K::kFloat},
    {"alpha_inherit", 444, K::kFloat},
    {"colour_inherit", 448, K::kFloat},
    {"interval", 452, K::kFloat},
    {"shape_a", 456, K::kFloat},
    {"shape_b", 460, K::kFloat},
    {"shape_c", 464, K::kFloat},
    {"shape_d", 468, K::kFloat},
    {"shape_e", 472, K::kFloat},
    {"size_base", 476, K::kFloat},
    {"size_range", 480, K::kFloat},
    {"size_velocity", 484, K::kFloat},
    {"size_velocity_range", 488, K::kFloat},
    {"size_accel", 492, K::kFloat},
    {"size_accel_range", 496, K::kFloat},
    {"alpha_base", 500, K::kFloat},
    {"alpha_range", 504, K::kFloat},
    {"alpha_reference", 508, K::kFloat},
    {"render_param0", 512, K::kFloat},
    {"render_param4", 516, K::kFloat},
    {"alpha_scale_base0", 520, K::kFloat},
    {"alpha_scale_range0", 524, K::kFloat},
    {"alpha_scale_base1", 528, K::kFloat},
    {"alpha_scale_range1", 532, K::kFloat},
    {"joint_angle", 536, K::kFloat},
    {"width_factor", 540, K::kFloat},
    {"render_param5", 544, K::kFloat},
    {"inherit_translate", 568, K::kWord},
    {"inherit_rotation", 572, K::kWord},
    {"inherit_scale", 576, K::kWord},
    {"alpha_inherit_mode", 580, K::kWord},
    {"use_keys", 584, K::kWord},
    {"seed_switch", 588, K::kWord},
    {"size_curve", 608, K::kCurve},
    {"size_velocity_curve", 624, K::kCurve},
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
    {"render_param6", 876, K::kFloat},
    {"render_param7", 880, K::kFloat},
    {"render_param8", 884, K::kFloat},
    {"uv_pivot0", 888, K::kVec3},
    {"uv_offset_base0", 900, K::kVec3},
    {"uv_offset_range0", 912, K::kVec3},
    {"uv_offset_velocity0", 924, K::kVec3},
    {"uv_offset_velocity_range0", 936, K::kVec3},
    {"uv_offset_accel0", 948, K::kVec3},
    {"uv_offset_accel_range0", 960, K::kVec3},
    {"uv_rotate_base0", 972, K::kVec3},
    {"uv_rotate_range0", 984, K::kVec3},
    {"uv_rotate_velocity0", 996, K::kVec3},
    {"uv_rotate_velocity_range0", 1008, K::kVec3},
    {"uv_rotate_accel0", 1020, K::kVec3},
    {"uv_rotate_accel_range0", 1032, K::kVec3},
    {"uv_scale_base0", 1044, K::kVec3},
    {"uv_scale_range0", 1056, K::kVec3},
    {"uv_scale_velocity0", 1068, K::kVec3},
    {"uv_scale_velocity_range0", 1080, K::kVec3},
    {"uv_scale_accel0", 1092, K::kVec3},
    {"uv_scale_accel_range0", 1104, K::kVec3},
    {"uv_pivot1", 1116, K::kVec3},
    {"uv_offset_base1", 1128, K::kVec3},
    {"uv_offset_range1", 1140, K::kVec3},
    {"uv_offset_velocity1", 1152, K::kVec3},
    {"uv_offset_velocity_range1", 1164, K::kVec3},
    {"uv_offset_accel1", 1176, K::kVec3},
    {"uv_offset_accel_range1", 1188, K::kVec3},
    {"uv_rotate_base1", 1200, K::kVec3},
    {"uv_rotate_range1", 1212, K::kVec3},
    {"uv_rotate_velocity1", 1224, K::kVec3},
    {"uv_rotate_velocity_range1", 1236, K::kVec3},
    {"uv_rotate_accel1", 1248, K::kVec3},
    {"uv_rotate_accel_range1", 1260, K::kVec3},
    {"uv_scale_base1", 1272, K::kVec3},
    {"uv_scale_range1", 1284, K::kVec3},
    {"uv_scale_velocity1", 1296, K::kVec3},
    {"uv_scale_velocity_range1", 1308, K::kVec3},
    {"uv_scale_accel1", 1320, K::kVec3},
    {"uv_scale_accel_range1", 1332, K::kVec3},
    {"translate_curve", 1352, K::kCurve3},
    {"translate_velocity_curve", 1368, K::kCurve3},
    {"rotate_curve", 1384, K::kCurve3},
    {"rotate_velocity_curve", 1400, K::kCurve3},
    {"uv_offset_curve0", 1416, K::kCurve3},
    {"uv_offset_velocity_curve0", 1432, K::kCurve3},
    {"uv_rotate_curve0", 1448, K::kCurve3},
    {"uv_rotate_velocity_curve0", 1464, K::kCurve3},
    {"uv_scale_curve0", 1480, K::kCurve3},
    {"uv_scale_velocity_curve0", 1496, K::kCurve3},
    {"uv_offset_curve1", 1512, K::kCurve3},
    {"uv_offset_velocity_curve1", 1528, K::kCurve3},
    {"uv_rotate_curve1", 1544, K::kCurve3},
    {"uv_rotate_velocity_curve1", 1560, K::kCurve3},
    {"uv_scale_curve1", 1576, K::kCurve3},
    {"uv_scale_velocity_curve1", 1592, K::kCurve3},
    {"colour_curve_a", 1624, K::kCurve3},
    {"colour_curve_b", 1640, K::kCurve3},
    {"rgb_scale_curve0", 1656, K::kCurve3},
    {"rgb_scale_curve1", 1672, K::kCurve3},
    {"blend_mode", 1688, K::kWord},
    {"alpha_function", 1696, K::kWord},
    {"depth_test", 1700, K::kInt},
    {"combine_mode", 1704, K::kWord},
    {"address0", 1708, K::kWord},
    {"address1", 1712, K::kWord},
    {"filter0", 1716, K::kWord},
    {"filter1", 1720, K::kWord},
    {"side_axis", 1840, K::kWord},
    {"facing_reference", 1844, K::kWord},
};

// Beyond the point channels' mode words: the strip programs' mode words
// inside their tables, and both texture layers usable for their modes.
bool Check(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record, FxRecordFault* fault) {
  // The second check runs only if the first passes, so fault describes the first problem found.
  return FxCheckChannelModes(kFxKindFChannels, record, fault) && FxCheckTexLayers(blob, size, record, kLayers, fault);
}

}  // namespace

const FxKindChannels kFxKindEChannels = FxKindChannelsOf(kChannels);
// Check is hooked in here and adds the strip and layer tests that kFxKindEChannels does not cover.
const FxRecordFields kFxKindEFields = {7, kFields, static_cast<int>(sizeof kFields / sizeof kFields[0]),
                                       &kFxKindEChannels, &Check};

// Counting, sizing and installing read the same table, so they must be given the same cursor for
// the counts to fit what is installed.
void FxKindECountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor) {
  FxChannelsCountHandlers(counts, kFxKindEChannels, cursor);
}
std::uint32_t FxKindEElementBytes(const FxInstallCursor& cursor) {
  return FxChannelsElementBytes(kFxKindEChannels, cursor);
}
void FxKindEInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor) {
  FxChannelsInstallHandlers(programs, kFxKindEChannels, cursor);
}

namespace {
// The slots name only the address and filter offsets of layer 0, so those of layer 1 have to
// follow directly, 4 bytes on.
static_assert(kAddress1 == kAddress0 + 4 && kFilter1 == kFilter0 + 4);
constexpr FxTextureSlots kTextureSlots{kLayer0Name, kLayer1Name, kCombine, kAddress0, kFilter0};
}  // namespace

std::uint32_t FxKindETextureCount(const FxBuildContext* build, const std::uint8_t* record) {
  return FxTextureCount(build, record, kTextureSlots);
}

std::uint32_t FxKindEVertexBytes(const FxBuildContext* build, const std::uint8_t* record) {
  return FxTexturedVertexBytes(build, record, kTextureSlots);
}

// A joint angle of zero, a negative one or NaN turns smoothing off. The vertex budget and
// FxKindEInsertCount rely on the same condition.
bool FxKindEHasSegments(const std::uint8_t* record) { return FxRecF32(record, kJointAngle) > 0.0f; }

namespace {
// Clamps instead of wrapping: 5,000,000,000 becomes 4,294,967,295. A wrapped size would look small
// and pass for a buffer that fits.
std::uint32_t Saturate(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}
}  // namespace

std::uint32_t FxKindEVertexBudget(std::uint32_t strips, std::uint32_t points, bool smoothed) {
  const std::uint64_t both = std::uint64_t(strips) + points;
  // Two vertices per point plus two joining vertices between neighbouring strips: 2 * points + 2 *
  // (strips - 1). The test for zero keeps the unsigned subtraction from wrapping.
  std::uint64_t count = both ? both * 2 - 2 : 0;
  // Full strips of points / strips points, each segment with its most pairs.
  if (smoothed && strips > 0 && points / strips > 1) count += std::uint64_t(points / strips - 1) * strips * 198;
  return Saturate(count);
}

std::uint32_t FxKindEReserve(FxBuildContext* build, const std::uint8_t* record, std::uint32_t slot_count,
                             std::uint32_t capacity) {
  // Widened before multiplying, because the budget may already be as large as 32 bits allow.
  const std::uint64_t bytes = std::uint64_t(FxKindEVertexBytes(build, record)) *
                              FxKindEVertexBudget(slot_count, capacity, FxKindEHasSegments(record));
  FxCountDrawNode(build, capacity, bytes, true);
  // The first two terms mirror the two FxWorkTake calls in FxKindECreate. A further block taken
  // there has to be added here, or the work area runs out. The last term is the state of the strip
  // programs.
  return static_cast<std::uint32_t>(FxWorkBytes(sizeof(FxStripState)) +
                                    FxWorkBytes(sizeof(FxStripSlot) * std::size_t(slot_count))) +
         FxKindFStateBytes(build, record, slot_count);
}

void FxKindEBindTextures(FxTextureBinding b[2], const FxBuildContext* build, const std::uint8_t* record) {
  FxBindLayerTextures(b, build, record, kTextureSlots);
}

namespace {
constexpr FxRenderStateFields kRenderStates{kBlend,         kDepthTest,      kAlphaTestOn,
                                            kAlphaFunction, kAlphaReference, kDepthWrite};
// Indexed by the texture count, so the order is none, one, two.
constexpr FxStripSegmentBuilder kSegmentBuilders[3] = {&FxKindEDrawRecordSegNoTex, &FxKindEDrawRecordSegOneTex,
                                                       &FxKindEDrawRecordSegTwoTex};
}  // namespace

// Fills the material, files the shader request and then takes the strip state and its slots from
// the first work area. Any failed step returns false, and node->strips is assigned only after the
// memory has been obtained, so it does not point at a half-built state.
bool FxKindECreate(FxBuildContext* build, const std::uint8_t* record, FxDrawNode* node, std::uint32_t) {
  FxMaterial& m = node->material;
  const std::uint32_t textures = FxKindETextureCount(build, record);
  m.primitive = 2;
  m.vertex_stride = FxKindEVertexBytes(build, record);
  m.unused_word = 0;
  // Matches the two vertices that Pair writes for a point.
  node->vertices_per_element = 2;
  FxFillRenderStates(m, record, kRenderStates);
  m.cull = record[kCull];
  FxFillRendererParams(m, record, kRendererParams);
  m.depth_texture = record[kRendererFlag];
  // Cleared before the request, so that a failure below leaves no stale program in the material.
  m.program = nullptr;
  // A node whose program request cannot be filed would draw with no program:
  // it is not created.
  node->shader = FxTakeProgramRequest(build, record, kFxProgramTrail, 0);
  if (!node->shader) return false;
  m.program = &node->shader->program;
  auto* state = static_cast<FxStripState*>(FxWorkTake(&build->first, sizeof(FxStripState)));
  if (!state) return false;
  *state = FxStripState{};
  const std::uint32_t slots = node->slot_capacity;
  // A node without slots takes no array and still succeeds.
  if (slots) {
    state->slots = static_cast<FxStripSlot*>(FxWorkTake(&build->first, sizeof(FxStripSlot) * std::size_t(slots)));
    if (!state->slots) return false;
    // The work memory is raw, so the slots are given their starting values one by one.
    for (std::uint32_t s = 0; s < slots; ++s) state->slots[s] = FxStripSlot{1, 0, 0, 0, nullptr};
  }
  state->slot_count = slots;
  state->head = &FxKindEDrawRecordHead;
  state->head_alt = &FxKindEDrawRecordHeadAlt;
  // The segment builder and state->textures come from the same count, so the builder and
  // FxKindEBuildStrip agree on how many layers to interpolate.
  state->segment = kSegmentBuilders[textures];
  state->finish = &FxKindEBuildStrip;
  state->textures = textures;
  state->joint = FxRecF32(record, kJointAngle);
  node->strips = state;
  FxKindEBindTextures(m.texture, build, record);
  return true;
}

// Applies the budget to the strip and point numbers passed in. A node without a record counts as
// unsmoothed, and the byte size saturates like the budget itself.
std::uint32_t FxKindEWorkSize(const FxDrawNode* node, std::uint32_t strips, std::uint32_t points) {
  const bool smoothed = node->record && FxKindEHasSegments(node->record);
  return Saturate(std::uint64_t(node->material.vertex_stride) * FxKindEVertexBudget(strips, points, smoothed));
}

FxDrawBuilder FxKindEPickDrawRecord(const FxBuildContext* build, const std::uint8_t* record) {
  // The segmented loop writes through the segment builders (the strip state);
  // its pairs are the plain builders' all the same.
  switch (FxKindETextureCount(build, record)) {
    // The choice must match the vertex size from FxKindEVertexBytes, as a builder for more layers
    // would write past a shorter stride.
    case 0: return &FxKindEDrawRecordNoTex;
    case 1: return &FxKindEDrawRecordOneTex;
    default: return &FxKindEDrawRecordTwoTex;
  }
}

// Vertices.

namespace {

// Copies bytes rather than storing floats through a cast pointer, so the output needs no
// particular alignment.
void PutF(std::uint8_t* at, const float* v, std::size_t n) { std::memcpy(at, v, 4 * n); }
// Relies on FxVec3 being three floats with no padding.
void PutV(std::uint8_t* at, const FxVec3& v) { std::memcpy(at, &v, 12); }
FxVec3 GetV(const std::uint8_t* at) {
  FxVec3 v;
  std::memcpy(&v, at, 12);
  return v;
}

// Writes the plus edge first and the minus edge one stride later; MinusEdge and the smoothing
// depend on that order. Layout: position at 0, colour at 12, then 24 bytes per layer, UV before
// colour scale, and last the optional frame.
template <int Layers>
std::uint8_t* Pair(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  const FxVec3 p = FxV(c->element_position), side = FxV(c->strip_side);
  // Both edge colours share the element's alpha; only their RGB can differ.
  c->colour[0][3] = c->colour[1][3] = c->alpha;
  std::uint8_t* a = out;
  std::uint8_t* b = out + stride;
  PutV(a, p + side);
  PutV(b, p - side);
  const std::uint32_t ca = FxPackVertexColour(c->colour[0][0], c->colour[0][1], c->colour[0][2], c->alpha);
  const std::uint32_t cb = FxPackVertexColour(c->colour[1][0], c->colour[1][1], c->colour[1][2], c->alpha);
  std::memcpy(a + 12, &ca, 4);
  std::memcpy(b + 12, &cb, 4);
  for (int l = 0; l < Layers; ++l) {
    const float* r = c->layers[l].rect;
    // v follows the point's place along the strip and u spans the width. With rect {0.5, 0, 0.5,
    // 1} and strip_t 0.25, v is 0.25, u is 1.0 on the plus edge and 0.5 on the minus edge.
    const float v = r[1] + r[3] * c->strip_t;
    const float ua[2] = {r[0] + r[2], v}, ub[2] = {r[0], v};
    PutF(a + 16 + 24 * l, ua, 2);
    PutF(b + 16 + 24 * l, ub, 2);
    PutF(a + 24 + 24 * l, c->layer_colour_scale[l], 4);
    PutF(b + 24 + 24 * l, c->layer_colour_scale[l], 4);
  }
  // The frame starts after the last layer, at 16, 40 or 64, and takes nine floats. It is written
  // only if the stride has room: with two layers, from 100 bytes up.
  const std::uint32_t base = 16 + 24 * Layers;
  if (stride >= base + 36) {
    // The ribbon's frame for the combine mode that lights the layers: it faces
    // the camera, the texture's u runs across it.
    const float* m = CameraOf(c);
    const FxVec3 tangent = FxNormalise(side);
    // Measured from the centre of the pair, so both vertices carry the same frame.
    const FxVec3 normal = FxNormalise(FxVec3{m[12], m[13], m[14]} - p);
    const FxVec3 binormal = FxNormalise(FxCross(normal, tangent));
    const float f[9] = {normal.x,  normal.y,   normal.z,   tangent.x, tangent.y,
                        tangent.z, binormal.x, binormal.y, binormal.z};
    PutF(a + base, f, 9);
    PutF(b + base, f, 9);
  }
  return out + 2 * std::size_t(stride);
}

// Writes a single vertex at the place of a pair's plus or minus vertex. Triangles that contain
// both coincide in two corners and have no area, which lets strips follow one another in one
// buffer. The other attributes are zeroed, so the clearing must come before the position.
std::uint8_t* Join(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride, float sign) {
  std::memset(out, 0, stride);
  PutV(out, FxV(c->element_position) + FxV(c->strip_side) * sign);
  return out + stride;
}

}  // namespace

std::uint8_t* FxKindEDrawRecordNoTex(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return Pair<0>(c, out, stride);
}
std::uint8_t* FxKindEDrawRecordOneTex(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return Pair<1>(c, out, stride);
}
std::uint8_t* FxKindEDrawRecordTwoTex(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return Pair<2>(c, out, stride);
}
// Joins on the plus edge, the vertex a pair starts with.
std::uint8_t* FxKindEDrawRecordHead(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return Join(c, out, stride, 1.0f);
}
// Joins on the minus edge, the vertex a pair ends with.
std::uint8_t* FxKindEDrawRecordHeadAlt(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  return Join(c, out, stride, -1.0f);
}

// Smoothing.

float FxKindEBendAngle(const FxVec3& e1, const FxVec3& e2) {
  const float l1 = FxDot(e1, e1), l2 = FxDot(e2, e2);
  // Squared lengths, so edges shorter than 0.001 count as having no direction. Leaving here also
  // keeps the square roots below from dividing by zero.
  if (l1 < 1e-6f || l2 < 1e-6f) return 0.0f;
  const float cosine = FxDot(e1 * (1.0f / std::sqrt(l1)), e2 * (1.0f / std::sqrt(l2)));
  if (std::fabs(cosine) < 1e-6f) return 0.0f;
  // The result is in radians: 0 for a straight run, pi for a full fold back. The clamp absorbs
  // rounding that would make acos return NaN.
  return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}

std::uint32_t FxKindEInsertCount(float bend, float joint) {
  // Written as negated comparisons so that NaN also ends here with no insertions.
  if (!(bend >= joint) || !(bend >= 1e-6f) || !(joint > 0.0f)) return 0;
  // Enough pairs to split the bend into steps no larger than the joint angle. A bend of 0.785 with
  // a joint of 0.2 gives 3.93, rounded up to 4 steps, hence 3 pairs between the ends. A bend equal
  // to the joint gives 1 step and nothing to insert.
  const float n = std::ceil(bend / joint) - 1.0f;
  if (!(n > 0.0f)) return 0;
  // The cap is applied before the cast, since a tiny joint angle can give a quotient too large for
  // an integer conversion.
  return n >= 99.0f ? 99u : static_cast<std::uint32_t>(n);
}

namespace {

// Makes one vertex between v1 and v2 on a cubic Hermite curve, with v0 and v3 shaping only the
// tangents. Positions follow the curve; colours and UVs are blended linearly.
void InsertVertex(std::uint8_t* out, const std::uint8_t* v0, const std::uint8_t* v1, const std::uint8_t* v2,
                  const std::uint8_t* v3, float t, std::uint32_t textures, std::uint32_t stride, bool end_tangent) {
  // Copies the whole of v1 first, so attributes not blended below, the layer colour scales and the
  // frame, keep the values of the segment's start.
  std::memcpy(out, v1, stride);
  const FxVec3 p0 = GetV(v0), p1 = GetV(v1), p2 = GetV(v2), p3 = GetV(v3);
  const float t2 = t * t, t3 = t2 * t;
  // Hermite weights: at t = 0.5 they are 0.5, 0.5, 0.125 and -0.125; at t = 0 only p1 remains and
  // at t = 1 only p2.
  const float h00 = 2 * t3 - 3 * t2 + 1, h01 = 3 * t2 - 2 * t3, h10 = t3 - 2 * t2 + t, h11 = t3 - t2;
  const FxVec3 m1 = (p2 - p0) * 0.5f;
  // The last segment has no point after it, so its tangent is taken from the segment itself.
  const FxVec3 m2 = end_tangent ? (p2 - p1) * 0.5f : (p3 - p1) * 0.5f;
  PutV(out, p1 * h00 + p2 * h01 + m1 * h10 + m2 * h11);
  for (int i = 0; i < 4; ++i) {
    const float c1 = v1[12 + i], c2 = v2[12 + i];
    // Blends byte by byte and truncates: halfway from 10 to 13 gives 11.
    out[12 + i] = static_cast<std::uint8_t>(c1 + (c2 - c1) * t);
  }
  for (std::uint32_t l = 0; l < textures; ++l) {
    for (int i = 0; i < 2; ++i) {
      // Touches only the two UV floats at the start of a layer's 24 bytes.
      const std::uint32_t at = 16 + 24 * l + 4 * i;
      const float a = FxLoadF(v1 + at), b = FxLoadF(v2 + at);
      FxStoreF(out + at, a + (b - a) * t);
    }
  }
}

// Bends are measured along the minus edge alone, and both edges then get the same number of
// inserted vertices.
FxVec3 MinusEdge(const std::uint8_t* pair, std::uint32_t stride) { return GetV(pair + stride); }

// Also advances the caller's output pointer, as the smoothing does, so calls can simply follow one
// another.
void CopyPair(std::uint8_t** out, const std::uint8_t* pair, std::uint32_t stride) {
  std::memcpy(*out, pair, 2 * std::size_t(stride));
  *out += 2 * std::size_t(stride);
}

// Handles point k of a strip. The point is built at the cursor inside the window, not in the
// output, because the curve toward a point needs its successor. Output thus lags one point behind
// until FxKindEBuildStrip. The return value is the newest pair, which becomes the last argument
// there.
template <int Layers>
std::uint8_t* Segment(FxApplyContext* c, float joint, std::uint8_t** cursor, std::uint8_t** out,
                      std::uint8_t* const window[kFxStripWindowSlots], std::uint32_t k, std::uint32_t stride,
                      bool first_point) {
  std::uint8_t* at = *cursor;
  Pair<Layers>(c, at, stride);
  // A pair takes two window slots, so the even slots mark where pairs start.
  std::uint8_t* const pair[4] = {window[0], window[2], window[4], window[6]};
  const auto bend = [&](int a, int b, int d, int e) {
    return FxKindEBendAngle(MinusEdge(pair[b], stride) - MinusEdge(pair[a], stride),
                            MinusEdge(pair[e], stride) - MinusEdge(pair[d], stride));
  };
  switch (k) {
    case 0:
      // Strips after the first repeat their opening plus vertex, which makes the joining triangles
      // collapse.
      if (!first_point) {
        std::memcpy(*out, at, stride);
        *out += stride;
      }
      CopyPair(out, at, stride);
      *cursor = pair[1];
      return at;
    // The second point is only stored: the curve to it waits for a third point.
    case 1: *cursor = pair[2]; return at;
    case 2:
      // The first segment has no predecessor, so its start pair stands in as p0.
      FxKindESmoothSegment(joint, bend(0, 1, 1, 2), pair[0], pair[0], pair[1], pair[2], out, Layers, stride, false);
      CopyPair(out, pair[1], stride);
      *cursor = pair[3];
      return at;
    default:
      // The bend is taken between the edge before the segment and the edge after it, skipping the
      // segment itself.
      FxKindESmoothSegment(joint, bend(0, 1, 2, 3), pair[0], pair[1], pair[2], pair[3], out, Layers, stride, false);
      CopyPair(out, pair[2], stride);
      // Drops the oldest pair and moves the other three down, which requires the four pairs to be
      // contiguous. The regions overlap, hence memmove. The newest pair is now pair[2] and the
      // cursor returns to pair[3].
      std::memmove(pair[0], pair[1], 6 * std::size_t(stride));
      *cursor = pair[3];
      return pair[2];
  }
}

}  // namespace

std::uint32_t FxKindESmoothSegment(float joint, float bend, const std::uint8_t* p0, const std::uint8_t* p1,
                                   const std::uint8_t* p2, const std::uint8_t* p3, std::uint8_t** out,
                                   std::uint32_t textures, std::uint32_t stride, bool end_tangent) {
  const std::uint32_t n = FxKindEInsertCount(bend, joint);
  // Spaces the pairs evenly inside the segment: n = 3 gives t = 0.25, 0.5 and 0.75. The end pairs
  // are not written here; the callers copy them.
  const float step = 1.0f / float(n + 1);
  float t = 0.0f;
  for (std::uint32_t k = 1; k <= n; ++k) {
    t += step;
    // Both edges use the same t, so an inserted pair stays matched across the ribbon. The output
    // advances only after both are written.
    for (std::uint32_t e = 0; e < 2; ++e) {
      const std::size_t o = e * std::size_t(stride);
      InsertVertex(*out + o, p0 + o, p1 + o, p2 + o, p3 + o, t, textures, stride, end_tangent);
    }
    *out += 2 * std::size_t(stride);
  }
  return n;
}

std::uint8_t* FxKindEDrawRecordSegNoTex(FxApplyContext* c, float joint, std::uint8_t** cursor, std::uint8_t** out,
                                        std::uint8_t* const window[kFxStripWindowSlots], std::uint32_t k,
                                        std::uint32_t stride, bool first_point) {
  return Segment<0>(c, joint, cursor, out, window, k, stride, first_point);
}
std::uint8_t* FxKindEDrawRecordSegOneTex(FxApplyContext* c, float joint, std::uint8_t** cursor, std::uint8_t** out,
                                         std::uint8_t* const window[kFxStripWindowSlots], std::uint32_t k,
                                         std::uint32_t stride, bool first_point) {
  return Segment<1>(c, joint, cursor, out, window, k, stride, first_point);
}
std::uint8_t* FxKindEDrawRecordSegTwoTex(FxApplyContext* c, float joint, std::uint8_t** cursor, std::uint8_t** out,
                                         std::uint8_t* const window[kFxStripWindowSlots], std::uint32_t k,
                                         std::uint32_t stride, bool first_point) {
  return Segment<2>(c, joint, cursor, out, window, k, stride, first_point);
}

void FxKindEBuildStrip(float joint, const std::uint8_t* last, std::uint8_t** out,
                       std::uint8_t* const window[kFxStripWindowSlots], std::uint32_t textures, std::uint32_t stride) {
  // A strip that produced no pair has nothing to close.
  if (!last) return;
  // Slot 4 can hold the newest pair only from the third point on. With two points last is
  // window[2], and the segment stays straight.
  if (last == window[4]) {
    // Three or more points: the last segment, with the end tangent.
    const FxVec3 b0 = MinusEdge(window[0], stride), b1 = MinusEdge(window[2], stride),
                 b2 = MinusEdge(window[4], stride);
    // Repeats window[4] as p3; the true end tangent flag keeps that duplicate from shaping the
    // curve.
    FxKindESmoothSegment(joint, FxKindEBendAngle(b1 - b0, b2 - b1), window[0], window[2], window[4], window[4], out,
                         textures, stride, true);
  }
  // Writes the final pair, which Segment held back.
  CopyPair(out, last, stride);
}

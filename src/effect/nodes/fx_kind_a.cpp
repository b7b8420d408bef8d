/*
 * Turns a type 0 record into handler programs that move a coordinate frame, and hands the finished
 * frame to child nodes. kChannels pairs record offsets with mode tables, and the functions that
 * count handlers, size elements and install handlers pass it to the shared channel code. During an
 * update an orientation builder makes a 3x3 matrix, which Publish splits into basis, scale and
 * quaternion in the element context. FxKindAFinishUpdate copies those results out, so it has to
 * run after the update program, while FxKindAStartColour has to run before it or it would
 * overwrite the colour channel's result.
 */
#include "effect/nodes/fx_kind_a.h"

#include <cmath>
#include <cstring>

#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_modifiers.h"
#include "effect/machinery/fx_parent_link.h"
#include "effect/machinery/fx_record.h"
#include "effect/machinery/fx_shapes.h"
#include "effect/machinery/fx_transform_channels.h"

using namespace fx_kind_a;

namespace {

// Shape forwarders.
FxShapeParams Shape(const FxContextHead& h) {
  // Reads straight from the record on each call, so nothing is cached between births. The five
  // scalars lie four bytes apart, from 0xE0 to 0xF0.
  const std::uint8_t* r = h.record;
  FxShapeParams p;
  p.a = FxRecF32(r, kShapeScalars);
  p.b = FxRecF32(r, kShapeScalars + 4);
  p.c = FxRecF32(r, kShapeScalars + 8);
  p.d = FxRecF32(r, kShapeScalars + 12);
  p.e = FxRecF32(r, kShapeScalars + 16);
  p.size = FxRecVec3(r, kShapeSize);
  p.angles = FxRecVec3(r, kShapeAngles);
  p.model_scale = FxRecVec3(r, kModelScale);
  p.direction = r[kDirectionFlag];
  return p;
}
// Binds a two-argument emitter at compile time, so that it fits the one-argument birth slot of
// FxChannelMode.
template <void (*Emit)(FxBirthContext*, const FxShapeParams&)>
void EmitForward(FxBirthContext* c) {
  Emit(c, Shape(c->head));
}

// The record's shape mode word is the index, so the order of these rows is part of the record
// format. Mode 0 has no handler and leaves the birth position to the other channels.
constexpr FxChannelMode kShapeModes[] = {
    {0, nullptr, nullptr, nullptr},
    {0, &EmitForward<FxEmitFromSphere>, nullptr, nullptr},
    {0, &EmitForward<FxEmitFromSphereSector>, nullptr, nullptr},
    {0, &EmitForward<FxEmitFromDisc>, nullptr, nullptr},
    {0, &EmitForward<FxEmitFromCylinder>, nullptr, nullptr},
    {0, &EmitForward<FxEmitFromBox>, nullptr, nullptr},
    {0, &EmitForward<FxEmitFromModelSurface>, nullptr, nullptr},
    {0, &EmitForward<FxEmitFromModelVertex>, nullptr, nullptr},
    {0, &EmitForward<FxEmitFromModelVertexOrdered>, nullptr, nullptr},
};

// Indexed by the result of FxKindAOrientationMode, not by the raw record word. That function
// returns 1 to 5, so row 0 just keeps the numbering in step.
constexpr FxChannelMode kOrientationModes[] = {
    {0, nullptr, nullptr, nullptr},
    {0, nullptr, &FxKindAOrientEulerZxy, nullptr},
    {0, nullptr, &FxKindAOrientEulerXyz, nullptr},
    {0, nullptr, &FxKindAOrientFaceCamera, nullptr},
    {0, nullptr, &FxKindAOrientUprightZxy, nullptr},
    {0, nullptr, &FxKindAOrientUprightXyz, nullptr},
};

using Translate = FxTranslateChannel<FxChannelFields{kTranslate, kTranslateCurve, kTranslateVelocityCurve}>;
using Rotate = FxRotateChannel<FxChannelFields{kRotate, kRotateCurve, kRotateVelocityCurve}>;
using Scale = FxScaleChannel<FxChannelFields{kScale, kScaleCurve, kScaleVelocityCurve}>;
using Alpha = FxAlphaChannel<FxAlphaFields{kAlphaBase, kAlphaRange, kAlphaCurve, kAlphaTimeRange, kLife}>;
using Colour = FxColourChannel<FxColourFields{kColourBase, kColourRange, kColourCurve}>;

// Takes the length from the array type, so a row added to a mode table also changes its count in
// kChannels.
template <std::size_t N>
constexpr std::uint32_t Count(const FxChannelMode (&)[N]) {
  return static_cast<std::uint32_t>(N);
}

// One order serves the three programs: the shape has only birth handlers and
// the orientation only update handlers, so the byte-consuming channels meet
// the cursor at the same places in all three.
constexpr FxChannel kChannels[] = {
    {"parent_link_mode", kParentLinkMode, FxChannelSource::kModeWord, kFxParentLinkModes, kFxParentLinkModeCount,
     nullptr},
    {"shape_mode", kShapeMode, FxChannelSource::kModeWord, kShapeModes, Count(kShapeModes), nullptr},
    {"scale_mode", kScaleMode, FxChannelSource::kModeWord, Scale::kModes, Scale::kModeCount, nullptr},
    {"rotate_mode", kRotateMode, FxChannelSource::kModeWord, Rotate::kModes, Rotate::kModeCount, nullptr},
    {"translate_mode", kTranslateMode, FxChannelSource::kModeWord, Translate::kModes, Translate::kModeCount, nullptr},
    {"modifiers", 0, FxChannelSource::kModifiers, nullptr, 0, nullptr},
    {"orientation", kOrientation, FxChannelSource::kDerived, kOrientationModes, Count(kOrientationModes),
     &FxKindAOrientationMode},
    {"alpha_mode", kAlphaMode, FxChannelSource::kModeWord, Alpha::kModes, Alpha::kModeCount, nullptr},
    {"colour_mode", kColourMode, FxChannelSource::kModeWord, Colour::kModes, Colour::kModeCount, nullptr},
};

using K = FxFieldKind;
// Each transform block is six vectors of 12 bytes, 72 in total, and the three blocks lie back to
// back: 0x154 + 72 gives kRotate at 0x19C, and 0x19C + 72 gives kScale at 0x1E4. Mode words are
// not listed here; their offsets are in kChannels, which kFxKindAFields points to as well.
constexpr FxRecordField kFields[] = {
    {"colour_base", kColourBase, K::kVec3},
    {"colour_range", kColourRange, K::kVec3},
    {"direction_flag", kDirectionFlag, K::kByte},
    {"life", kLife, K::kInt},
    {"life_range", 0x84, K::kInt},
    {"seed", 0x8C, K::kWord},
    {"alpha_time_range", kAlphaTimeRange, K::kWord},
    {"hold", 0xC4, K::kWord},
    {"inherit_translate", 0xC8, K::kWord},
    {"inherit_rotation", 0xCC, K::kWord},
    {"inherit_scale", 0xD0, K::kWord},
    {"alpha_inherit", kAlphaInherit, K::kFloat},
    {"colour_inherit", kColourInherit, K::kFloat},
    {"shape_a", kShapeScalars, K::kFloat},
    {"shape_b", kShapeScalars + 4, K::kFloat},
    {"shape_c", kShapeScalars + 8, K::kFloat},
    {"shape_d", kShapeScalars + 12, K::kFloat},
    {"shape_e", kShapeScalars + 16, K::kFloat},
    {"alpha_base", kAlphaBase, K::kFloat},
    {"alpha_range", kAlphaRange, K::kFloat},
    {"seed_switch", 0x104, K::kWord},
    {"alpha_curve", kAlphaCurve, K::kCurve},
    {"shape_size", kShapeSize, K::kVec3},
    {"shape_angles", kShapeAngles, K::kVec3},
    {"model_scale", kModelScale, K::kVec3},
    {"translate_base", kTranslate, K::kVec3},
    {"translate_range", kTranslate + 12, K::kVec3},
    {"translate_velocity", kTranslate + 24, K::kVec3},
    {"translate_velocity_range", kTranslate + 36, K::kVec3},
    {"translate_accel", kTranslate + 48, K::kVec3},
    {"translate_accel_range", kTranslate + 60, K::kVec3},
    {"rotate_base", kRotate, K::kVec3},
    {"rotate_range", kRotate + 12, K::kVec3},
    {"rotate_velocity", kRotate + 24, K::kVec3},
    {"rotate_velocity_range", kRotate + 36, K::kVec3},
    {"rotate_accel", kRotate + 48, K::kVec3},
    {"rotate_accel_range", kRotate + 60, K::kVec3},
    {"scale_base", kScale, K::kVec3},
    {"scale_range", kScale + 12, K::kVec3},
    {"scale_velocity", kScale + 24, K::kVec3},
    {"scale_velocity_range", kScale + 36, K::kVec3},
    {"scale_accel", kScale + 48, K::kVec3},
    {"scale_accel_range", kScale + 60, K::kVec3},
    {"translate_curve", kTranslateCurve, K::kCurve3},
    {"translate_velocity_curve", kTranslateVelocityCurve, K::kCurve3},
    {"rotate_curve", kRotateCurve, K::kCurve3},
    {"rotate_velocity_curve", kRotateVelocityCurve, K::kCurve3},
    {"scale_curve", kScaleCurve, K::kCurve3},
    {"scale_velocity_curve", kScaleVelocityCurve, K::kCurve3},
    {"colour_curve", kColourCurve, K::kCurve3},
};

// Row i of m scaled by s_i.
void ScaleRows(float m[9], const float s[3]) {
  // The rows are the element's axes, so scaling them before a parent or camera product stretches
  // the element along its own axes.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * i + j] *= s[i];
}

FxVec3 Row(const float m[9], int i) { return {m[3 * i], m[3 * i + 1], m[3 * i + 2]}; }
void SetRow(float m[9], int i, const FxVec3& v) {
  m[3 * i] = v.x;
  m[3 * i + 1] = v.y;
  m[3 * i + 2] = v.z;
}

// Basis, scale and quaternion from M.
void Publish(FxElementContext* c, const float m[9]) {
  // m is a pointer here, so the size must come from the destination. The basis keeps the scale in
  // its rows; n receives the unit rows that the quaternion needs.
  std::memcpy(c->element_basis, m, sizeof c->element_basis);
  float n[9];
  for (int i = 0; i < 3; ++i) {
    const FxVec3 row = Row(m, i);
    const float length = FxLength(row);
    // Overwrites the element's own scale with the combined one, parent or camera included. The
    // builders read element_scale before this point, so running a second builder in the same
    // update would apply the parent's scale twice.
    c->element_scale[i] = length;
    // A row of length near 1 needs no division, and a row near 0 must not be divided by its
    // length. Otherwise the row is made unit length: (0, 2, 0) publishes scale 2 and becomes (0,
    // 1, 0).
    const bool keep = std::fabs(length - 1.0f) < kFxNearZero || std::fabs(length) < kFxNearZero;
    SetRow(n, i, keep ? row : row * (1.0f / length));
  }
  FxMatrixToQuaternion(c->element_rotation, n);
}

void EulerBasis(float m[9], const FxElementContext* c, bool xyz) {
  // An element without a rotation channel may have no angle storage; a null pointer counts as zero
  // angles.
  const FxVec3 angles = FxV(c->rotation_angles ? c->rotation_angles : kFxZeroVec3);
  if (xyz) {
    FxEulerXyz(m, angles);
  } else {
    FxEulerZxy(m, angles);
  }
  ScaleRows(m, c->element_scale);
  // The parent basis comes last, after rotation and scale, so the parent turns and stretches the
  // already scaled axes. The output is also the first input, so FxMat3Mul has to allow that
  // overlap.
  FxMat3Mul(m, m, c->parent_basis);
}

void Upright(FxElementContext* c, bool xyz) {
  float m[9];
  EulerBasis(m, c, xyz);
  const FxVec3 up = Row(m, 1);
  // If the up row has been scaled to zero there is no axis to turn about, and the Euler basis is
  // published unchanged.
  if (FxDot(up, up) > 0.0f) {
    const FxVec3 eye{c->camera[12], c->camera[13], c->camera[14]};
    const FxVec3 d = FxNormalise(FxV(c->element_position) - eye);
    const FxVec3 right = FxNormalise(FxCross(d, up));
    // Both new axes are perpendicular to up, and front points back towards the eye. With up (0, 1,
    // 0) and d (0, 0, 1), right is (-1, 0, 0) and front is (0, 0, -1).
    const FxVec3 front = FxNormalise(FxCross(right, up));
    // Only the directions of rows 0 and 2 change. The old length is read before the row is
    // replaced, so the scale from EulerBasis survives, and row 1 stays as it was.
    SetRow(m, 0, right * FxLength(Row(m, 0)));
    SetRow(m, 2, front * FxLength(Row(m, 2)));
  }
  Publish(c, m);
}

}  // namespace

const FxKindChannels kFxKindAChannels = {kChannels, static_cast<int>(sizeof kChannels / sizeof kChannels[0])};
const FxRecordFields kFxKindAFields = {0, kFields, static_cast<int>(sizeof kFields / sizeof kFields[0]),
                                       &kFxKindAChannels, nullptr};

// The result is never 0, so each record gets an orientation builder. Orientation 0 ignores the
// Euler order because the camera-facing builder uses a single angle, for which order has no
// meaning.
std::uint32_t FxKindAOrientationMode(const FxInstallCursor& cursor) {
  const std::uint32_t o = FxRecU32(cursor.record, kOrientation);
  const std::uint32_t e = cursor.euler_order ? 1 : 0;
  if (o == 0) return 3;
  if (o == 2) return 4 + e;
  return 1 + e;
}

// Counting, sizing and installing must see the same table and an equivalent cursor, or the space
// set aside would not match the handlers installed.
void FxKindACountHandlers(std::uint32_t counts[3], const FxInstallCursor& cursor) {
  FxChannelsCountHandlers(counts, kFxKindAChannels, cursor);
}
std::uint32_t FxKindAElementBytes(const FxInstallCursor& cursor) {
  return FxChannelsElementBytes(kFxKindAChannels, cursor);
}
void FxKindAInstallHandlers(FxHandlerProgram* programs[3], const FxInstallCursor& cursor) {
  FxChannelsInstallHandlers(programs, kFxKindAChannels, cursor);
}

void FxKindAOrientEulerZxy(FxElementContext* c) {
  float m[9];
  EulerBasis(m, c, false);
  Publish(c, m);
}

void FxKindAOrientEulerXyz(FxElementContext* c) {
  float m[9];
  EulerBasis(m, c, true);
  Publish(c, m);
}

void FxKindAOrientFaceCamera(FxElementContext* c) {
  // The x and y angles have no effect in this mode; z is a roll within the camera's plane.
  const float z = (c->rotation_angles ? c->rotation_angles : kFxZeroVec3)[2];
  const float cs = std::cos(z), sn = std::sin(z);
  float m[9] = {cs, sn, 0, -sn, cs, 0, 0, 0, 1};
  // The parent's basis is not used here, so its scale has to be multiplied in by hand. Element
  // scale 2 under parent scale 3 gives a row of length 6 before the camera product.
  const float s[3] = {c->element_scale[0] * c->parent_scale[0], c->element_scale[1] * c->parent_scale[1],
                      c->element_scale[2] * c->parent_scale[2]};
  ScaleRows(m, s);
  // The upper 3x3 of the 4x4 camera matrix, skipping elements 3, 7 and 11. It stands where
  // EulerBasis has the parent basis, which is why the parent's rotation drops out.
  const float camera[9] = {c->camera[0], c->camera[1], c->camera[2], c->camera[4], c->camera[5],
                           c->camera[6], c->camera[8], c->camera[9], c->camera[10]};
  FxMat3Mul(m, m, camera);
  Publish(c, m);
}

void FxKindAOrientUprightZxy(FxElementContext* c) { Upright(c, false); }
void FxKindAOrientUprightXyz(FxElementContext* c) { Upright(c, true); }

void FxMatrixToQuaternion(float q[4], const float n[9]) {
  const float trace = n[0] + n[4] + n[8];
  if (trace > 1e-6f) {
    // With a positive trace the root is above 1, so the division is well conditioned. A quarter
    // turn with rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) has trace 1 and s about 0.354, giving (0, 0,
    // -0.707, 0.707). Readers of the quaternion must use the same sign convention.
    const float s = 0.5f / std::sqrt(trace + 1.0f);
    q[0] = (n[7] - n[5]) * s;
    q[1] = (n[2] - n[6]) * s;
    q[2] = (n[3] - n[1]) * s;
    q[3] = 0.25f / s;
    return;
  }
  int i;
  // With the trace near or below zero, w may be too small to divide by, so the largest diagonal
  // element picks the component to solve first. Ties go to the later index.
  if (n[0] > n[4]) {
    i = n[8] < n[0] ? 0 : 2;
  } else {
    i = n[4] > n[8] ? 1 : 2;
  }
  if (i == 0) {
    // For the largest diagonal element the value under the root is about 1 or more, so r is not
    // near zero. A half turn about x, with diagonal (1, -1, -1), gives r = 4 and the quaternion
    // (1, 0, 0, 0).
    const float r = 2.0f * std::sqrt(1.0f + n[0] - n[4] - n[8]);
    q[0] = r / 4;
    q[1] = (n[1] + n[3]) / r;
    q[2] = (n[2] + n[6]) / r;
    q[3] = (n[7] - n[5]) / r;
  } else if (i == 1) {
    const float r = 2.0f * std::sqrt(1.0f + n[4] - n[0] - n[8]);
    q[0] = (n[1] + n[3]) / r;
    q[1] = r / 4;
    q[2] = (n[5] + n[7]) / r;
    q[3] = (n[2] - n[6]) / r;
  } else {
    const float r = 2.0f * std::sqrt(1.0f + n[8] - n[0] - n[4]);
    q[0] = (n[2] + n[6]) / r;
    q[1] = (n[5] + n[7]) / r;
    q[2] = r / 4;
    q[3] = (n[3] - n[1]) / r;
  }
}

// Alpha is left alone here, although FxKindAFinishUpdate reads it as well.
void FxKindAStartColour(FxElementContext* c) { c->colour[0] = c->colour[1] = c->colour[2] = 1.0f; }

void FxKindAFinishUpdate(FxKindAParentBlock* out, const FxElementContext& c, const float parent_colour[4]) {
  std::memcpy(out->scale, c.element_scale, sizeof out->scale);
  std::memcpy(out->rotation, c.element_rotation, sizeof out->rotation);
  std::memcpy(out->translate, c.element_position, sizeof out->translate);
  std::memcpy(out->basis, c.element_basis, sizeof out->basis);
  const float kc = FxRecF32(c.head.record, kColourInherit), ka = FxRecF32(c.head.record, kAlphaInherit);
  // A ratio of 0 keeps the element's colour and 1 takes the parent's. With kc = 0.25, own 1.0 and
  // parent 0.2, the result is 0.75 + 0.05 = 0.8. Alpha has its own ratio, and neither ratio is
  // clamped.
  for (int i = 0; i < 3; ++i) out->colour[i] = c.colour[i] * (1.0f - kc) + parent_colour[i] * kc;
  out->colour[3] = c.alpha * (1.0f - ka) + parent_colour[3] * ka;
}

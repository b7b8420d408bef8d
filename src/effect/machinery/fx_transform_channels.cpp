/*
 * Drives the translate, rotate, scale and size channels of an effect element through a packed
 * stream of floats. The birth functions write a channel's starting values at the head cursor, the
 * update functions advance or recompute them in place and publish the result to the element
 * context, and the apply functions copy rotation and scale into the apply context. The cursor
 * alone tells where the next channel lies, so each pass must visit the channels in the same order,
 * with variants whose byte counts match what birth wrote. The default variants use no stream data
 * and leave the cursor alone.
 */
#include "effect/machinery/fx_transform_channels.h"

#include <algorithm>

// Copying the bytes out means the block needs no particular alignment inside the record. The
// offset is in bytes and is not checked, so the caller must ensure a whole block is readable
// there.
FxChannelBlock FxReadChannelBlock(const std::uint8_t* record, std::uint32_t at) {
  FxChannelBlock b;
  std::memcpy(&b, record + at, sizeof b);
  return b;
}

namespace {

// The comparison is written so that a NaN also fails it and becomes 0.
float Clamp0(float v) { return v > 0.0f ? v : 0.0f; }
FxVec3 Clamp0(const FxVec3& v) { return {Clamp0(v.x), Clamp0(v.y), Clamp0(v.z)}; }

// base + u x 2 range - range, drawn x, y, z.
FxVec3 RandVec(FxRandom* r, const FxVec3& base, const FxVec3& range) {
  // Each axis makes one Range call even when its range is zero, so a vector takes three calls
  // whatever the data holds. Reordering or skipping a call would change every later value drawn
  // from the same generator.
  const float x = r->Range(base.x, range.x);
  const float y = r->Range(base.y, range.y);
  const float z = r->Range(base.z, range.z);
  return {x, y, z};
}
// base x direction + the random offset: a start velocity along the shape's direction.
FxVec3 RandAlong(FxRandom* r, const FxVec3& base, const FxVec3& range, const FxVec3& direction) {
  // Only the base follows the direction; the random spread stays on the plain axes. With base
  // (2,2,2), direction (0,1,0) and range 0.5, the result centres on (0,2,0), yet x and z still
  // vary by up to 0.5.
  return RandVec(r, FxMul(base, direction), range);
}

// The pointer is taken at the current cursor, so callers fetch it before they advance. Writes
// through it change the stored channel itself.
float* StreamF(FxContextHead& h) { return reinterpret_cast<float*>(FxStreamAt(h)); }

// The element position: v x parent basis + parent translate.
void PublishPosition(FxElementContext* c, const FxVec3& v) {
  // Only the published copy is moved into the parent's frame. The stream keeps the untransformed
  // value, so a moving parent carries the element along without disturbing the integration.
  FxPut(c->element_position, FxRowTimes(v, c->parent_basis) + FxV(c->parent_translate));
}

// Publishes both a copy and a pointer to the stream triple. A write through the pointer would
// alter the velocity that the next update integrates, while the copy is just a snapshot. Unlike
// the position, neither is transformed by the parent basis.
void PublishVelocity(FxElementContext* c, float* velocity) {
  c->velocity[0] = velocity[0];
  c->velocity[1] = velocity[1];
  c->velocity[2] = velocity[2];
  c->velocity_ptr = velocity;
}

// Integrators over float triples in the stream: value, velocity, acceleration.
void StepVelocity(float* v, float t) {
  for (int i = 0; i < 3; ++i) v[i] += v[3 + i] * t;
}
// Half step: the velocity gains half the acceleration before and after the move.
void StepAccelHalf(float* v, float t) {
  // This order makes the move exact for constant acceleration. From rest with acceleration 10 and
  // t = 0.1, h is 0.5, so the value moves by 0.05 (half of a t squared) and the velocity ends at
  // 1.
  for (int i = 0; i < 3; ++i) {
    const float h = v[6 + i] * (t * 0.5f);
    v[3 + i] += h;
    v[i] += v[3 + i] * t;
    v[3 + i] += h;
  }
}
// The velocity takes the whole acceleration step before the move, so the result differs from the
// half step. From rest with acceleration 10 and t = 0.1, the velocity becomes 1 and the value
// moves by 0.1 instead of 0.05.
void StepAccelFull(float* v, float t) {
  for (int i = 0; i < 3; ++i) {
    v[3 + i] += v[6 + i] * t;
    v[i] += v[3 + i] * t;
  }
}

FxVec3 Load(const float* p) { return {p[0], p[1], p[2]}; }
void Store(float* p, const FxVec3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

}  // namespace

// Picks the time at which the update functions sample their curves. Without element_time the curve
// stays at its start.
float FxCurveTime(const FxElementContext* c, bool alt) {
  if (!c->element_time) return 0.0f;
  // In alt mode the curve also stays at time 0 until element_time[1] exceeds 10000: a value of
  // 10000 scales to 1 and still gives 0, while 20000 scales to 2 and gives the normalised age.
  if (alt && !(static_cast<float>(c->element_time[1]) * 0.0001f > 1.0f)) return 0.0f;
  return c->normalised_age;
}

// The skips step over channel data that the apply pass does not read, so that the next channel's
// apply function finds its own values. The count must equal the full size written at birth: 12
// bytes for each stored triple.
void FxSkip12(FxApplyContext* c) { c->head.cursor += 12; }
void FxSkip24(FxApplyContext* c) { c->head.cursor += 24; }
void FxSkip24b(FxApplyContext* c) { c->head.cursor += 24; }
void FxSkip36(FxApplyContext* c) { c->head.cursor += 36; }

// Translate birth.

namespace {
// The birth position goes both to the stream and to the context's start_translate. Callers pass it
// with the emission position already added.
void StartTranslate(FxBirthContext* c, float* s, const FxVec3& v) {
  Store(s, v);
  FxPut(c->start_translate, v);
}
}  // namespace

// The emission position is folded into the stored value once, here. The matching updates must not
// add it again.
void FxInitTranslateRand(FxBirthContext* c, const FxChannelBlock& b) {
  float* s = StreamF(c->head);
  StartTranslate(c, s, RandVec(c->random, b.base, b.range) + FxV(c->emission_position));
  c->head.cursor += 12;
}

// Layout is position, then velocity. The position is drawn first, and the three velocity draws
// follow from the same generator.
void FxInitTranslateRandVelocity(FxBirthContext* c, const FxChannelBlock& b) {
  float* s = StreamF(c->head);
  StartTranslate(c, s, RandVec(c->random, b.base, b.range) + FxV(c->emission_position));
  Store(s + 3, RandAlong(c->random, b.velocity_base, b.velocity_range, FxV(c->emission_direction)));
  c->head.cursor += 24;
}

// Layout is position, velocity, acceleration, the order the integrators expect at float offsets 0,
// 3 and 6. Both the velocity and acceleration bases are turned along the emission direction.
void FxInitTranslateRandAccel(FxBirthContext* c, const FxChannelBlock& b) {
  float* s = StreamF(c->head);
  const FxVec3 d = FxV(c->emission_direction);
  StartTranslate(c, s, RandVec(c->random, b.base, b.range) + FxV(c->emission_position));
  Store(s + 3, RandAlong(c->random, b.velocity_base, b.velocity_range, d));
  Store(s + 6, RandAlong(c->random, b.accel_base, b.accel_range, d));
  c->head.cursor += 36;
}

// The second triple keeps the emission position because the curve updates overwrite the first one
// with the bare curve value. With a curve start of 2 and emission at 5, birth stores 7 and 5; an
// update at time 0 then stores 2 and publishes 2 + 5 = 7, before the parent transform.
void FxInitTranslateCurve(FxBirthContext* c, const FxCurveView& curve) {
  float* s = StreamF(c->head);
  const FxVec3 e = FxV(c->emission_position);
  StartTranslate(c, s, FxCurveEvalVec3(curve, 0.0f) + e);
  Store(s + 3, e);
  c->head.cursor += 24;
}

// The variation comes from the head's variance_seed, not from the generator, so no draws are used
// up. The updates pass the same field again, and it has to keep its value for an element if its
// deviation is to stay consistent over the curve.
void FxInitTranslateCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance) {
  float* s = StreamF(c->head);
  const FxVec3 e = FxV(c->emission_position);
  StartTranslate(c, s, FxCurveEvalVec3Rand(curve, 0.0f, c->head.variance_seed, variance) + e);
  Store(s + 3, e);
  c->head.cursor += 24;
}

// The second triple holds the raw emission direction, not a velocity. It belongs with the
// velocity-curve updates, which scale it by the curve; the plain velocity updates use the same 24
// bytes but would integrate it as a speed.
void FxInitTranslateRandWithDirection(FxBirthContext* c, const FxChannelBlock& b) {
  float* s = StreamF(c->head);
  StartTranslate(c, s, RandVec(c->random, b.base, b.range) + FxV(c->emission_position));
  Store(s + 3, FxV(c->emission_direction));
  c->head.cursor += 24;
}

// Translate update.

void FxUpdateTranslateStored(FxElementContext* c) {
  // No velocity is published here, so the context's velocity and velocity_ptr keep whatever they
  // held before.
  PublishPosition(c, Load(StreamF(c->head)));
  c->head.cursor += 12;
}

void FxUpdateTranslateVelocity(FxElementContext* c) {
  float* s = StreamF(c->head);
  StepVelocity(s, c->frame_time);
  PublishPosition(c, Load(s));
  PublishVelocity(c, s + 3);
  c->head.cursor += 24;
}

void FxUpdateTranslateAccel(FxElementContext* c) {
  float* s = StreamF(c->head);
  StepAccelHalf(s, c->frame_time);
  PublishPosition(c, Load(s));
  PublishVelocity(c, s + 3);
  c->head.cursor += 36;
}

void FxUpdateTranslateVelocityAlt(FxElementContext* c) {
  float* s = StreamF(c->head);
  // On the start update the birth values are published without a step, so the element appears
  // exactly where it was born. Publishing and the cursor advance still have to happen on that
  // frame.
  if (!c->start) StepVelocity(s, c->frame_time);
  PublishPosition(c, Load(s));
  PublishVelocity(c, s + 3);
  c->head.cursor += 24;
}

void FxUpdateTranslateAccelAlt(FxElementContext* c) {
  float* s = StreamF(c->head);
  if (!c->start) StepAccelFull(s, c->frame_time);
  PublishPosition(c, Load(s));
  PublishVelocity(c, s + 3);
  c->head.cursor += 36;
}

namespace {
// Curve modes keep the bare curve value and add the emission position only
// when publishing.
void PublishCurve(FxElementContext* c, float* s, const FxVec3& value) {
  Store(s, value);
  PublishPosition(c, value + Load(s + 3));
  c->head.cursor += 24;
}
// Velocity-curve modes move along the stored direction.
void IntegrateAlong(FxElementContext* c, float* s, const FxVec3& speed, bool alt) {
  // The Alt forms hold their birth values through the first update, as the
  // other Alt integrators do.
  if (!(alt && c->start)) Store(s, Load(s) + FxMul(Load(s + 3), speed) * c->frame_time);
  // The emission position is already part of the stored value, so it is not added here. With
  // direction (0,1,0), speed (3,3,3) and a frame time of 0.5, the stored position moves by
  // (0,1.5,0). The velocity fields of the context are left unchanged.
  PublishPosition(c, Load(s));
  c->head.cursor += 24;
}
}  // namespace

void FxUpdateTranslateCurve(FxElementContext* c, const FxCurveView& curve, bool alt) {
  PublishCurve(c, StreamF(c->head), FxCurveEvalVec3(curve, FxCurveTime(c, alt)));
}

void FxUpdateTranslateCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, bool alt) {
  PublishCurve(c, StreamF(c->head), FxCurveEvalVec3Rand(curve, FxCurveTime(c, alt), c->head.variance_seed, variance));
}

void FxUpdateTranslateVelocityCurve(FxElementContext* c, const FxCurveView& curve, bool alt) {
  // The curve is evaluated even on a held alt start, where its result is then ignored.
  IntegrateAlong(c, StreamF(c->head), FxCurveEvalVec3(curve, FxCurveTime(c, alt)), alt);
}

void FxUpdateTranslateVelocityCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance,
                                        bool alt) {
  IntegrateAlong(c, StreamF(c->head), FxCurveEvalVec3Rand(curve, FxCurveTime(c, alt), c->head.variance_seed, variance),
                 alt);
}

// Rotate.

void FxInitRotateRand(FxBirthContext* c, const FxChannelBlock& b) {
  // Record angles are in degrees and the stream holds radians. Converting at birth lets the stored
  // and integrating updates work without any further conversion.
  Store(StreamF(c->head), RandVec(c->random, b.base, b.range) * kFxDegToRad);
  c->head.cursor += 12;
}

void FxInitRotateRandVelocity(FxBirthContext* c, const FxChannelBlock& b) {
  float* s = StreamF(c->head);
  Store(s, RandVec(c->random, b.base, b.range) * kFxDegToRad);
  // Rates need the same factor as the angles, since both are integrated together: 180 degrees per
  // time unit is stored as about 3.1416. Emission direction plays no part in rotation.
  Store(s + 3, RandVec(c->random, b.velocity_base, b.velocity_range) * kFxDegToRad);
  c->head.cursor += 24;
}

void FxInitRotateRandAccel(FxBirthContext* c, const FxChannelBlock& b) {
  float* s = StreamF(c->head);
  Store(s, RandVec(c->random, b.base, b.range) * kFxDegToRad);
  Store(s + 3, RandVec(c->random, b.velocity_base, b.velocity_range) * kFxDegToRad);
  Store(s + 6, RandVec(c->random, b.accel_base, b.accel_range) * kFxDegToRad);
  c->head.cursor += 36;
}

// Only one triple is stored, because the updates recompute the angle from the curve or add a
// curve-driven rate to it.
void FxInitRotateCurve(FxBirthContext* c, const FxCurveView& curve) {
  Store(StreamF(c->head), FxCurveEvalVec3(curve, 0.0f) * kFxDegToRad);
  c->head.cursor += 12;
}

void FxInitRotateCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance) {
  Store(StreamF(c->head), FxCurveEvalVec3Rand(curve, 0.0f, c->head.variance_seed, variance) * kFxDegToRad);
  c->head.cursor += 12;
}

namespace {
// Publishes a pointer into the stream, not a copy, so later changes to those floats show through
// rotation_angles. The angles must already be in radians and stepped before this call. Nothing
// wraps them, so they can grow past a full turn.
void PublishAngles(FxElementContext* c, float* s, std::uint32_t bytes) {
  c->rotation_angles = s;
  c->head.cursor += bytes;
}
}  // namespace

void FxUpdateRotateStored(FxElementContext* c) { PublishAngles(c, StreamF(c->head), 12); }

void FxUpdateRotateVelocity(FxElementContext* c) {
  float* s = StreamF(c->head);
  StepVelocity(s, c->frame_time);
  PublishAngles(c, s, 24);
}

void FxUpdateRotateAccel(FxElementContext* c) {
  float* s = StreamF(c->head);
  StepAccelHalf(s, c->frame_time);
  PublishAngles(c, s, 36);
}

void FxUpdateRotateVelocityAlt(FxElementContext* c) {
  float* s = StreamF(c->head);
  if (!c->start) StepVelocity(s, c->frame_time);
  PublishAngles(c, s, 24);
}

void FxUpdateRotateAccelAlt(FxElementContext* c) {
  float* s = StreamF(c->head);
  if (!c->start) StepAccelFull(s, c->frame_time);
  PublishAngles(c, s, 36);
}

void FxUpdateRotateCurve(FxElementContext* c, const FxCurveView& curve, bool alt) {
  float* s = StreamF(c->head);
  // The curve is in degrees, so each sample is converted again; the previous angle is replaced,
  // not accumulated.
  Store(s, FxCurveEvalVec3(curve, FxCurveTime(c, alt)) * kFxDegToRad);
  PublishAngles(c, s, 12);
}

void FxUpdateRotateCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, bool alt) {
  float* s = StreamF(c->head);
  Store(s, FxCurveEvalVec3Rand(curve, FxCurveTime(c, alt), c->head.variance_seed, variance) * kFxDegToRad);
  PublishAngles(c, s, 12);
}

void FxUpdateRotateVelocityCurve(FxElementContext* c, const FxCurveView& curve, bool alt) {
  float* s = StreamF(c->head);
  // The angle accumulates here, with the curve giving degrees per time unit. A rate of 90 over a
  // frame time of 0.5 adds 45 degrees, about 0.785 radians. An alt start keeps the birth angle.
  if (!(alt && c->start))
    Store(s, Load(s) + FxCurveEvalVec3(curve, FxCurveTime(c, alt)) * (kFxDegToRad * c->frame_time));
  PublishAngles(c, s, 12);
}

void FxUpdateRotateVelocityCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, bool alt) {
  float* s = StreamF(c->head);
  if (!(alt && c->start))
    Store(s, Load(s) + FxCurveEvalVec3Rand(curve, FxCurveTime(c, alt), c->head.variance_seed, variance) *
                           (kFxDegToRad * c->frame_time));
  PublishAngles(c, s, 12);
}

namespace {
// Copies just the leading angle triple, then passes over the whole channel. The byte count
// includes the 12 bytes just read.
void ApplyAngles(FxApplyContext* c, std::uint32_t bytes) {
  std::memcpy(c->rotation, FxStreamAt(c->head), 12);
  c->head.cursor += bytes;
}
}  // namespace

void FxApplyRotate(FxApplyContext* c) { ApplyAngles(c, 12); }
// The skip in the name counts only the data after the angles: 12 bytes of angles plus 12 of
// velocity make the 24 passed here, and the next variant adds another 12 for acceleration.
void FxApplyRotateSkip12(FxApplyContext* c) { ApplyAngles(c, 24); }
void FxApplyRotateSkip24(FxApplyContext* c) { ApplyAngles(c, 36); }

// Scale, per axis.

void FxInitScaleRand(FxBirthContext* c, const FxChannelBlock& b) {
  Store(StreamF(c->head), Clamp0(RandVec(c->random, b.base, b.range)));
  c->head.cursor += 12;
}

void FxInitScaleRandVelocity(FxBirthContext* c, const FxChannelBlock& b) {
  float* s = StreamF(c->head);
  Store(s, Clamp0(RandVec(c->random, b.base, b.range)));
  // Only the scale itself is clamped. The velocity stays signed so that an element can shrink.
  Store(s + 3, RandVec(c->random, b.velocity_base, b.velocity_range));
  c->head.cursor += 24;
}

void FxInitScaleRandAccel(FxBirthContext* c, const FxChannelBlock& b) {
  float* s = StreamF(c->head);
  Store(s, Clamp0(RandVec(c->random, b.base, b.range)));
  Store(s + 3, RandVec(c->random, b.velocity_base, b.velocity_range));
  Store(s + 6, RandVec(c->random, b.accel_base, b.accel_range));
  c->head.cursor += 36;
}

void FxInitScaleCurve(FxBirthContext* c, const FxCurveView& curve) {
  Store(StreamF(c->head), Clamp0(FxCurveEvalVec3(curve, 0.0f)));
  c->head.cursor += 12;
}

void FxInitScaleCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance) {
  Store(StreamF(c->head), Clamp0(FxCurveEvalVec3Rand(curve, 0.0f, c->head.variance_seed, variance)));
  c->head.cursor += 12;
}

namespace {
// Clamps the value, writes it back and publishes it as the element scale.
void PublishScale(FxElementContext* c, float* s, std::uint32_t bytes) {
  const FxVec3 v = Clamp0(Load(s));
  // Writing the clamped value back stops a hidden negative scale from building up. A scale of 0.1
  // with velocity -1 and a frame time of 0.25 reaches -0.15 and is stored as 0, so later growth
  // starts from 0. The velocity is not reset.
  Store(s, v);
  FxPut(c->element_scale, v);
  c->head.cursor += bytes;
}
}  // namespace

// Publishes unit scale for an element with no scale data; the cursor stays put because there is
// nothing to pass over.
void FxUpdateScaleDefault(FxElementContext* c) { FxPut(c->element_scale, {1, 1, 1}); }
void FxUpdateScaleStored(FxElementContext* c) { PublishScale(c, StreamF(c->head), 12); }

void FxUpdateScaleVelocity(FxElementContext* c) {
  float* s = StreamF(c->head);
  StepVelocity(s, c->frame_time);
  PublishScale(c, s, 24);
}

void FxUpdateScaleAccel(FxElementContext* c) {
  float* s = StreamF(c->head);
  StepAccelHalf(s, c->frame_time);
  PublishScale(c, s, 36);
}

void FxUpdateScaleVelocityAlt(FxElementContext* c) {
  float* s = StreamF(c->head);
  if (!c->start) StepVelocity(s, c->frame_time);
  PublishScale(c, s, 24);
}

void FxUpdateScaleAccelAlt(FxElementContext* c) {
  float* s = StreamF(c->head);
  if (!c->start) StepAccelFull(s, c->frame_time);
  PublishScale(c, s, 36);
}

void FxUpdateScaleCurve(FxElementContext* c, const FxCurveView& curve, bool alt) {
  float* s = StreamF(c->head);
  // The raw curve value may be negative at this point; PublishScale clamps it before anything is
  // published.
  Store(s, FxCurveEvalVec3(curve, FxCurveTime(c, alt)));
  PublishScale(c, s, 12);
}

void FxUpdateScaleCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, bool alt) {
  float* s = StreamF(c->head);
  Store(s, FxCurveEvalVec3Rand(curve, FxCurveTime(c, alt), c->head.variance_seed, variance));
  PublishScale(c, s, 12);
}

void FxUpdateScaleVelocityCurve(FxElementContext* c, const FxCurveView& curve, bool alt) {
  float* s = StreamF(c->head);
  // The curve acts as a signed rate added to the stored scale, and the clamp in PublishScale then
  // works on the running total. The rate is not kept in the stream, which is why the channel takes
  // 12 bytes.
  if (!(alt && c->start)) Store(s, Load(s) + FxCurveEvalVec3(curve, FxCurveTime(c, alt)) * c->frame_time);
  PublishScale(c, s, 12);
}

void FxUpdateScaleVelocityCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, bool alt) {
  float* s = StreamF(c->head);
  if (!(alt && c->start))
    Store(s,
          Load(s) + FxCurveEvalVec3Rand(curve, FxCurveTime(c, alt), c->head.variance_seed, variance) * c->frame_time);
  PublishScale(c, s, 12);
}

namespace {
// Without a parent scale the inherited value is kFxZeroVec3, not one. In uniform mode the parent's
// first component is used for all three axes, so a parent of (2,3,4) gives (2,2,2).
void Inherit(FxApplyContext* c, bool uniform) {
  const float* p = c->parent_scale ? c->parent_scale : kFxZeroVec3;
  FxPut(c->inherited_scale, uniform ? FxVec3{p[0], p[0], p[0]} : FxV(p));
}
void ApplyVec(FxApplyContext* c, std::uint32_t bytes) {
  std::memcpy(c->scale, FxStreamAt(c->head), 12);
  Inherit(c, false);
  c->head.cursor += bytes;
}
// Spreads the single stored float over three axes. When inherit is false, inherited_scale is left
// as it was, and that is the sole difference between the size and uniform scale variants.
void ApplyOne(FxApplyContext* c, std::uint32_t bytes, bool inherit) {
  const float v = FxLoadF(FxStreamAt(c->head));
  FxPut(c->scale, {v, v, v});
  if (inherit) Inherit(c, true);
  c->head.cursor += bytes;
}
}  // namespace

void FxApplyScaleDefault(FxApplyContext* c) {
  FxPut(c->scale, {1, 1, 1});
  Inherit(c, false);
}
void FxApplyScale(FxApplyContext* c) { ApplyVec(c, 12); }
void FxApplyScaleSkip12(FxApplyContext* c) { ApplyVec(c, 24); }
void FxApplyScaleSkip24(FxApplyContext* c) { ApplyVec(c, 36); }

// Uniform scale and size.

void FxInitSizeRand(FxBirthContext* c, float base, float range) {
  // A size channel stores one float per quantity instead of a triple, so its layouts take 4, 8 or
  // 12 bytes. A 12-byte size channel therefore holds size, velocity and acceleration, not a
  // vector.
  FxStoreF(FxStreamAt(c->head), Clamp0(c->random->Range(base, range)));
  c->head.cursor += 4;
}

void FxInitSizeRandVelocity(FxBirthContext* c, float base, float range, float vbase, float vrange) {
  float* s = StreamF(c->head);
  s[0] = Clamp0(c->random->Range(base, range));
  s[1] = c->random->Range(vbase, vrange);
  c->head.cursor += 8;
}

void FxInitSizeRandAccel(FxBirthContext* c, float base, float range, float vbase, float vrange, float abase,
                         float arange) {
  float* s = StreamF(c->head);
  s[0] = Clamp0(c->random->Range(base, range));
  s[1] = c->random->Range(vbase, vrange);
  s[2] = c->random->Range(abase, arange);
  c->head.cursor += 12;
}

namespace {
// The flag selects the evaluator only. Both return one float, so the stream layout is the same
// either way.
float Eval(const FxCurveView& curve, float t, bool wide) {
  return wide ? FxCurveEvalWide(curve, t) : FxCurveEval(curve, t);
}
float EvalRand(const FxCurveView& curve, float t, std::uint32_t seed, float variance, bool wide) {
  return wide ? FxCurveEvalRandWide(curve, t, seed, variance) : FxCurveEvalRand(curve, t, seed, variance);
}
// Works as PublishScale does for a single float: the clamped size is written back first, then
// copied to all three axes of the element scale.
void PublishSize(FxElementContext* c, float* s, std::uint32_t bytes) {
  const float v = Clamp0(s[0]);
  s[0] = v;
  FxPut(c->element_scale, {v, v, v});
  c->head.cursor += bytes;
}
}  // namespace

void FxInitSizeCurve(FxBirthContext* c, const FxCurveView& curve, bool wide) {
  FxStoreF(FxStreamAt(c->head), Clamp0(Eval(curve, 0.0f, wide)));
  c->head.cursor += 4;
}

void FxInitSizeCurveRand(FxBirthContext* c, const FxCurveView& curve, float variance, bool wide) {
  FxStoreF(FxStreamAt(c->head), Clamp0(EvalRand(curve, 0.0f, c->head.variance_seed, variance, wide)));
  c->head.cursor += 4;
}

void FxUpdateSizeStored(FxElementContext* c) { PublishSize(c, StreamF(c->head), 4); }

void FxUpdateSizeVelocity(FxElementContext* c) {
  float* s = StreamF(c->head);
  s[0] += s[1] * c->frame_time;
  PublishSize(c, s, 8);
}

void FxUpdateSizeAccel(FxElementContext* c) {
  float* s = StreamF(c->head);
  const float t = c->frame_time;
  // The size must move before the velocity changes, because the formula expects the velocity from
  // the start of the frame. With velocity 2, acceleration 4 and t = 0.5, the size gains (2 + 1) x
  // 0.5 = 1.5, and the velocity then becomes 4.
  s[0] += (s[1] + s[2] * t * 0.5f) * t;
  s[1] += s[2] * t;
  PublishSize(c, s, 12);
}

void FxUpdateSizeVelocityAlt(FxElementContext* c) {
  float* s = StreamF(c->head);
  if (!c->start) s[0] += s[1] * c->frame_time;
  PublishSize(c, s, 8);
}

void FxUpdateSizeAccelAlt(FxElementContext* c) {
  float* s = StreamF(c->head);
  if (!c->start) {
    // Here the velocity is advanced first and the size uses the new value. With velocity 2,
    // acceleration 4 and a frame time of 0.5, the velocity becomes 4 and the size gains 2, not
    // 1.5.
    s[1] += s[2] * c->frame_time;
    s[0] += s[1] * c->frame_time;
  }
  PublishSize(c, s, 12);
}

void FxUpdateSizeCurve(FxElementContext* c, const FxCurveView& curve, bool wide, bool alt) {
  float* s = StreamF(c->head);
  s[0] = Eval(curve, FxCurveTime(c, alt), wide);
  PublishSize(c, s, 4);
}

void FxUpdateSizeCurveRand(FxElementContext* c, const FxCurveView& curve, float variance, bool wide, bool alt) {
  float* s = StreamF(c->head);
  s[0] = EvalRand(curve, FxCurveTime(c, alt), c->head.variance_seed, variance, wide);
  PublishSize(c, s, 4);
}

void FxUpdateSizeVelocityCurve(FxElementContext* c, const FxCurveView& curve, bool wide, bool alt) {
  float* s = StreamF(c->head);
  // The size in the stream is a running total, so on an alt start it must be left at its birth
  // value. PublishSize runs regardless, to publish that value and move the cursor.
  if (!(alt && c->start)) s[0] += Eval(curve, FxCurveTime(c, alt), wide) * c->frame_time;
  PublishSize(c, s, 4);
}

void FxUpdateSizeVelocityCurveRand(FxElementContext* c, const FxCurveView& curve, float variance, bool wide, bool alt) {
  float* s = StreamF(c->head);
  if (!(alt && c->start))
    s[0] += EvalRand(curve, FxCurveTime(c, alt), c->head.variance_seed, variance, wide) * c->frame_time;
  PublishSize(c, s, 4);
}

// Size and scale publish to the same element_scale field, so the default is shared.
void FxUpdateSizeDefault(FxElementContext* c) { FxUpdateScaleDefault(c); }

// The uniform default still sets inherited_scale from the parent's first component, whereas
// FxApplySizeDefault leaves that field alone.
void FxApplyUniformScaleDefault(FxApplyContext* c) {
  FxPut(c->scale, {1, 1, 1});
  Inherit(c, true);
}
void FxApplyUniformScale(FxApplyContext* c) { ApplyOne(c, 4, true); }
// As with rotation, the skip names only the trailing data: 4 bytes of scale plus 4 of velocity
// give 8, and a further 4 of acceleration give 12.
void FxApplyUniformScaleSkip4(FxApplyContext* c) { ApplyOne(c, 8, true); }
void FxApplyUniformScaleSkip8(FxApplyContext* c) { ApplyOne(c, 12, true); }
void FxApplySizeDefault(FxApplyContext* c) { FxPut(c->scale, {1, 1, 1}); }
void FxApplySize(FxApplyContext* c) { ApplyOne(c, 4, false); }
void FxApplySizeSkip4(FxApplyContext* c) { ApplyOne(c, 8, false); }
void FxApplySizeSkip8(FxApplyContext* c) { ApplyOne(c, 12, false); }

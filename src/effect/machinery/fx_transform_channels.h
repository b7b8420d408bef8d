/*
 * Maps the mode number of a translate, rotate, scale or size channel to a row holding a stream
 * size and up to three handlers, for birth, update and apply. Each channel template is
 * instantiated with one kind's record offsets, and its forwarders fetch the curves and vectors
 * from the context's record and blob, then call handlers shared by all kinds. The handlers of a
 * row have to agree on the bytes an element keeps in the stream: birth fills them, update works on
 * them and apply moves the cursor past them. A change to one column of a row therefore usually
 * means changing the others.
 */
#pragma once
// Translate, rotate and scale channels (and the scalar size channel of the
// point and strip kinds). Each channel has a 72-byte parameter block of six
// vectors (value, velocity and acceleration, each a base and a range) and two
// curves (value and velocity). The shared handlers take the parameters; each
// kind reaches them through forwarders that read its own record offsets,
// generated here from a field description per kind.
#include <cstdint>

#include "effect/machinery/fx_curve.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_record.h"

// The six vectors of a parameter block.
struct FxChannelBlock {
  // A vector is 12 bytes, which puts base at 0, range at 12, velocity_base at 24, velocity_range
  // at 36, accel_base at 48 and accel_range at 60, 72 bytes in all. Range() and VRange() of the
  // channel templates read offsets 12 and 36 directly, so a change of layout has to reach them as
  // well as the block reader.
  FxVec3 base, range, velocity_base, velocity_range, accel_base, accel_range;
};
// `at` is the byte offset of the block within the record, the value the templates pass as F.block.
// The block comes back by value, so handlers work on a copy and not on the record.
FxChannelBlock FxReadChannelBlock(const std::uint8_t* record, std::uint32_t at);

// Record offsets of one channel of a kind: the block and the two curves.
struct FxChannelFields {
  // All three are byte offsets from the start of the record. The struct is used as a template
  // argument, so its members have to stay public and of plain constant types, and a kind's offsets
  // have to be known at compile time.
  std::uint32_t block, curve, velocity_curve;
};

// Skip handlers: step the cursor over the bytes in their names.
void FxSkip12(FxApplyContext* c);
void FxSkip24(FxApplyContext* c);
// Stands for the same 24 bytes as FxSkip24. The translate table uses this one in its curve rows
// and FxSkip24 in its constant-velocity rows.
void FxSkip24b(FxApplyContext* c);
void FxSkip36(FxApplyContext* c);

// Translate (mode 1's birth handler, the emission position, is the shapes').
void FxInitTranslateFromEmitter(FxBirthContext* c);
// The three random births take the same block but belong to rows of different size: 12 bytes here,
// 24 with a velocity and 36 with an acceleration as well. A birth paired with a row of the wrong
// size would leave the apply's skip out of step with the stream.
void FxInitTranslateRand(FxBirthContext* c, const FxChannelBlock& b);
void FxInitTranslateRandVelocity(FxBirthContext* c, const FxChannelBlock& b);
void FxInitTranslateRandAccel(FxBirthContext* c, const FxChannelBlock& b);
void FxInitTranslateCurve(FxBirthContext* c, const FxCurveView& curve);
// `variance` is the block's range vector, at offset 12. The forwarders hand the same vector to the
// matching update, so birth and update vary the curve by the same amount.
void FxInitTranslateCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance);
// Birth of the four velocity-curve modes of translate. Their rows are 24 bytes, one vector more
// than the velocity-curve rows of rotate and scale, which use the plain random birth and 12 bytes.
void FxInitTranslateRandWithDirection(FxBirthContext* c, const FxChannelBlock& b);
void FxUpdateTranslateStored(FxElementContext* c);
void FxUpdateTranslateVelocity(FxElementContext* c);
void FxUpdateTranslateAccel(FxElementContext* c);
// The handlers without curves have a separate Alt function, since they stand in the mode tables
// directly and a table entry has no room for a flag. The curve handlers take `alt` as an argument,
// which their forwarders fix at compile time.
void FxUpdateTranslateVelocityAlt(FxElementContext* c);
void FxUpdateTranslateAccelAlt(FxElementContext* c);
void FxUpdateTranslateCurve(FxElementContext* c, const FxCurveView& curve, bool alt);
void FxUpdateTranslateCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, bool alt);
void FxUpdateTranslateVelocityCurve(FxElementContext* c, const FxCurveView& curve, bool alt);
// Here `variance` is the velocity range, at offset 36 of the block, and the curve is the velocity
// curve. Passing the base range or the value curve would compile just as well, because the types
// are the same.
void FxUpdateTranslateVelocityCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance,
                                        bool alt);

// Rotate (degrees in the record, radians in the stream).
void FxInitRotateRand(FxBirthContext* c, const FxChannelBlock& b);
void FxInitRotateRandVelocity(FxBirthContext* c, const FxChannelBlock& b);
void FxInitRotateRandAccel(FxBirthContext* c, const FxChannelBlock& b);
void FxInitRotateCurve(FxBirthContext* c, const FxCurveView& curve);
void FxInitRotateCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance);
void FxUpdateRotateStored(FxElementContext* c);
void FxUpdateRotateVelocity(FxElementContext* c);
void FxUpdateRotateAccel(FxElementContext* c);
void FxUpdateRotateVelocityAlt(FxElementContext* c);
void FxUpdateRotateAccelAlt(FxElementContext* c);
void FxUpdateRotateCurve(FxElementContext* c, const FxCurveView& curve, bool alt);
void FxUpdateRotateCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, bool alt);
void FxUpdateRotateVelocityCurve(FxElementContext* c, const FxCurveView& curve, bool alt);
void FxUpdateRotateVelocityCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, bool alt);
void FxApplyRotate(FxApplyContext* c);
// The Skip variants serve the rows that keep more than the angles. The sizes add up per row: 12
// bytes applied and 12 skipped make the 24 of a velocity row, 12 and 24 make the 36 of an
// acceleration row.
void FxApplyRotateSkip12(FxApplyContext* c);
void FxApplyRotateSkip24(FxApplyContext* c);

// Scale, per axis.
void FxInitScaleRand(FxBirthContext* c, const FxChannelBlock& b);
void FxInitScaleRandVelocity(FxBirthContext* c, const FxChannelBlock& b);
void FxInitScaleRandAccel(FxBirthContext* c, const FxChannelBlock& b);
void FxInitScaleCurve(FxBirthContext* c, const FxCurveView& curve);
void FxInitScaleCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance);
// Belongs to the rows of size 0, which have no birth handler, so there is nothing of this element
// in the stream for it to read.
void FxUpdateScaleDefault(FxElementContext* c);
void FxUpdateScaleStored(FxElementContext* c);
void FxUpdateScaleVelocity(FxElementContext* c);
void FxUpdateScaleAccel(FxElementContext* c);
void FxUpdateScaleVelocityAlt(FxElementContext* c);
void FxUpdateScaleAccelAlt(FxElementContext* c);
void FxUpdateScaleCurve(FxElementContext* c, const FxCurveView& curve, bool alt);
void FxUpdateScaleCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, bool alt);
void FxUpdateScaleVelocityCurve(FxElementContext* c, const FxCurveView& curve, bool alt);
void FxUpdateScaleVelocityCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, bool alt);
void FxApplyScaleDefault(FxApplyContext* c);
void FxApplyScale(FxApplyContext* c);
void FxApplyScaleSkip12(FxApplyContext* c);
void FxApplyScaleSkip24(FxApplyContext* c);

// Uniform scale and size: one value. `wide` curves have 52-byte keys (uniform
// scale reads their x components), the others 20-byte keys (size).
void FxInitSizeRand(FxBirthContext* c, float base, float range);
// The scalars come in base and range pairs, in the order value, velocity, acceleration. Scale
// passes the x components of its vectors and size passes its six record floats in order; since all
// are floats, a swapped pair would not be caught by the compiler.
void FxInitSizeRandVelocity(FxBirthContext* c, float base, float range, float vbase, float vrange);
void FxInitSizeRandAccel(FxBirthContext* c, float base, float range, float vbase, float vrange, float abase,
                         float arange);
// `wide` has to match the keys the curve really has, because it decides the step from one key to
// the next. The scale template passes true in every call and the size template false.
void FxInitSizeCurve(FxBirthContext* c, const FxCurveView& curve, bool wide);
void FxInitSizeCurveRand(FxBirthContext* c, const FxCurveView& curve, float variance, bool wide);
void FxUpdateSizeStored(FxElementContext* c);
void FxUpdateSizeVelocity(FxElementContext* c);
void FxUpdateSizeAccel(FxElementContext* c);
void FxUpdateSizeVelocityAlt(FxElementContext* c);
void FxUpdateSizeAccelAlt(FxElementContext* c);
void FxUpdateSizeCurve(FxElementContext* c, const FxCurveView& curve, bool wide, bool alt);
void FxUpdateSizeCurveRand(FxElementContext* c, const FxCurveView& curve, float variance, bool wide, bool alt);
void FxUpdateSizeVelocityCurve(FxElementContext* c, const FxCurveView& curve, bool wide, bool alt);
void FxUpdateSizeVelocityCurveRand(FxElementContext* c, const FxCurveView& curve, float variance, bool wide, bool alt);
void FxUpdateSizeDefault(FxElementContext* c);
void FxApplyUniformScaleDefault(FxApplyContext* c);
void FxApplyUniformScale(FxApplyContext* c);
// Same scheme as the vector applies with 4-byte values: 4 applied and 4 skipped for the 8-byte
// velocity rows, 4 applied and 8 skipped for the 12-byte acceleration rows.
void FxApplyUniformScaleSkip4(FxApplyContext* c);
void FxApplyUniformScaleSkip8(FxApplyContext* c);
// The size channel has its own applies but shares births and updates with uniform scale, so a
// change to an FxUpdateSize handler affects both channels while a change here affects size alone.
void FxApplySizeDefault(FxApplyContext* c);
void FxApplySize(FxApplyContext* c);
void FxApplySizeSkip4(FxApplyContext* c);
void FxApplySizeSkip8(FxApplyContext* c);

// The time an update reads its curves at: the normalised age; the Alt modes
// read time 0 until the element has lived one second.
float FxCurveTime(const FxElementContext* c, bool alt);

// Forwarders of one kind and their mode tables, from the kind's field offsets.
template <FxChannelFields F>
struct FxTranslateChannel {
  // Reads the whole block anew at each call instead of caching it, so the forwarders keep no state
  // of their own and depend only on the context head.
  static FxChannelBlock Block(const FxContextHead& h) { return FxReadChannelBlock(h.record, F.block); }
  // Needs the blob as well as the record, unlike the vector readers, which find their values
  // inside the record itself.
  static FxCurveView Curve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, F.curve); }
  static FxCurveView VCurve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, F.velocity_curve); }
  // Offset 12 is the second vector of the block, the range of the value. Reading it alone spares
  // the curve forwarders the other five vectors.
  static FxVec3 Range(const FxContextHead& h) { return FxRecVec3(h.record, F.block + 12); }
  // Offset 36 is the fourth vector, the range of the velocity; it goes with VCurve() as Range()
  // goes with Curve().
  static FxVec3 VRange(const FxContextHead& h) { return FxRecVec3(h.record, F.block + 36); }

  static void InitRand(FxBirthContext* c) { FxInitTranslateRand(c, Block(c->head)); }
  static void InitRandVelocity(FxBirthContext* c) { FxInitTranslateRandVelocity(c, Block(c->head)); }
  static void InitRandAccel(FxBirthContext* c) { FxInitTranslateRandAccel(c, Block(c->head)); }
  static void InitCurve(FxBirthContext* c) { FxInitTranslateCurve(c, Curve(c->head)); }
  static void InitCurveRand(FxBirthContext* c) { FxInitTranslateCurveRand(c, Curve(c->head), Range(c->head)); }
  static void InitRandWithDirection(FxBirthContext* c) { FxInitTranslateRandWithDirection(c, Block(c->head)); }
  // The table stores plain function pointers that take only the context, so the Alt choice is a
  // template argument and each value gives a function of its own. This also holds for the other
  // curve forwarders.
  template <bool Alt>
  static void UpdateCurve(FxElementContext* c) {
    FxUpdateTranslateCurve(c, Curve(c->head), Alt);
  }
  template <bool Alt>
  static void UpdateCurveRand(FxElementContext* c) {
    FxUpdateTranslateCurveRand(c, Curve(c->head), Range(c->head), Alt);
  }
  template <bool Alt>
  static void UpdateVelocityCurve(FxElementContext* c) {
    FxUpdateTranslateVelocityCurve(c, VCurve(c->head), Alt);
  }
  template <bool Alt>
  static void UpdateVelocityCurveRand(FxElementContext* c) {
    FxUpdateTranslateVelocityCurveRand(c, VCurve(c->head), VRange(c->head), Alt);
  }

  // Has to equal the number of rows below. Too many rows fail to compile, but too few leave zeroed
  // rows at the end, with size 0 and null handlers, without an error.
  static constexpr std::uint32_t kModeCount = 15;
  // The index is the mode number, so rows cannot be moved or inserted in between. Modes 9 to 14
  // are the Alt forms of 3 to 8, six rows apart: mode 5 is the value curve and mode 11 the same
  // with Alt. The applies only skip, by exactly the size in the first column. The table has to
  // stay below the forwarders, since the initialiser of a static member sees only what is declared
  // before it.
  static constexpr FxChannelMode kModes[kModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {12, &FxInitTranslateFromEmitter, &FxUpdateTranslateStored, &FxSkip12},
      {12, &InitRand, &FxUpdateTranslateStored, &FxSkip12},
      {24, &InitRandVelocity, &FxUpdateTranslateVelocity, &FxSkip24},
      {36, &InitRandAccel, &FxUpdateTranslateAccel, &FxSkip36},
      {24, &InitCurve, &UpdateCurve<false>, &FxSkip24b},
      {24, &InitCurveRand, &UpdateCurveRand<false>, &FxSkip24b},
      {24, &InitRandWithDirection, &UpdateVelocityCurve<false>, &FxSkip24b},
      {24, &InitRandWithDirection, &UpdateVelocityCurveRand<false>, &FxSkip24b},
      {24, &InitRandVelocity, &FxUpdateTranslateVelocityAlt, &FxSkip24},
      {36, &InitRandAccel, &FxUpdateTranslateAccelAlt, &FxSkip36},
      {24, &InitCurve, &UpdateCurve<true>, &FxSkip24b},
      {24, &InitCurveRand, &UpdateCurveRand<true>, &FxSkip24b},
      {24, &InitRandWithDirection, &UpdateVelocityCurve<true>, &FxSkip24b},
      {24, &InitRandWithDirection, &UpdateVelocityCurveRand<true>, &FxSkip24b},
  };
};

// Follows the translate template, but has no emitter row, which puts each later mode one number
// lower: the random birth is mode 2 there and mode 1 here. The values pass through in the record's
// degrees, as the forwarders convert nothing.
template <FxChannelFields F>
struct FxRotateChannel {
  static FxChannelBlock Block(const FxContextHead& h) { return FxReadChannelBlock(h.record, F.block); }
  static FxCurveView Curve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, F.curve); }
  static FxCurveView VCurve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, F.velocity_curve); }
  static FxVec3 Range(const FxContextHead& h) { return FxRecVec3(h.record, F.block + 12); }
  static FxVec3 VRange(const FxContextHead& h) { return FxRecVec3(h.record, F.block + 36); }

  static void InitRand(FxBirthContext* c) { FxInitRotateRand(c, Block(c->head)); }
  static void InitRandVelocity(FxBirthContext* c) { FxInitRotateRandVelocity(c, Block(c->head)); }
  static void InitRandAccel(FxBirthContext* c) { FxInitRotateRandAccel(c, Block(c->head)); }
  static void InitCurve(FxBirthContext* c) { FxInitRotateCurve(c, Curve(c->head)); }
  static void InitCurveRand(FxBirthContext* c) { FxInitRotateCurveRand(c, Curve(c->head), Range(c->head)); }
  template <bool Alt>
  static void UpdateCurve(FxElementContext* c) {
    FxUpdateRotateCurve(c, Curve(c->head), Alt);
  }
  template <bool Alt>
  static void UpdateCurveRand(FxElementContext* c) {
    FxUpdateRotateCurveRand(c, Curve(c->head), Range(c->head), Alt);
  }
  // The velocity comes from the curve at each update, so the row keeps only the 12 bytes written
  // by InitRand and needs no skip in its apply.
  template <bool Alt>
  static void UpdateVelocityCurve(FxElementContext* c) {
    FxUpdateRotateVelocityCurve(c, VCurve(c->head), Alt);
  }
  template <bool Alt>
  static void UpdateVelocityCurveRand(FxElementContext* c) {
    FxUpdateRotateVelocityCurveRand(c, VCurve(c->head), VRange(c->head), Alt);
  }

  static constexpr std::uint32_t kModeCount = 14;
  // Modes 8 to 13 are the Alt forms of 2 to 7. Unlike translate, the applies use the stored
  // vector, and a Skip variant then passes over the velocity, or the velocity and acceleration, so
  // that the next channel starts at its own bytes.
  static constexpr FxChannelMode kModes[kModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {12, &InitRand, &FxUpdateRotateStored, &FxApplyRotate},
      {24, &InitRandVelocity, &FxUpdateRotateVelocity, &FxApplyRotateSkip12},
      {36, &InitRandAccel, &FxUpdateRotateAccel, &FxApplyRotateSkip24},
      {12, &InitCurve, &UpdateCurve<false>, &FxApplyRotate},
      {12, &InitCurveRand, &UpdateCurveRand<false>, &FxApplyRotate},
      {12, &InitRand, &UpdateVelocityCurve<false>, &FxApplyRotate},
      {12, &InitRand, &UpdateVelocityCurveRand<false>, &FxApplyRotate},
      {24, &InitRandVelocity, &FxUpdateRotateVelocityAlt, &FxApplyRotateSkip12},
      {36, &InitRandAccel, &FxUpdateRotateAccelAlt, &FxApplyRotateSkip24},
      {12, &InitCurve, &UpdateCurve<true>, &FxApplyRotate},
      {12, &InitCurveRand, &UpdateCurveRand<true>, &FxApplyRotate},
      {12, &InitRand, &UpdateVelocityCurve<true>, &FxApplyRotate},
      {12, &InitRand, &UpdateVelocityCurveRand<true>, &FxApplyRotate},
  };
};

// Scale: modes 1-14 per axis, 15-28 uniform on the x components.
template <FxChannelFields F>
struct FxScaleChannel {
  // The per-axis and the uniform modes share this block and both curves. The uniform forwarders
  // read the full vectors too and then take x, so the record layout does not depend on the mode.
  static FxChannelBlock Block(const FxContextHead& h) { return FxReadChannelBlock(h.record, F.block); }
  static FxCurveView Curve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, F.curve); }
  static FxCurveView VCurve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, F.velocity_curve); }
  static FxVec3 Range(const FxContextHead& h) { return FxRecVec3(h.record, F.block + 12); }
  static FxVec3 VRange(const FxContextHead& h) { return FxRecVec3(h.record, F.block + 36); }

  static void InitRand(FxBirthContext* c) { FxInitScaleRand(c, Block(c->head)); }
  static void InitRandVelocity(FxBirthContext* c) { FxInitScaleRandVelocity(c, Block(c->head)); }
  static void InitRandAccel(FxBirthContext* c) { FxInitScaleRandAccel(c, Block(c->head)); }
  static void InitCurve(FxBirthContext* c) { FxInitScaleCurve(c, Curve(c->head)); }
  static void InitCurveRand(FxBirthContext* c) { FxInitScaleCurveRand(c, Curve(c->head), Range(c->head)); }
  template <bool Alt>
  static void UpdateCurve(FxElementContext* c) {
    FxUpdateScaleCurve(c, Curve(c->head), Alt);
  }
  template <bool Alt>
  static void UpdateCurveRand(FxElementContext* c) {
    FxUpdateScaleCurveRand(c, Curve(c->head), Range(c->head), Alt);
  }
  template <bool Alt>
  static void UpdateVelocityCurve(FxElementContext* c) {
    FxUpdateScaleVelocityCurve(c, VCurve(c->head), Alt);
  }
  template <bool Alt>
  static void UpdateVelocityCurveRand(FxElementContext* c) {
    FxUpdateScaleVelocityCurveRand(c, VCurve(c->head), VRange(c->head), Alt);
  }

  // The U forwarders reduce each vector to its x component and call the scalar handlers of the
  // size channel. The y and z values in the record have no effect in these modes.
  static void UInitRand(FxBirthContext* c) {
    const FxChannelBlock b = Block(c->head);
    FxInitSizeRand(c, b.base.x, b.range.x);
  }
  static void UInitRandVelocity(FxBirthContext* c) {
    const FxChannelBlock b = Block(c->head);
    FxInitSizeRandVelocity(c, b.base.x, b.range.x, b.velocity_base.x, b.velocity_range.x);
  }
  static void UInitRandAccel(FxBirthContext* c) {
    const FxChannelBlock b = Block(c->head);
    FxInitSizeRandAccel(c, b.base.x, b.range.x, b.velocity_base.x, b.velocity_range.x, b.accel_base.x, b.accel_range.x);
  }
  // `true` selects the 52-byte keys, since the curve is the same one the per-axis modes read and
  // only its x component is wanted.
  static void UInitCurve(FxBirthContext* c) { FxInitSizeCurve(c, Curve(c->head), true); }
  static void UInitCurveRand(FxBirthContext* c) { FxInitSizeCurveRand(c, Curve(c->head), Range(c->head).x, true); }
  template <bool Alt>
  static void UUpdateCurve(FxElementContext* c) {
    FxUpdateSizeCurve(c, Curve(c->head), true, Alt);
  }
  template <bool Alt>
  static void UUpdateCurveRand(FxElementContext* c) {
    FxUpdateSizeCurveRand(c, Curve(c->head), Range(c->head).x, true, Alt);
  }
  template <bool Alt>
  static void UUpdateVelocityCurve(FxElementContext* c) {
    FxUpdateSizeVelocityCurve(c, VCurve(c->head), true, Alt);
  }
  // Uses x of the velocity range beside the velocity curve. The stored value comes from UInitRand,
  // so the row is 4 bytes.
  template <bool Alt>
  static void UUpdateVelocityCurveRand(FxElementContext* c) {
    FxUpdateSizeVelocityCurveRand(c, VCurve(c->head), VRange(c->head).x, true, Alt);
  }

  static constexpr std::uint32_t kModeCount = 29;
  // A uniform mode is its per-axis counterpart plus 14, with a third of the stream bytes: mode 3
  // keeps 24 bytes and mode 17 keeps 8. Within each half the Alt forms lie six rows after the
  // plain ones, as 9 after 3 and 23 after 17. Modes 1 and 15 keep nothing and have no birth
  // handler, so whoever runs the table has to allow for a null birth, and for three null handlers
  // in mode 0.
  static constexpr FxChannelMode kModes[kModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {0, nullptr, &FxUpdateScaleDefault, &FxApplyScaleDefault},
      {12, &InitRand, &FxUpdateScaleStored, &FxApplyScale},
      {24, &InitRandVelocity, &FxUpdateScaleVelocity, &FxApplyScaleSkip12},
      {36, &InitRandAccel, &FxUpdateScaleAccel, &FxApplyScaleSkip24},
      {12, &InitCurve, &UpdateCurve<false>, &FxApplyScale},
      {12, &InitCurveRand, &UpdateCurveRand<false>, &FxApplyScale},
      {12, &InitRand, &UpdateVelocityCurve<false>, &FxApplyScale},
      {12, &InitRand, &UpdateVelocityCurveRand<false>, &FxApplyScale},
      {24, &InitRandVelocity, &FxUpdateScaleVelocityAlt, &FxApplyScaleSkip12},
      {36, &InitRandAccel, &FxUpdateScaleAccelAlt, &FxApplyScaleSkip24},
      {12, &InitCurve, &UpdateCurve<true>, &FxApplyScale},
      {12, &InitCurveRand, &UpdateCurveRand<true>, &FxApplyScale},
      {12, &InitRand, &UpdateVelocityCurve<true>, &FxApplyScale},
      {12, &InitRand, &UpdateVelocityCurveRand<true>, &FxApplyScale},
      {0, nullptr, &FxUpdateScaleDefault, &FxApplyUniformScaleDefault},
      {4, &UInitRand, &FxUpdateSizeStored, &FxApplyUniformScale},
      {8, &UInitRandVelocity, &FxUpdateSizeVelocity, &FxApplyUniformScaleSkip4},
      {12, &UInitRandAccel, &FxUpdateSizeAccel, &FxApplyUniformScaleSkip8},
      {4, &UInitCurve, &UUpdateCurve<false>, &FxApplyUniformScale},
      {4, &UInitCurveRand, &UUpdateCurveRand<false>, &FxApplyUniformScale},
      {4, &UInitRand, &UUpdateVelocityCurve<false>, &FxApplyUniformScale},
      {4, &UInitRand, &UUpdateVelocityCurveRand<false>, &FxApplyUniformScale},
      {8, &UInitRandVelocity, &FxUpdateSizeVelocityAlt, &FxApplyUniformScaleSkip4},
      {12, &UInitRandAccel, &FxUpdateSizeAccelAlt, &FxApplyUniformScaleSkip8},
      {4, &UInitCurve, &UUpdateCurve<true>, &FxApplyUniformScale},
      {4, &UInitCurveRand, &UUpdateCurveRand<true>, &FxApplyUniformScale},
      {4, &UInitRand, &UUpdateVelocityCurve<true>, &FxApplyUniformScale},
      {4, &UInitRand, &UUpdateVelocityCurveRand<true>, &FxApplyUniformScale},
  };
};

// Size (kinds with a scalar size instead of a scale): the block's six scalars
// and two curves of 20-byte keys; the apply writes the scale only.
struct FxSizeFields {
  std::uint32_t block, curve, velocity_curve;
};

// Takes its own field type, although the members match FxChannelFields, because `block` here means
// six floats in 24 bytes and not six vectors in 72. The separate type keeps a named set of offsets
// from being given to the wrong template.
template <FxSizeFields F>
struct FxSizeChannel {
  // `i` runs from 0 to 5: base, range, velocity base, velocity range, acceleration base,
  // acceleration range. Index 3, for example, reads the velocity range at block + 12, where the
  // vector channels have it at block + 36.
  static float At(const FxContextHead& h, int i) { return FxRecF32(h.record, F.block + 4 * i); }
  static FxCurveView Curve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, F.curve); }
  static FxCurveView VCurve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, F.velocity_curve); }

  static void InitRand(FxBirthContext* c) { FxInitSizeRand(c, At(c->head, 0), At(c->head, 1)); }
  static void InitRandVelocity(FxBirthContext* c) {
    FxInitSizeRandVelocity(c, At(c->head, 0), At(c->head, 1), At(c->head, 2), At(c->head, 3));
  }
  static void InitRandAccel(FxBirthContext* c) {
    FxInitSizeRandAccel(c, At(c->head, 0), At(c->head, 1), At(c->head, 2), At(c->head, 3), At(c->head, 4),
                        At(c->head, 5));
  }
  static void InitCurve(FxBirthContext* c) { FxInitSizeCurve(c, Curve(c->head), false); }
  // Index 1 is the value range, and `false` selects the 20-byte keys of this channel's curves.
  // UpdateCurveRand has to use the same two.
  static void InitCurveRand(FxBirthContext* c) { FxInitSizeCurveRand(c, Curve(c->head), At(c->head, 1), false); }
  template <bool Alt>
  static void UpdateCurve(FxElementContext* c) {
    FxUpdateSizeCurve(c, Curve(c->head), false, Alt);
  }
  template <bool Alt>
  static void UpdateCurveRand(FxElementContext* c) {
    FxUpdateSizeCurveRand(c, Curve(c->head), At(c->head, 1), false, Alt);
  }
  template <bool Alt>
  static void UpdateVelocityCurve(FxElementContext* c) {
    FxUpdateSizeVelocityCurve(c, VCurve(c->head), false, Alt);
  }
  // Index 3, the velocity range, goes with VCurve(); the value curve goes with index 1.
  template <bool Alt>
  static void UpdateVelocityCurveRand(FxElementContext* c) {
    FxUpdateSizeVelocityCurveRand(c, VCurve(c->head), At(c->head, 3), false, Alt);
  }

  static constexpr std::uint32_t kModeCount = 15;
  // The rows match modes 15 to 28 of the scale table, less 14 and shifted by the empty row 0, with
  // the same births, updates and sizes but the size applies. Mode 3 here corresponds to mode 17
  // there, 8 bytes with 4 applied and 4 skipped.
  static constexpr FxChannelMode kModes[kModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {0, nullptr, &FxUpdateSizeDefault, &FxApplySizeDefault},
      {4, &InitRand, &FxUpdateSizeStored, &FxApplySize},
      {8, &InitRandVelocity, &FxUpdateSizeVelocity, &FxApplySizeSkip4},
      {12, &InitRandAccel, &FxUpdateSizeAccel, &FxApplySizeSkip8},
      {4, &InitCurve, &UpdateCurve<false>, &FxApplySize},
      {4, &InitCurveRand, &UpdateCurveRand<false>, &FxApplySize},
      {4, &InitRand, &UpdateVelocityCurve<false>, &FxApplySize},
      {4, &InitRand, &UpdateVelocityCurveRand<false>, &FxApplySize},
      {8, &InitRandVelocity, &FxUpdateSizeVelocityAlt, &FxApplySizeSkip4},
      {12, &InitRandAccel, &FxUpdateSizeAccelAlt, &FxApplySizeSkip8},
      {4, &InitCurve, &UpdateCurve<true>, &FxApplySize},
      {4, &InitCurveRand, &UpdateCurveRand<true>, &FxApplySize},
      {4, &InitRand, &UpdateVelocityCurve<true>, &FxApplySize},
      {4, &InitRand, &UpdateVelocityCurveRand<true>, &FxApplySize},
  };
};

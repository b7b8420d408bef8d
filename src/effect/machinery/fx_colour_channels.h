/*
 * Turns a kind's record offsets into tables of channel modes, each row holding a stream size and
 * the birth, update and apply handlers that share those bytes. In the two channel templates a
 * forwarder looks up its curve or numbers in the record named by the context head and passes them
 * to a free function, which therefore needs no knowledge of the record's layout. What a birth
 * handler stores is what the update and apply handlers later expect at the cursor, so an element
 * must keep the same mode through all three.
 */
#pragma once
// Colour and alpha channels. Every value a birth or update handler stores is
// clamped to [0, 1]; the alpha inheritance handlers of the apply program are
// not. Kinds reach the shared handlers through forwarders generated from
// their record offsets.
#include <cstdint>

#include "effect/machinery/fx_curve.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_record.h"

float FxClamp01(float v);

void FxInitAlphaRand(FxBirthContext* c, float base, float range);
void FxInitAlphaCurve(FxBirthContext* c, const FxCurveView& curve);
// Draws nothing from the birth context's generator: the variance is evaluated from the head's
// seed, which the update counterpart passes as well.
void FxInitAlphaCurveRand(FxBirthContext* c, const FxCurveView& curve, float variance);
// `time_range` is R, `life` is L (whole seconds; 0 or less counts as 1).
void FxInitAlphaCurveRandomTime(FxBirthContext* c, const FxCurveView& curve, std::uint32_t time_range,
                                std::int32_t life);
void FxInitAlphaCurveRandRandomTime(FxBirthContext* c, const FxCurveView& curve, std::uint32_t time_range,
                                    std::int32_t life, float variance);
void FxUpdateAlphaZero(FxElementContext* c);
void FxUpdateAlphaStored(FxElementContext* c);
void FxUpdateAlphaCurve(FxElementContext* c, const FxCurveView& curve);
void FxUpdateAlphaCurveRand(FxElementContext* c, const FxCurveView& curve, float variance);
// Expects the stream to hold the alpha and then the time offset, as the random time birth handlers
// leave it.
void FxUpdateAlphaCurveRandomTime(FxElementContext* c, const FxCurveView& curve);
void FxUpdateAlphaCurveRandRandomTime(FxElementContext* c, const FxCurveView& curve, float variance);
void FxApplyAlphaZero(FxApplyContext* c);
void FxApplyAlpha(FxApplyContext* c);
void FxApplyAlphaSkip4(FxApplyContext* c);
// Alpha inheritance of the drawn kinds (apply only).
void FxApplyAlphaBlend(FxApplyContext* c);
// Ignores the addend, so it matches the blend wherever the element loop has set the addend to 0.
void FxApplyAlphaModulate(FxApplyContext* c);

void FxInitColorRand(FxBirthContext* c, const FxVec3& base, const FxVec3& range);
void FxInitColorRandUniform(FxBirthContext* c, const FxVec3& base, const FxVec3& range);
void FxInitColorCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance);
void FxInitColorCurveRandUniform(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance);
// Loads the colour without clamping it again, since birth already did.
void FxUpdateColorStored(FxElementContext* c);
void FxUpdateColorCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance);
void FxUpdateColorCurveRandUniform(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance);
void FxApplyColor(FxApplyContext* c);

// Parent colour of the drawn kinds (apply only, 0 bytes): mode 1 blends each
// corner's RGB with the parent's (c x k + offset), mode 2 multiplies it by the
// alpha, mode 3 does both, premultiplying first. The element loops set k and
// the offset from the parent before each run.
void FxApplyParentColourBlend(FxApplyContext* c);
void FxApplyParentColourPremultiply(FxApplyContext* c);
void FxApplyParentColourPremultiplyBlend(FxApplyContext* c);
inline constexpr std::uint32_t kFxParentColourModeCount = 4;
extern const FxChannelMode kFxParentColourModes[kFxParentColourModeCount];
// The mode from the record's colour inheritance ratio and blend mode.
std::uint32_t FxParentColourMode(float ratio, std::uint32_t blend_mode);

// Byte offsets into the node record, not the values themselves. They serve as a template argument,
// so each distinct set gets its own handlers and table.
struct FxAlphaFields {
  std::uint32_t base, range, curve, time_range, life;
};

template <FxAlphaFields F>
struct FxAlphaChannel {
  // The view is looked up on each call from the head's blob and record, so one handler serves any
  // node whose record has this layout.
  static FxCurveView Curve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, F.curve); }
  // Passed as the random range in mode 2 and as the curve's variance in modes 4 and 6.
  static float Range(const FxContextHead& h) { return FxRecF32(h.record, F.range); }
  static void InitRand(FxBirthContext* c) { FxInitAlphaRand(c, FxRecF32(c->head.record, F.base), Range(c->head)); }
  static void InitCurve(FxBirthContext* c) { FxInitAlphaCurve(c, Curve(c->head)); }
  static void InitCurveRand(FxBirthContext* c) { FxInitAlphaCurveRand(c, Curve(c->head), Range(c->head)); }
  static void InitRandomTime(FxBirthContext* c) {
    FxInitAlphaCurveRandomTime(c, Curve(c->head), FxRecU32(c->head.record, F.time_range),
                               FxRecI32(c->head.record, F.life));
  }
  static void InitRandRandomTime(FxBirthContext* c) {
    FxInitAlphaCurveRandRandomTime(c, Curve(c->head), FxRecU32(c->head.record, F.time_range),
                                   FxRecI32(c->head.record, F.life), Range(c->head));
  }
  static void UpdateCurve(FxElementContext* c) { FxUpdateAlphaCurve(c, Curve(c->head)); }
  static void UpdateCurveRand(FxElementContext* c) { FxUpdateAlphaCurveRand(c, Curve(c->head), Range(c->head)); }
  // The time range and life are not read again, because birth has already reduced them to the
  // stored offset.
  static void UpdateRandomTime(FxElementContext* c) { FxUpdateAlphaCurveRandomTime(c, Curve(c->head)); }
  static void UpdateRandRandomTime(FxElementContext* c) {
    FxUpdateAlphaCurveRandRandomTime(c, Curve(c->head), Range(c->head));
  }

  static constexpr std::uint32_t kModeCount = 7;
  // The row number is the mode. The leading number is its stream bytes and must equal the cursor
  // step of each handler in the row, which is why modes 5 and 6, with alpha plus time offset, pair
  // with the apply handler that steps 8. Mode 0 has no handlers, while mode 1 forces the alpha to
  // 0 without storing anything.
  static constexpr FxChannelMode kModes[kModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {0, nullptr, &FxUpdateAlphaZero, &FxApplyAlphaZero},
      {4, &InitRand, &FxUpdateAlphaStored, &FxApplyAlpha},
      {4, &InitCurve, &UpdateCurve, &FxApplyAlpha},
      {4, &InitCurveRand, &UpdateCurveRand, &FxApplyAlpha},
      {8, &InitRandomTime, &UpdateRandomTime, &FxApplyAlphaSkip4},
      {8, &InitRandRandomTime, &UpdateRandRandomTime, &FxApplyAlphaSkip4},
  };
};

// The random modes read no curve and the curve modes read no base; the range serves both.
struct FxColourFields {
  std::uint32_t base, range, curve;
};

template <FxColourFields F>
struct FxColourChannel {
  static FxCurveView Curve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, F.curve); }
  static FxVec3 Base(const FxContextHead& h) { return FxRecVec3(h.record, F.base); }
  // Holds one range per component even for the uniform modes, where a single factor scales all
  // three.
  static FxVec3 Range(const FxContextHead& h) { return FxRecVec3(h.record, F.range); }
  static void InitRand(FxBirthContext* c) { FxInitColorRand(c, Base(c->head), Range(c->head)); }
  static void InitRandUniform(FxBirthContext* c) { FxInitColorRandUniform(c, Base(c->head), Range(c->head)); }
  static void InitCurveRand(FxBirthContext* c) { FxInitColorCurveRand(c, Curve(c->head), Range(c->head)); }
  static void InitCurveRandUniform(FxBirthContext* c) {
    FxInitColorCurveRandUniform(c, Curve(c->head), Range(c->head));
  }
  static void UpdateCurveRand(FxElementContext* c) { FxUpdateColorCurveRand(c, Curve(c->head), Range(c->head)); }
  static void UpdateCurveRandUniform(FxElementContext* c) {
    FxUpdateColorCurveRandUniform(c, Curve(c->head), Range(c->head));
  }

  static constexpr std::uint32_t kModeCount = 5;
  // Modes 1 and 2 differ only at birth and share the update that replays the stored colour. Modes
  // 3 and 4 evaluate the curve anew at each update, so their update handler must take the same
  // form of variance as their birth handler. The 12 bytes are three floats, with no alpha among
  // them.
  static constexpr FxChannelMode kModes[kModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {12, &InitRand, &FxUpdateColorStored, &FxApplyColor},
      {12, &InitRandUniform, &FxUpdateColorStored, &FxApplyColor},
      {12, &InitCurveRand, &UpdateCurveRand, &FxApplyColor},
      {12, &InitCurveRandUniform, &UpdateCurveRandUniform, &FxApplyColor},
  };
};

#pragma once
// Corner colours of the oriented quads: one colour channel whose modes either
// give the whole quad one colour (1-4, the single-colour handlers fed with
// corner 0's fields) or give each of the four corners its own colour, drawn at
// random (5-20) or read from a curve per corner (21-36). Within each group of
// sixteen the mode fixes, per corner, whether the variance is drawn per
// component or as one shared factor; every combination is its own straight-
// line handler. Stored colours are clamped to [0, 1]; the apply handlers write
// red, green and blue of the context's four corner colours and leave alpha to
// the kind.
//
// Corners are numbered 0 top-left, 1 bottom-left, 2 bottom-right, 3 top-right.
#include <array>
#include <cstdint>
#include <utility>

#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_curve.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_record.h"

// Combination k of modes 5 + k and 21 + k: the corners whose bit is set take
// per-component variance, the others one shared draw.
inline constexpr std::uint32_t kFxCornerVarianceBit[4] = {8, 4, 1, 2};
inline constexpr bool FxCornerPerComponent(std::uint32_t k, int corner) {
  return (k & kFxCornerVarianceBit[corner]) != 0;
}

// One colour with per-component (three draws) or uniform (one draw) variance,
// clamped.
FxVec3 FxDrawCornerColour(FxRandom* random, const FxVec3& base, const FxVec3& range, bool per_component);

// Single-colour modes: the update handlers keep the colour in the stream only.
void FxUpdateColorStoredC(FxElementContext* c);
void FxUpdateColorCurveRandC(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance);
void FxUpdateColorCurveRandUniformC(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance);
void FxApplyColorToCorners(FxApplyContext* c);
// Four-colour modes.
void FxUpdateCornerColorsStored(FxElementContext* c);
void FxApplyCornerColors(FxApplyContext* c);

// Record offsets of the four corners' base, range and curve (vector curve),
// in corner order.
struct FxCornerColourFields {
  std::uint32_t base[4], range[4], curve[4];
};

template <FxCornerColourFields F>
struct FxCornerColourChannel {
  static FxVec3 Base(const FxContextHead& h, int i) { return FxRecVec3(h.record, F.base[i]); }
  static FxVec3 Range(const FxContextHead& h, int i) { return FxRecVec3(h.record, F.range[i]); }
  static FxCurveView Curve(const FxContextHead& h, int i) { return FxCurveAt(h.blob, h.record, F.curve[i]); }

  static void InitRand(FxBirthContext* c) { FxInitColorRand(c, Base(c->head, 0), Range(c->head, 0)); }
  static void InitRandUniform(FxBirthContext* c) { FxInitColorRandUniform(c, Base(c->head, 0), Range(c->head, 0)); }
  static void InitCurveRand(FxBirthContext* c) { FxInitColorCurveRand(c, Curve(c->head, 0), Range(c->head, 0)); }
  static void InitCurveRandUniform(FxBirthContext* c) {
    FxInitColorCurveRandUniform(c, Curve(c->head, 0), Range(c->head, 0));
  }
  static void UpdateCurveRand(FxElementContext* c) { FxUpdateColorCurveRandC(c, Curve(c->head, 0), Range(c->head, 0)); }
  static void UpdateCurveRandUniform(FxElementContext* c) {
    FxUpdateColorCurveRandUniformC(c, Curve(c->head, 0), Range(c->head, 0));
  }

  template <std::uint32_t K, int I>
  static void DrawCorner(FxBirthContext* c, std::uint8_t* out) {
    FxStoreV(out + 12 * I,
             FxDrawCornerColour(c->random, Base(c->head, I), Range(c->head, I), FxCornerPerComponent(K, I)));
  }
  template <std::uint32_t K>
  static void InitCornersRand(FxBirthContext* c) {
    std::uint8_t* out = FxStreamAt(c->head);
    DrawCorner<K, 0>(c, out);
    DrawCorner<K, 1>(c, out);
    DrawCorner<K, 2>(c, out);
    DrawCorner<K, 3>(c, out);
    c->head.cursor += 48;
  }

  template <std::uint32_t K, int I>
  static FxVec3 CurveCorner(const FxContextHead& h, float t) {
    const FxVec3 v = FxCornerPerComponent(K, I)
                         ? FxCurveEvalVec3Rand(Curve(h, I), t, h.variance_seed, Range(h, I))
                         : FxCurveEvalVec3RandUniform(Curve(h, I), t, h.variance_seed, Range(h, I));
    return {FxClamp01(v.x), FxClamp01(v.y), FxClamp01(v.z)};
  }
  template <std::uint32_t K>
  static void StoreCurveCorners(FxContextHead& h, float t) {
    std::uint8_t* out = FxStreamAt(h);
    FxStoreV(out, CurveCorner<K, 0>(h, t));
    FxStoreV(out + 12, CurveCorner<K, 1>(h, t));
    FxStoreV(out + 24, CurveCorner<K, 2>(h, t));
    FxStoreV(out + 36, CurveCorner<K, 3>(h, t));
    h.cursor += 48;
  }
  template <std::uint32_t K>
  static void InitCornersCurve(FxBirthContext* c) {
    StoreCurveCorners<K>(c->head, 0.0f);
  }
  template <std::uint32_t K>
  static void UpdateCornersCurve(FxElementContext* c) {
    StoreCurveCorners<K>(c->head, c->normalised_age);
  }

  static constexpr std::uint32_t kModeCount = 37;

  template <std::uint32_t... K>
  static constexpr std::array<FxChannelMode, kModeCount> Table(std::integer_sequence<std::uint32_t, K...>) {
    return {{
        {0, nullptr, nullptr, nullptr},
        {12, &InitRand, &FxUpdateColorStoredC, &FxApplyColorToCorners},
        {12, &InitRandUniform, &FxUpdateColorStoredC, &FxApplyColorToCorners},
        {12, &InitCurveRand, &UpdateCurveRand, &FxApplyColorToCorners},
        {12, &InitCurveRandUniform, &UpdateCurveRandUniform, &FxApplyColorToCorners},
        FxChannelMode{48, &InitCornersRand<K>, &FxUpdateCornerColorsStored, &FxApplyCornerColors}...,
        FxChannelMode{48, &InitCornersCurve<K>, &UpdateCornersCurve<K>, &FxApplyCornerColors}...,
    }};
  }
  static constexpr std::array<FxChannelMode, kModeCount> kTable = Table(
      std::make_integer_sequence<std::uint32_t, 16>{});
  static constexpr const FxChannelMode* kModes = kTable.data();
};

#pragma once
// Colour pairs of the strips: every strip point carries two colours, A on its
// plus edge and B on its minus edge, so a ribbon can shade across its width.
// Modes 1-4 give both one colour (the single-colour handlers fed with colour
// A's fields); modes 5-8 draw A and B at random, modes 9-12 read each from
// its own curve. Within each group the mode fixes which colour varies per
// component and which by one shared factor:
//   5 and 9:  A shared,        B shared
//   6 and 10: A per component, B shared
//   7 and 11: A shared,        B per component
//   8 and 12: A per component, B per component
// Stored colours are clamped to [0, 1]; the apply handlers write red, green
// and blue of colours A (context colour 0) and B (context colour 1) and leave
// alpha to the kind.
#include <cstdint>

#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_corner_colours.h"
#include "effect/machinery/fx_curve.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_record.h"

// Whether colour A (0) or B (1) of a pair mode's group position k (0-3) takes
// per-component variance.
inline constexpr bool FxStripPairPerComponent(std::uint32_t k, int colour) {
  return colour == 0 ? (k & 1) != 0 : (k & 2) != 0;
}

// Single-colour modes keep their colour in the stream only.
void FxUpdateColorStoredE(FxElementContext* c);
void FxUpdateColorCurveRandE(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance);
void FxUpdateColorCurveRandUniformE(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance);
void FxApplyColorToPair(FxApplyContext* c);
// Pair modes.
void FxUpdateColorPairStored(FxElementContext* c);
void FxApplyColorPair(FxApplyContext* c);

// Record offsets of colours A and B: base, range and curve (vector curve).
struct FxStripColourFields {
  std::uint32_t base_a, range_a, curve_a, base_b, range_b, curve_b;
};

template <FxStripColourFields F>
struct FxStripColourChannel {
  static FxVec3 Base(const FxContextHead& h, int i) { return FxRecVec3(h.record, i ? F.base_b : F.base_a); }
  static FxVec3 Range(const FxContextHead& h, int i) { return FxRecVec3(h.record, i ? F.range_b : F.range_a); }
  static FxCurveView Curve(const FxContextHead& h, int i) {
    return FxCurveAt(h.blob, h.record, i ? F.curve_b : F.curve_a);
  }

  static void InitRand(FxBirthContext* c) { FxInitColorRand(c, Base(c->head, 0), Range(c->head, 0)); }
  static void InitRandUniform(FxBirthContext* c) { FxInitColorRandUniform(c, Base(c->head, 0), Range(c->head, 0)); }
  static void InitCurveRand(FxBirthContext* c) { FxInitColorCurveRand(c, Curve(c->head, 0), Range(c->head, 0)); }
  static void InitCurveRandUniform(FxBirthContext* c) {
    FxInitColorCurveRandUniform(c, Curve(c->head, 0), Range(c->head, 0));
  }
  static void UpdateCurveRand(FxElementContext* c) { FxUpdateColorCurveRandE(c, Curve(c->head, 0), Range(c->head, 0)); }
  static void UpdateCurveRandUniform(FxElementContext* c) {
    FxUpdateColorCurveRandUniformE(c, Curve(c->head, 0), Range(c->head, 0));
  }

  template <std::uint32_t K>
  static void InitPairRand(FxBirthContext* c) {
    std::uint8_t* out = FxStreamAt(c->head);
    FxStoreV(out, FxDrawCornerColour(c->random, Base(c->head, 0), Range(c->head, 0), FxStripPairPerComponent(K, 0)));
    FxStoreV(out + 12,
             FxDrawCornerColour(c->random, Base(c->head, 1), Range(c->head, 1), FxStripPairPerComponent(K, 1)));
    c->head.cursor += 24;
  }

  template <std::uint32_t K, int I>
  static FxVec3 CurveColour(const FxContextHead& h, float t) {
    const FxVec3 v = FxStripPairPerComponent(K, I)
                         ? FxCurveEvalVec3Rand(Curve(h, I), t, h.variance_seed, Range(h, I))
                         : FxCurveEvalVec3RandUniform(Curve(h, I), t, h.variance_seed, Range(h, I));
    return {FxClamp01(v.x), FxClamp01(v.y), FxClamp01(v.z)};
  }
  template <std::uint32_t K>
  static void StorePairCurve(FxContextHead& h, float t) {
    std::uint8_t* out = FxStreamAt(h);
    FxStoreV(out, CurveColour<K, 0>(h, t));
    FxStoreV(out + 12, CurveColour<K, 1>(h, t));
    h.cursor += 24;
  }
  template <std::uint32_t K>
  static void InitPairCurve(FxBirthContext* c) {
    StorePairCurve<K>(c->head, 0.0f);
  }
  template <std::uint32_t K>
  static void UpdatePairCurve(FxElementContext* c) {
    StorePairCurve<K>(c->head, c->normalised_age);
  }

  static constexpr std::uint32_t kModeCount = 13;
  static constexpr FxChannelMode kModes[kModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {12, &InitRand, &FxUpdateColorStoredE, &FxApplyColorToPair},
      {12, &InitRandUniform, &FxUpdateColorStoredE, &FxApplyColorToPair},
      {12, &InitCurveRand, &UpdateCurveRand, &FxApplyColorToPair},
      {12, &InitCurveRandUniform, &UpdateCurveRandUniform, &FxApplyColorToPair},
      {24, &InitPairRand<0>, &FxUpdateColorPairStored, &FxApplyColorPair},
      {24, &InitPairRand<1>, &FxUpdateColorPairStored, &FxApplyColorPair},
      {24, &InitPairRand<2>, &FxUpdateColorPairStored, &FxApplyColorPair},
      {24, &InitPairRand<3>, &FxUpdateColorPairStored, &FxApplyColorPair},
      {24, &InitPairCurve<0>, &UpdatePairCurve<0>, &FxApplyColorPair},
      {24, &InitPairCurve<1>, &UpdatePairCurve<1>, &FxApplyColorPair},
      {24, &InitPairCurve<2>, &UpdatePairCurve<2>, &FxApplyColorPair},
      {24, &InitPairCurve<3>, &UpdatePairCurve<3>, &FxApplyColorPair},
  };
};

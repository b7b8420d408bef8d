#pragma once
// Texture-layer channels of the textured kinds (quads, oriented quads, strip
// textures, meshes). Each of the two layers has a UV pattern channel (a
// flip-book table of rectangles, or a grid of cells stepped in sequence or at
// random), a flip channel that mirrors the chosen rectangle, UV offset,
// rotation and scale channels, a composer that turns rectangle and transform
// into the layer's texture matrix, and an RGB and a scalar colour scale.
//
// The shared handlers take the layer's parameters; a kind reaches them
// through FxTexLayerChannels, generated from its record offsets, whose mode
// tables go into the kind's channel table. Every kind installs them in the
// same order: UV pattern of layer 0 and 1, flip 0 and 1, offset 0 and 1,
// rotation 0 and 1, scale 0 and 1, composer 0 and 1, RGB scale 0 and 1,
// scalar scale 0 and 1.
#include <array>
#include <cstddef>
#include <cstdint>

#include "effect/machinery/fx_curve.h"
#include "effect/machinery/fx_fields.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_record.h"

// Layer parameter block (44 bytes per layer, layer 1 after layer 0).
struct FxTexLayerParams {
  std::uint32_t uv_pattern_mode;  // 0-12
  std::uint32_t flip_mode;        // 0-8
  std::int32_t period;            // frame-time units per pattern duration unit or grid frame
  std::int32_t start_limit;       // spread of the random start, in duration units
  std::uint32_t unused;
  std::int32_t frames_per_cell;     // grid modes
  std::uint32_t rgb_scale_mode;     // 0-3
  std::uint32_t scalar_scale_mode;  // 0-3
  std::uint32_t offset_mode;        // 0-7
  std::uint32_t rotation_mode;      // 0-7
  std::uint32_t scale_mode;         // 0-7
};
static_assert(sizeof(FxTexLayerParams) == 44);

// UV pattern record (16 bytes per layer) and its entries.
struct FxUvPattern {
  std::uint16_t loop;  // non-zero: the sequence starts again after its last entry
  std::int16_t entry_count;
  std::int32_t total_length;  // sum of the durations
  std::uint32_t entries_low;  // relocated: blob offset of the entries, 0 for none
  std::uint32_t entries_high;
};
static_assert(sizeof(FxUvPattern) == 16);

struct FxUvPatternEntry {
  std::int32_t duration;  // in duration units
  float rect[4];          // u, v, width, height
};
static_assert(sizeof(FxUvPatternEntry) == 20);

inline constexpr std::uint32_t kFxUvPatternModeCount = 13;
inline constexpr std::uint32_t kFxUvFlipModeCount = 9;
inline constexpr std::uint32_t kFxUvTransformModeCount = 8;
inline constexpr std::uint32_t kFxTexScaleModeCount = 4;
inline constexpr std::uint32_t kFxUvComposerModeCount = 9;
// Bytes of the transform parameters (pivot, then offset, rotation and scale
// blocks of six vectors) and of the six curves of one layer.
inline constexpr std::uint32_t kFxTexTransformBytes = 228;
inline constexpr std::uint32_t kFxTexCurveBlockBytes = 96;

// The element's rectangle entry i of a pattern (the default entry, duration 1
// and the whole texture, when i is outside the table).
FxUvPatternEntry FxUvPatternEntryAt(const std::uint8_t* blob, const FxUvPattern& pattern, std::int32_t i);

// UV pattern handlers (8 stream bytes: int32 index, float remaining time).
void FxInitUvPatternRandomOffset(FxBirthContext* c, const FxTexLayerParams& p, const FxUvPattern& pattern);
void FxInitUvPatternRandomEntry(FxBirthContext* c, const FxTexLayerParams& p, const FxUvPattern& pattern);
// Grids of n cells in sequence (random start within the start limit) or with
// a random cell every period x frames.
void FxInitUvGridStart(FxBirthContext* c, const FxTexLayerParams& p, std::uint32_t cells);
void FxInitUvGridRandomCell(FxBirthContext* c, const FxTexLayerParams& p, std::uint32_t mask);
void FxUpdateUvPatternSequence(FxElementContext* c, const FxTexLayerParams& p, const FxUvPattern& pattern);
void FxUpdateUvPatternRandom(FxElementContext* c, const FxTexLayerParams& p, const FxUvPattern& pattern);
void FxUpdateUvGridSequence(FxElementContext* c, const FxTexLayerParams& p);
void FxUpdateUvGridRandomCell(FxElementContext* c, const FxTexLayerParams& p, std::uint32_t mask);
void FxApplyUvPatternRect(FxApplyContext* c, const std::uint8_t* blob, const FxUvPattern& pattern, int layer);
// Grid cell of columns x rows: column from the low bits of the index, row
// from the next ones.
void FxApplyUvGrid(FxApplyContext* c, int layer, std::uint32_t columns, std::uint32_t rows);

// Flip handlers.
void FxInitUvRandomFlip(FxBirthContext* c);
void FxInitUvRandomFlipEither(FxBirthContext* c);
void FxSkipUvFlip(FxElementContext* c);
void FxMirrorU(float rect[4]);
void FxMirrorV(float rect[4]);

// UV offset, rotation and scale: `which` 0 offset, 1 rotation (degrees in the
// record, radians in the stream), 2 scale. `block` is the channel's six
// vectors, `curve` and `velocity_curve` its two curves.
void FxInitUvVectorRand(FxBirthContext* c, const FxVec3& base, const FxVec3& range, float unit);
void FxInitUvVectorCurve(FxBirthContext* c, const FxCurveView& curve, float unit);
void FxInitUvVectorCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance, float unit);
void FxUpdateUvVectorStored(FxElementContext* c);
void FxUpdateUvVectorVelocity(FxElementContext* c);
void FxUpdateUvVectorAccel(FxElementContext* c);
void FxUpdateUvVectorCurve(FxElementContext* c, const FxCurveView& curve, float unit);
void FxUpdateUvVectorCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance, float unit);
void FxUpdateUvVectorVelocityCurve(FxElementContext* c, const FxCurveView& curve, float unit);
void FxUpdateUvVectorVelocityCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance,
                                       float unit);
// Copies the stored value to `out` and steps over `bytes`.
void FxApplyUvVector(FxApplyContext* c, float* out, std::uint32_t bytes);

// Composer: mode 1-8 is 1 + (rotation absent) + 2 (offset absent) + 4 (scale
// absent). Writes the layer's 2x3 matrix, or its 4x4 matrix with `mesh`.
void FxComposeUvTransform(FxApplyContext* c, int layer, int mode, const FxVec3& pivot, bool mesh);
std::uint32_t FxUvComposerMode(std::uint32_t offset_mode, std::uint32_t rotation_mode, std::uint32_t scale_mode);

// Colour scales.
void FxInitTexColorRand(FxBirthContext* c, const FxVec3& base, const FxVec3& range);
void FxInitTexColorCurve(FxBirthContext* c, const FxCurveView& curve);
void FxInitTexColorCurveRand(FxBirthContext* c, const FxCurveView& curve, const FxVec3& variance);
void FxUpdateTexColorStored(FxElementContext* c);
void FxUpdateTexColorCurve(FxElementContext* c, const FxCurveView& curve);
void FxUpdateTexColorCurveRand(FxElementContext* c, const FxCurveView& curve, const FxVec3& variance);
void FxApplyTexColor(FxApplyContext* c, int layer);
void FxInitTexAlphaRand(FxBirthContext* c, float base, float range);
void FxInitTexAlphaCurve(FxBirthContext* c, const FxCurveView& curve);
void FxInitTexAlphaCurveRand(FxBirthContext* c, const FxCurveView& curve, float variance);
void FxUpdateTexAlphaStored(FxElementContext* c);
void FxUpdateTexAlphaCurve(FxElementContext* c, const FxCurveView& curve);
void FxUpdateTexAlphaCurveRand(FxElementContext* c, const FxCurveView& curve, float variance);
void FxApplyTexAlpha(FxApplyContext* c, int layer);

// The record offsets of a kind's layer 0 fields; layer 1 follows each at the
// stride the layouts fix (parameters +44, pattern +16, transform +228, curves
// +96, RGB base/range pair +32, RGB curve +16, scalar pair +8, scalar curve +16).
struct FxTexLayerFields {
  std::uint32_t params, pattern, transform, curves, rgb_base, rgb_curve, scalar_base, scalar_curve;
};

// Both layers' parameters as the open check reads them; a fault names the
// field and the values. True when each layer's modes are all usable: the
// period (and for grids the frames per cell, and their product as a cell
// size) at least 1 where its mode steps through cells or entries; a pattern
// table used by mode 1 or 2 with an entry array inside the blob and
// durations of at least 1.
bool FxCheckTexLayers(const std::uint8_t* blob, std::size_t size, const std::uint8_t* record, const FxTexLayerFields& f,
                      FxRecordFault* fault);

template <FxTexLayerFields F, int L>
struct FxTexLayerChannels {
  static constexpr std::uint32_t kParams = F.params + 44 * L;
  static constexpr std::uint32_t kPattern = F.pattern + 16 * L;
  static constexpr std::uint32_t kTransform = F.transform + kFxTexTransformBytes * L;
  static constexpr std::uint32_t kCurves = F.curves + kFxTexCurveBlockBytes * L;
  static constexpr std::uint32_t kRgbBase = F.rgb_base + 32 * L;
  static constexpr std::uint32_t kRgbCurve = F.rgb_curve + 16 * L;
  static constexpr std::uint32_t kScalarBase = F.scalar_base + 8 * L;
  static constexpr std::uint32_t kScalarCurve = F.scalar_curve + 16 * L;
  // Mode words.
  static constexpr std::uint32_t kUvPatternMode = kParams + offsetof(FxTexLayerParams, uv_pattern_mode);
  static constexpr std::uint32_t kFlipMode = kParams + offsetof(FxTexLayerParams, flip_mode);
  static constexpr std::uint32_t kRgbScaleMode = kParams + offsetof(FxTexLayerParams, rgb_scale_mode);
  static constexpr std::uint32_t kScalarScaleMode = kParams + offsetof(FxTexLayerParams, scalar_scale_mode);
  static constexpr std::uint32_t kOffsetMode = kParams + offsetof(FxTexLayerParams, offset_mode);
  static constexpr std::uint32_t kRotationMode = kParams + offsetof(FxTexLayerParams, rotation_mode);
  static constexpr std::uint32_t kScaleMode = kParams + offsetof(FxTexLayerParams, scale_mode);

  static FxTexLayerParams Params(const FxContextHead& h) {
    FxTexLayerParams p;
    std::memcpy(&p, h.record + kParams, sizeof p);
    return p;
  }
  static FxUvPattern Pattern(const FxContextHead& h) {
    FxUvPattern p;
    std::memcpy(&p, h.record + kPattern, sizeof p);
    return p;
  }

  // UV pattern.
  static void InitSequence(FxBirthContext* c) { FxInitUvPatternRandomOffset(c, Params(c->head), Pattern(c->head)); }
  static void InitRandomEntry(FxBirthContext* c) { FxInitUvPatternRandomEntry(c, Params(c->head), Pattern(c->head)); }
  template <std::uint32_t N>
  static void InitGridStart(FxBirthContext* c) {
    FxInitUvGridStart(c, Params(c->head), N);
  }
  template <std::uint32_t N>
  static void InitGridRandom(FxBirthContext* c) {
    FxInitUvGridRandomCell(c, Params(c->head), N - 1);
  }
  static void UpdateSequence(FxElementContext* c) { FxUpdateUvPatternSequence(c, Params(c->head), Pattern(c->head)); }
  static void UpdateRandomEntry(FxElementContext* c) { FxUpdateUvPatternRandom(c, Params(c->head), Pattern(c->head)); }
  static void UpdateGridSequence(FxElementContext* c) { FxUpdateUvGridSequence(c, Params(c->head)); }
  template <std::uint32_t N>
  static void UpdateGridRandom(FxElementContext* c) {
    FxUpdateUvGridRandomCell(c, Params(c->head), N - 1);
  }
  static void ApplyRect(FxApplyContext* c) { FxApplyUvPatternRect(c, c->head.blob, Pattern(c->head), L); }
  template <std::uint32_t Columns, std::uint32_t Rows>
  static void ApplyGrid(FxApplyContext* c) {
    FxApplyUvGrid(c, L, Columns, Rows);
  }

  static constexpr FxChannelMode kUvPatternModes[kFxUvPatternModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {8, &InitSequence, &UpdateSequence, &ApplyRect},
      {8, &InitRandomEntry, &UpdateRandomEntry, &ApplyRect},
      {8, &InitGridStart<2>, &UpdateGridSequence, &ApplyGrid<2, 1>},
      {8, &InitGridStart<4>, &UpdateGridSequence, &ApplyGrid<2, 2>},
      {8, &InitGridStart<4>, &UpdateGridSequence, &ApplyGrid<4, 1>},
      {8, &InitGridStart<16>, &UpdateGridSequence, &ApplyGrid<4, 4>},
      {8, &InitGridStart<64>, &UpdateGridSequence, &ApplyGrid<8, 8>},
      {8, &InitGridRandom<2>, &UpdateGridRandom<2>, &ApplyGrid<2, 1>},
      {8, &InitGridRandom<4>, &UpdateGridRandom<4>, &ApplyGrid<2, 2>},
      {8, &InitGridRandom<4>, &UpdateGridRandom<4>, &ApplyGrid<4, 1>},
      {8, &InitGridRandom<16>, &UpdateGridRandom<16>, &ApplyGrid<4, 4>},
      {8, &InitGridRandom<64>, &UpdateGridRandom<64>, &ApplyGrid<8, 8>},
  };

  // Flip.
  static float* Rect(FxApplyContext* c) { return c->layers[L].rect; }
  static std::uint32_t TakeFlip(FxApplyContext* c) {
    const std::uint32_t v = FxRecU32(FxStreamAt(c->head), 0);
    c->head.cursor += 4;
    return v;
  }
  static void FlipU(FxApplyContext* c) { FxMirrorU(Rect(c)); }
  static void FlipV(FxApplyContext* c) { FxMirrorV(Rect(c)); }
  static void FlipUV(FxApplyContext* c) {
    FxMirrorU(Rect(c));
    FxMirrorV(Rect(c));
  }
  static void RandomFlipU(FxApplyContext* c) {
    if (TakeFlip(c) == 1) FxMirrorU(Rect(c));
  }
  static void RandomFlipV(FxApplyContext* c) {
    if (TakeFlip(c) == 1) FxMirrorV(Rect(c));
  }
  static void RandomFlipEither(FxApplyContext* c) {
    const std::uint32_t v = TakeFlip(c);
    if (v != 16) FxMirrorU(Rect(c));
    if (v != 1) FxMirrorV(Rect(c));
  }
  static void FlipURandomV(FxApplyContext* c) {
    FxMirrorU(Rect(c));
    if (TakeFlip(c) == 1) FxMirrorV(Rect(c));
  }
  static void FlipVRandomU(FxApplyContext* c) {
    FxMirrorV(Rect(c));
    if (TakeFlip(c) == 1) FxMirrorU(Rect(c));
  }

  static constexpr FxChannelMode kFlipModes[kFxUvFlipModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {0, nullptr, nullptr, &FlipU},
      {0, nullptr, nullptr, &FlipV},
      {0, nullptr, nullptr, &FlipUV},
      {4, &FxInitUvRandomFlip, &FxSkipUvFlip, &RandomFlipU},
      {4, &FxInitUvRandomFlip, &FxSkipUvFlip, &RandomFlipV},
      {4, &FxInitUvRandomFlipEither, &FxSkipUvFlip, &RandomFlipEither},
      {4, &FxInitUvRandomFlip, &FxSkipUvFlip, &FlipURandomV},
      {4, &FxInitUvRandomFlip, &FxSkipUvFlip, &FlipVRandomU},
  };

  // UV offset (W 0), rotation (1) and scale (2).
  template <int W>
  struct Vector {
    static constexpr std::uint32_t kBlock = kTransform + 12 + 72 * W;
    static constexpr float kUnit = W == 1 ? kFxDegToRad : 1.0f;
    static FxVec3 At(const FxContextHead& h, int i) { return FxRecVec3(h.record, kBlock + 12 * i); }
    static FxCurveView Curve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, kCurves + 32 * W); }
    static FxCurveView VCurve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, kCurves + 32 * W + 16); }
    static void InitRand(FxBirthContext* c) { FxInitUvVectorRand(c, At(c->head, 0), At(c->head, 1), kUnit); }
    static void InitRandVelocity(FxBirthContext* c) {
      InitRand(c);
      FxInitUvVectorRand(c, At(c->head, 2), At(c->head, 3), kUnit);
    }
    static void InitRandAccel(FxBirthContext* c) {
      InitRand(c);
      FxInitUvVectorRand(c, At(c->head, 2), At(c->head, 3), kUnit);
      FxInitUvVectorRand(c, At(c->head, 4), At(c->head, 5), kUnit);
    }
    static void InitCurve(FxBirthContext* c) { FxInitUvVectorCurve(c, Curve(c->head), kUnit); }
    static void InitCurveRand(FxBirthContext* c) { FxInitUvVectorCurveRand(c, Curve(c->head), At(c->head, 1), kUnit); }
    static void UpdateCurve(FxElementContext* c) { FxUpdateUvVectorCurve(c, Curve(c->head), kUnit); }
    static void UpdateCurveRand(FxElementContext* c) {
      FxUpdateUvVectorCurveRand(c, Curve(c->head), At(c->head, 1), kUnit);
    }
    static void UpdateVelocityCurve(FxElementContext* c) { FxUpdateUvVectorVelocityCurve(c, VCurve(c->head), kUnit); }
    static void UpdateVelocityCurveRand(FxElementContext* c) {
      FxUpdateUvVectorVelocityCurveRand(c, VCurve(c->head), At(c->head, 3), kUnit);
    }
    static float* Out(FxApplyContext* c) {
      FxTexLayerState& s = c->layers[L];
      return W == 0 ? s.offset : W == 1 ? s.rotation : s.scale;
    }
    template <std::uint32_t Bytes>
    static void Apply(FxApplyContext* c) {
      FxApplyUvVector(c, Out(c), Bytes);
    }

    static constexpr FxChannelMode kModes[kFxUvTransformModeCount] = {
        {0, nullptr, nullptr, nullptr},
        {12, &InitRand, &FxUpdateUvVectorStored, &Apply<12>},
        {24, &InitRandVelocity, &FxUpdateUvVectorVelocity, &Apply<24>},
        {36, &InitRandAccel, &FxUpdateUvVectorAccel, &Apply<36>},
        {12, &InitCurve, &UpdateCurve, &Apply<12>},
        {12, &InitCurveRand, &UpdateCurveRand, &Apply<12>},
        {12, &InitRand, &UpdateVelocityCurve, &Apply<12>},
        {12, &InitRand, &UpdateVelocityCurveRand, &Apply<12>},
    };
  };

  // Composer (derived mode; apply only).
  template <int Mode, bool Mesh>
  static void Compose(FxApplyContext* c) {
    FxComposeUvTransform(c, L, Mode, FxRecVec3(c->head.record, kTransform), Mesh);
  }
  template <bool Mesh>
  static constexpr FxChannelMode kComposerModesOf[kFxUvComposerModeCount] = {
      {0, nullptr, nullptr, nullptr},           {0, nullptr, nullptr, &Compose<1, Mesh>},
      {0, nullptr, nullptr, &Compose<2, Mesh>}, {0, nullptr, nullptr, &Compose<3, Mesh>},
      {0, nullptr, nullptr, &Compose<4, Mesh>}, {0, nullptr, nullptr, &Compose<5, Mesh>},
      {0, nullptr, nullptr, &Compose<6, Mesh>}, {0, nullptr, nullptr, &Compose<7, Mesh>},
      {0, nullptr, nullptr, &Compose<8, Mesh>},
  };
  static std::uint32_t ComposerMode(const FxInstallCursor& cursor) {
    return FxUvComposerMode(FxRecU32(cursor.record, kOffsetMode), FxRecU32(cursor.record, kRotationMode),
                            FxRecU32(cursor.record, kScaleMode));
  }

  // Colour scales.
  static FxVec3 RgbBase(const FxContextHead& h) { return FxRecVec3(h.record, kRgbBase); }
  static FxVec3 RgbRange(const FxContextHead& h) { return FxRecVec3(h.record, kRgbBase + 16); }
  static FxCurveView RgbCurve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, kRgbCurve); }
  static void InitRgbRand(FxBirthContext* c) { FxInitTexColorRand(c, RgbBase(c->head), RgbRange(c->head)); }
  static void InitRgbCurve(FxBirthContext* c) { FxInitTexColorCurve(c, RgbCurve(c->head)); }
  static void InitRgbCurveRand(FxBirthContext* c) { FxInitTexColorCurveRand(c, RgbCurve(c->head), RgbRange(c->head)); }
  static void UpdateRgbCurve(FxElementContext* c) { FxUpdateTexColorCurve(c, RgbCurve(c->head)); }
  static void UpdateRgbCurveRand(FxElementContext* c) {
    FxUpdateTexColorCurveRand(c, RgbCurve(c->head), RgbRange(c->head));
  }
  static void ApplyRgb(FxApplyContext* c) { FxApplyTexColor(c, L); }

  static constexpr FxChannelMode kRgbScaleModes[kFxTexScaleModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {12, &InitRgbRand, &FxUpdateTexColorStored, &ApplyRgb},
      {12, &InitRgbCurve, &UpdateRgbCurve, &ApplyRgb},
      {12, &InitRgbCurveRand, &UpdateRgbCurveRand, &ApplyRgb},
  };

  static float ScalarBase(const FxContextHead& h) { return FxRecF32(h.record, kScalarBase); }
  static float ScalarRange(const FxContextHead& h) { return FxRecF32(h.record, kScalarBase + 4); }
  static FxCurveView ScalarCurve(const FxContextHead& h) { return FxCurveAt(h.blob, h.record, kScalarCurve); }
  static void InitScalarRand(FxBirthContext* c) { FxInitTexAlphaRand(c, ScalarBase(c->head), ScalarRange(c->head)); }
  static void InitScalarCurve(FxBirthContext* c) { FxInitTexAlphaCurve(c, ScalarCurve(c->head)); }
  static void InitScalarCurveRand(FxBirthContext* c) {
    FxInitTexAlphaCurveRand(c, ScalarCurve(c->head), ScalarRange(c->head));
  }
  static void UpdateScalarCurve(FxElementContext* c) { FxUpdateTexAlphaCurve(c, ScalarCurve(c->head)); }
  static void UpdateScalarCurveRand(FxElementContext* c) {
    FxUpdateTexAlphaCurveRand(c, ScalarCurve(c->head), ScalarRange(c->head));
  }
  static void ApplyScalar(FxApplyContext* c) { FxApplyTexAlpha(c, L); }

  static constexpr FxChannelMode kScalarScaleModes[kFxTexScaleModeCount] = {
      {0, nullptr, nullptr, nullptr},
      {4, &InitScalarRand, &FxUpdateTexAlphaStored, &ApplyScalar},
      {4, &InitScalarCurve, &UpdateScalarCurve, &ApplyScalar},
      {4, &InitScalarCurveRand, &UpdateScalarCurveRand, &ApplyScalar},
  };
};

// The channel rows of a kind's two texture layers in the order above, ready
// to join into the kind's table. The composers derive their mode from the
// three transform mode words and, with `Mesh`, write 4x4 matrices.
inline constexpr std::size_t kFxTexLayerChannelRows = 16;
template <FxTexLayerFields F, bool Mesh>
constexpr std::array<FxChannel, kFxTexLayerChannelRows> FxTexLayerChannelRows() {
  using L0 = FxTexLayerChannels<F, 0>;
  using L1 = FxTexLayerChannels<F, 1>;
  using S = FxChannelSource;
  return {{
      {"uv_pattern_mode0", L0::kUvPatternMode, S::kModeWord, L0::kUvPatternModes, kFxUvPatternModeCount, nullptr},
      {"uv_pattern_mode1", L1::kUvPatternMode, S::kModeWord, L1::kUvPatternModes, kFxUvPatternModeCount, nullptr},
      {"uv_flip_mode0", L0::kFlipMode, S::kModeWord, L0::kFlipModes, kFxUvFlipModeCount, nullptr},
      {"uv_flip_mode1", L1::kFlipMode, S::kModeWord, L1::kFlipModes, kFxUvFlipModeCount, nullptr},
      {"uv_offset_mode0", L0::kOffsetMode, S::kModeWord, L0::template Vector<0>::kModes, kFxUvTransformModeCount,
       nullptr},
      {"uv_offset_mode1", L1::kOffsetMode, S::kModeWord, L1::template Vector<0>::kModes, kFxUvTransformModeCount,
       nullptr},
      {"uv_rotate_mode0", L0::kRotationMode, S::kModeWord, L0::template Vector<1>::kModes, kFxUvTransformModeCount,
       nullptr},
      {"uv_rotate_mode1", L1::kRotationMode, S::kModeWord, L1::template Vector<1>::kModes, kFxUvTransformModeCount,
       nullptr},
      {"uv_scale_mode0", L0::kScaleMode, S::kModeWord, L0::template Vector<2>::kModes, kFxUvTransformModeCount,
       nullptr},
      {"uv_scale_mode1", L1::kScaleMode, S::kModeWord, L1::template Vector<2>::kModes, kFxUvTransformModeCount,
       nullptr},
      {"(uv composer 0)", L0::kOffsetMode, S::kDerived, L0::template kComposerModesOf<Mesh>, kFxUvComposerModeCount,
       &L0::ComposerMode},
      {"(uv composer 1)", L1::kOffsetMode, S::kDerived, L1::template kComposerModesOf<Mesh>, kFxUvComposerModeCount,
       &L1::ComposerMode},
      {"rgb_scale_mode0", L0::kRgbScaleMode, S::kModeWord, L0::kRgbScaleModes, kFxTexScaleModeCount, nullptr},
      {"rgb_scale_mode1", L1::kRgbScaleMode, S::kModeWord, L1::kRgbScaleModes, kFxTexScaleModeCount, nullptr},
      {"alpha_scale_mode0", L0::kScalarScaleMode, S::kModeWord, L0::kScalarScaleModes, kFxTexScaleModeCount, nullptr},
      {"alpha_scale_mode1", L1::kScalarScaleMode, S::kModeWord, L1::kScalarScaleModes, kFxTexScaleModeCount, nullptr},
  }};
}

// Resets both layers' rectangles to the whole texture and the colour scales to
// 1.0: what an element shows before its channels run.
void FxResetTexLayers(FxApplyContext* c);

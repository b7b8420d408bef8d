#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect/fx_fake_core.h"
#include "effect/machinery/fx_corner_colours.h"

namespace {

// The corner colour fields of the oriented-quad record (type 2). The record
// stores the corners top-left, top-right, bottom-left, bottom-right; the
// channel numbers them top-left, bottom-left, bottom-right, top-right.
constexpr std::uint32_t kMode = 404;
constexpr std::uint32_t kBase[4] = {104, 168, 200, 136};
constexpr std::uint32_t kRange[4] = {120, 184, 216, 152};
constexpr std::uint32_t kCurve[4] = {1728, 1760, 1776, 1744};
using Corners =
    FxCornerColourChannel<FxCornerColourFields{{104, 168, 200, 136}, {120, 184, 216, 152}, {1728, 1760, 1776, 1744}}>;
constexpr FxChannel kChannels[] = {
    {"colour_mode", kMode, FxChannelSource::kModeWord, Corners::kModes, Corners::kModeCount, nullptr}};
constexpr FxKindChannels kKind = {kChannels, 1};

// A group holding one quad record with `quad`'s fields; the fake core builds
// the quad's programs from the corner channel alone.
bool MakeCore(FxFakeCore* core, const fx_tools::Record& quad, std::uint32_t seed = 7) {
  fx_tools::Record root;
  root.words[fx_kind_a::kOrientation] = 1;
  root.children = {quad};
  std::vector<std::uint8_t> blob;
  if (!FxFakeBlob(&blob, root)) return false;
  const std::uint32_t at = FxRecordChild(blob.data(), blob.size(), FxEffectRootOffset(blob.data(), blob.size()), 0);
  return core->Create(blob, 4, seed, kKind, at);
}

fx_tools::Record Quad(std::uint32_t mode) {
  fx_tools::Record r;
  r.type = 2;
  r.words[kMode] = mode;
  return r;
}

// A vector curve of one key: the same value at every age.
Bytes ConstantKey(FxVec3 v) {
  FxCurveKey3 k{};
  k.value[0] = v.x;
  k.value[1] = v.y;
  k.value[2] = v.z;
  Bytes b(sizeof k);
  std::memcpy(b.data(), &k, sizeof k);
  return b;
}

FxVec3 StoredCorner(FxFakeCore& core, std::uint32_t element, int corner) {
  return {core.StreamFloat(element, 12 * corner), core.StreamFloat(element, 12 * corner + 4),
          core.StreamFloat(element, 12 * corner + 8)};
}

void ExpectColour(const FxVec3& got, const FxVec3& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-6f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-6f) << what;
}

// Per-component (P) or uniform (U) variance of corners 0-3 for modes 5-20
// and 21-36.
const char* const kVariance[16] = {"UUUU", "UUPU", "UUUP", "UUPP", "UPUU", "UPPU", "UPUP", "UPPP",
                                   "PUUU", "PUPU", "PUUP", "PUPP", "PPUU", "PPPU", "PPUP", "PPPP"};

TEST(FxCornerColours, RandomModesDrawEachCornerInOrderWithItsOwnVariance) {
  const FxVec3 base[4] = {{0.5f, 0.4f, 0.3f}, {0.2f, 0.5f, 0.6f}, {0.7f, 0.3f, 0.5f}, {0.4f, 0.6f, 0.2f}};
  const FxVec3 range[4] = {{0.1f, 0.2f, 0.05f}, {0.15f, 0.1f, 0.2f}, {0.2f, 0.1f, 0.1f}, {0.05f, 0.3f, 0.15f}};
  for (std::uint32_t k = 0; k < 16; ++k) {
    fx_tools::Record r = Quad(5 + k);
    for (int i = 0; i < 4; ++i) {
      FxSetVec3(r, kBase[i], base[i].x, base[i].y, base[i].z);
      FxSetVec3(r, kRange[i], range[i].x, range[i].y, range[i].z);
    }
    FxFakeCore core;
    ASSERT_TRUE(MakeCore(&core, r));
    EXPECT_EQ(core.element_bytes(), 48u);
    FxRandom ref;
    ref.Seed(7);
    // Two births: the second starts where the first one's draws ended.
    for (std::uint32_t e = 0; e < 2; ++e) {
      core.Birth(e);
      EXPECT_EQ(core.birth_cursor, 48u);
      for (int i = 0; i < 4; ++i) {
        FxVec3 want;
        if (kVariance[k][i] == 'P') {
          want.x = base[i].x + ref.Float() * 2 * range[i].x - range[i].x;
          want.y = base[i].y + ref.Float() * 2 * range[i].y - range[i].y;
          want.z = base[i].z + ref.Float() * 2 * range[i].z - range[i].z;
        } else {
          const float f = ref.Float() * 2 - 1;
          want = {base[i].x + range[i].x * f, base[i].y + range[i].y * f, base[i].z + range[i].z * f};
        }
        ExpectColour(
            StoredCorner(core, e, i), want,
            "mode " + std::to_string(5 + k) + " element " + std::to_string(e) + " corner " + std::to_string(i));
      }
    }
    // Stored random colours stay as born; the apply hands them to the corners.
    core.Update(0, 0.25f);
    EXPECT_EQ(core.update_cursor, 48u);
    const FxApplyContext a = core.Apply(0);
    EXPECT_EQ(core.apply_cursor, 48u);
    for (int i = 0; i < 4; ++i) ExpectColour(FxV(a.colour[i]), StoredCorner(core, 0, i), "apply");
  }
}

TEST(FxCornerColours, DrawsAreClampedAndARangeOfZeroStillDraws) {
  struct Case {
    FxVec3 base, range;
    float u;
    bool per_component;
    FxVec3 want;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0.9f, false, {1, 1, 1}},  // 0.5 + 0.8 clamps
      {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0.1f, false, {0, 0, 0}},  // 0.5 - 0.8 clamps
      {{0.5f, 0.25f, 0.0f}, {0.25f, 0, 0}, 0.75f, false, {0.625f, 0.25f, 0}},
      {{1.5f, -0.2f, 0.3f}, {0, 0, 0}, 0.5f, true, {1, 0, 0.3f}},  // three draws, base clamped
      {{1.5f, -0.2f, 0.3f}, {0, 0, 0}, 0.5f, false, {1, 0, 0.3f}},
  };
  for (const Case& c : cases) {
    // A generator whose next float is u: x = 0 makes the step w ^ (w >> 19).
    const std::uint32_t target = static_cast<std::uint32_t>(c.u * 8388608.0f) << 9;
    FxRandom random{0, 0, 0, target ^ (target >> 19)};
    FxRandom after = random;
    for (int i = 0; i < (c.per_component ? 3 : 1); ++i) after.Next();
    const FxVec3 got = FxDrawCornerColour(&random, c.base, c.range, c.per_component);
    ExpectColour(got, c.want, "u " + std::to_string(c.u));
    EXPECT_EQ(std::memcmp(&random, &after, sizeof random), 0) << "draws taken, u " << c.u;
  }
}

TEST(FxCornerColours, SingleColourModesColourAllFourCornersAlike) {
  // Draws per birth: 3 per-component, 1 uniform, 0 for the curve modes.
  const int draws[5] = {0, 3, 1, 0, 0};
  for (std::uint32_t mode = 1; mode <= 4; ++mode) {
    fx_tools::Record r = Quad(mode);
    FxSetVec3(r, kBase[0], 0.5f, 0.5f, 0.5f);
    const float range = mode <= 2 ? 0.2f : 0.0f;  // the curve modes' variance stays 0 here
    FxSetVec3(r, kRange[0], range, range, range);
    FxSetVec3(r, kBase[1], 9, 9, 9);  // the other corners' fields are not read
    fx_tools::SetCurve(r, kCurve[0], 1, ConstantKey({0.25f, 1.5f, -1.0f}));
    fx_tools::SetCurve(r, kCurve[1], 1, ConstantKey({0.9f, 0.9f, 0.9f}));
    FxFakeCore core;
    ASSERT_TRUE(MakeCore(&core, r));
    EXPECT_EQ(core.element_bytes(), 12u);
    core.Birth(0);
    core.Birth(1);
    FxRandom ref;
    ref.Seed(7);
    for (int i = 0; i < draws[mode]; ++i) ref.Next();
    // Element 1's colour tells how many draws element 0 took.
    const FxVec3 second = StoredCorner(core, 1, 0);
    if (mode == 1) {
      const float x = 0.5f + ref.Float() * 0.4f - 0.2f;
      EXPECT_NEAR(second.x, x, 1e-6f) << "mode 1 takes three draws";
    } else if (mode == 2) {
      const float x = 0.5f + 0.2f * (ref.Float() * 2 - 1);
      EXPECT_NEAR(second.x, x, 1e-6f) << "mode 2 takes one draw";
    } else {
      // A constant curve, clamped; no draws at all.
      ExpectColour(second, {0.25f, 1.0f, 0.0f}, "curve mode " + std::to_string(mode));
    }
    FxElementContext u = core.Update(0, 0.5f);
    EXPECT_EQ(core.update_cursor, 12u);
    EXPECT_EQ(u.colour[0], 1.0f) << "the update keeps the colour in the stream only";
    const FxApplyContext a = core.Apply(0);
    EXPECT_EQ(core.apply_cursor, 12u);
    for (int i = 0; i < 4; ++i) {
      ExpectColour(FxV(a.colour[i]), StoredCorner(core, 0, 0), "mode " + std::to_string(mode));
      EXPECT_EQ(a.colour[i][3], 0.0f) << "alpha is the kind's";
    }
  }
}

TEST(FxCornerColours, CurveModesReadEachCornersCurveAndRepeatForTheSameAge) {
  const FxVec3 values[4] = {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}, {1.0f, 0.0f, 0.5f}};
  for (std::uint32_t mode : {21u, 28u, 36u}) {
    fx_tools::Record r = Quad(mode);
    for (int i = 0; i < 4; ++i) fx_tools::SetCurve(r, kCurve[i], 1, ConstantKey(values[i]));
    FxFakeCore core;
    ASSERT_TRUE(MakeCore(&core, r));
    core.Birth(0);
    EXPECT_EQ(core.birth_cursor, 48u);
    for (int i = 0; i < 4; ++i) ExpectColour(StoredCorner(core, 0, i), values[i], "range 0, corner order");
  }
  // With variance every corner moves by its element's own offsets, the same
  // ones at every evaluation of the same age.
  for (std::uint32_t mode = 21; mode <= 36; ++mode) {
    fx_tools::Record r = Quad(mode);
    for (int i = 0; i < 4; ++i) {
      fx_tools::SetCurve(r, kCurve[i], 1, ConstantKey({0.5f, 0.5f, 0.5f}));
      FxSetVec3(r, kRange[i], 0.3f, 0.3f, 0.3f);
    }
    FxFakeCore core;
    ASSERT_TRUE(MakeCore(&core, r));
    core.Birth(0);
    core.Update(0, 0.25f);
    FxVec3 first[4];
    for (int i = 0; i < 4; ++i) first[i] = StoredCorner(core, 0, i);
    core.element(0).time[1] = 0;
    core.Update(0, 0.25f);
    for (int i = 0; i < 4; ++i) ExpectColour(StoredCorner(core, 0, i), first[i], "same age " + std::to_string(mode));
    // Per-component corners differ between components, uniform ones move all
    // three alike.
    for (int i = 0; i < 4; ++i) {
      const FxVec3 c = first[i];
      const bool alike = std::fabs(c.x - c.y) < 1e-6f && std::fabs(c.y - c.z) < 1e-6f;
      EXPECT_EQ(alike, kVariance[mode - 21][i] == 'U') << "mode " << mode << " corner " << i;
      EXPECT_GE(c.x, 0.0f);
      EXPECT_LE(c.x, 1.0f);
    }
  }
}

}  // namespace

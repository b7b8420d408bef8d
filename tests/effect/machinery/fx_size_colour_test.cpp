/*
 * Runs the size channel alone through FxFakeCore, then checks the parent colour modes directly on
 * an apply context. The size test follows one element through Birth, Update and Apply and compares
 * stream bytes and scales for each mode from 1 to 14. The colour test needs no core, because its
 * handlers work on the context only.
 */
#include <gtest/gtest.h>

#include "effect/fx_fake_core.h"
#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_transform_channels.h"

namespace {

using namespace fx_kind_a;

// A size channel on free words of a group record: its mode at 0x3C, its block
// where the group keeps its scale block, no curves.
constexpr std::uint32_t kSizeMode = 0x3C;
using Size = FxSizeChannel<FxSizeFields{kScale, kScaleCurve, kScaleVelocityCurve}>;
constexpr FxChannel kSizeChannels[] = {
    {"size_mode", kSizeMode, FxChannelSource::kModeWord, Size::kModes, Size::kModeCount, nullptr}};
// Handing this one-row table to Create replaces the usual channels, so the scale block is read by
// the size channel alone.
constexpr FxKindChannels kSizeKind = {kSizeChannels, 1};

TEST(FxSize, EveryModeConsumesItsBytesAndTheApplyLeavesTheInheritedScale) {
  const std::uint32_t bytes[] = {0, 0, 4, 8, 12, 4, 4, 4, 4, 8, 12, 4, 4, 4, 4};
  for (std::uint32_t mode = 1; mode < 15; ++mode) {
    fx_tools::Record r;
    r.words[kOrientation] = 1;
    r.words[kSizeMode] = mode;
    FxSetFloat(r, kScale, 2.0f);       // base
    FxSetFloat(r, kScale + 8, -1.0f);  // velocity base
    FxSetFloat(r, kScale + 16, 0.5f);  // acceleration base
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(FxFakeBlob(&blob, r));
    FxFakeCore core;
    ASSERT_TRUE(core.Create(blob, 2, 1, kSizeKind));
    EXPECT_EQ(core.element_bytes(), bytes[mode]) << mode;
    core.Birth(0);
    const FxElementContext c = core.Update(0, 0.5f);
    const FxApplyContext a = core.Apply(0);
    EXPECT_EQ(core.birth_cursor, bytes[mode]) << mode;
    EXPECT_EQ(core.update_cursor, bytes[mode]) << mode;
    EXPECT_EQ(core.apply_cursor, bytes[mode]) << mode;
    EXPECT_EQ(a.inherited_scale[0], 0.0f) << "size leaves the inherited scale alone";
    EXPECT_EQ(a.scale[2], c.element_scale[2]) << mode;
    if (mode == 1) {
      EXPECT_EQ(c.element_scale[0], 1.0f);
    }
    if (mode == 3) {
      // Base 2 plus velocity -1 over 0.5 seconds gives 1.5. The acceleration of 0.5 set above
      // takes no part in mode 3.
      EXPECT_FLOAT_EQ(c.element_scale[1], 1.5f);
    }
  }
}

TEST(FxParentColour, ModesFromTheRecordAndTheirArithmetic) {
  EXPECT_EQ(FxParentColourMode(0.0f, 0), 0u);
  EXPECT_EQ(FxParentColourMode(0.5f, 1), 1u);
  EXPECT_EQ(FxParentColourMode(1e-7f, 4), 2u);
  EXPECT_EQ(FxParentColourMode(-0.5f, 5), 3u);
  // Mode 1 gives 0.5 * 0.5 + 0.2 = 0.45, mode 2 gives 0.5 * 0.5 = 0.25, and mode 3 does both: 0.25
  // * 0.5 + 0.2 = 0.325.
  const struct {
    std::uint32_t mode;
    float want;
  } cases[] = {{1, 0.45f}, {2, 0.25f}, {3, 0.325f}};
  for (const auto& k : cases) {
    FxApplyContext c{};
    for (auto& corner : c.colour) corner[0] = corner[1] = corner[2] = 0.5f, corner[3] = 0.8f;
    c.alpha = 0.5f;
    c.blend_k = 0.5f;
    c.blend_offset[0] = c.blend_offset[1] = c.blend_offset[2] = 0.2f;
    kFxParentColourModes[k.mode].apply(&c);
    for (const auto& corner : c.colour) {
      EXPECT_FLOAT_EQ(corner[1], k.want) << k.mode;
      EXPECT_EQ(corner[3], 0.8f) << "alpha of the corners is left alone";
    }
  }
}

}  // namespace

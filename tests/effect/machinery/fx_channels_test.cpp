/*
 * Builds small effect records, runs them through a fake core and compares the translate, rotate,
 * scale, alpha and colour results with values worked out by hand. A record is packed into a blob
 * and the core is created from it. Birth then writes an element's starting values to its stream,
 * Update advances the element's age and returns the evaluated context, and Apply hands over the
 * final values, so the calls must come in that order. A few tests skip the core and call a handler
 * directly on a context they fill themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effect/fx_fake_core.h"
#include "effect/machinery/fx_colour_channels.h"
#include "effect/machinery/fx_transform_channels.h"

namespace {

using namespace fx_kind_a;

fx_tools::Record Group() {
  fx_tools::Record r;
  r.words[kOrientation] = 1;
  return r;
}

// Packs the record into a blob, so changing the record afterwards needs a new core to take effect.
// The checks are EXPECT because gtest's ASSERT macros can't be used in a function that returns a
// value.
FxFakeCore Core(const fx_tools::Record& r, std::uint32_t capacity = 4) {
  std::vector<std::uint8_t> blob;
  EXPECT_TRUE(FxFakeBlob(&blob, r));
  FxFakeCore core;
  EXPECT_TRUE(core.Create(blob, capacity));
  return core;
}

// One key as raw bytes, with the same interpolation for all three components and the two middle
// triples left at zero. Bytes let Join place keys back to back as one curve.
Bytes Key3(std::uint32_t interpolation, FxVec3 value, float time) {
  FxCurveKey3 k{{interpolation, interpolation, interpolation}, {0, 0, 0}, {0, 0, 0}, {value.x, value.y, value.z}, time};
  Bytes b(sizeof k);
  std::memcpy(b.data(), &k, sizeof k);
  return b;
}
Bytes Key(std::uint32_t interpolation, float value, float time) {
  FxCurveKey k{interpolation, 0, 0, value, time};
  Bytes b(sizeof k);
  std::memcpy(b.data(), &k, sizeof k);
  return b;
}
Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Mode 10 pins down two things. In the second frame velocity becomes 1 + 2 x 0.5 = 2 and then
// moves x by 2 x 0.5 = 1. Had the held first frame already advanced the velocity, x would be 1.5.
TEST(FxTranslate, IntegratorsAgainstHandComputedPositions) {
  // Value 0, velocity (1, 0, 0), acceleration (2, 0, 0); two frames of 0.5 s.
  const struct {
    std::uint32_t mode;
    float after_first, after_second;
  } cases[] = {
      {3, 0.5f, 1.0f},   // velocity: x += v t
      {4, 0.75f, 2.0f},  // half step: exactly t + t^2
      {9, 0.0f, 0.5f},   // Alt velocity: the first update holds the birth value
      {10, 0.0f, 1.0f},  // Alt acceleration: full step, velocity first (2 x 0.5)
  };
  for (const auto& k : cases) {
    fx_tools::Record r = Group();
    r.words[kTranslateMode] = k.mode;
    // Byte offsets from the value: velocity sits at +24 and acceleration at +48. The ranges stay
    // unset, so random draws don't disturb the exact results.
    FxSetVec3(r, kTranslate + 24, 1, 0, 0);
    FxSetVec3(r, kTranslate + 48, 2, 0, 0);
    FxFakeCore core = Core(r);
    core.Birth(0);
    EXPECT_NEAR(core.Update(0, 0.5f).element_position[0], k.after_first, 1e-6f) << k.mode;
    const FxElementContext c = core.Update(0, 0.5f);
    EXPECT_NEAR(c.element_position[0], k.after_second, 1e-6f) << k.mode;
    // ASSERT rather than EXPECT, since the next line dereferences the pointer.
    ASSERT_NE(c.velocity_ptr, nullptr) << "integrating modes publish their velocity";
    EXPECT_EQ(c.velocity[0], c.velocity_ptr[0]);
  }
}

TEST(FxTranslate, PublishesThroughTheParentBasisAndTranslate) {
  fx_tools::Record r = Group();
  r.words[kTranslateMode] = 2;
  FxSetVec3(r, kTranslate, 1, 1, 1);
  FxFakeCore core = Core(r);
  core.Birth(0);
  // The basis doubles the local (1, 1, 1) before the parent's translate is added: x = 1 x 2 + 1 =
  // 3. The other order would give 4.
  const float basis[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
  std::memcpy(core.parent_basis, basis, sizeof basis);
  core.parent_translate[0] = 1;
  const FxElementContext c = core.Update(0, 0.1f);
  EXPECT_EQ(c.element_position[0], 3.0f);
  EXPECT_EQ(c.element_position[1], 2.0f);
  EXPECT_EQ(c.velocity_ptr, nullptr) << "only the integrating modes publish a velocity";
}

// The stream holds the position in bytes 0-11 and the velocity in 12-23, so offset 16 is velocity
// y: 10 x 0.8 = 8. The direction (1, 1, 1) then gives 10, not 5.77, which shows that it is used
// without being normalised.
TEST(FxTranslate, StartVelocityFollowsTheEmissionDirection) {
  FxRandom random;
  random.Seed(1);
  std::uint8_t stream[24] = {};
  FxBirthContext c{};
  c.head.stream = stream;
  c.random = &random;
  FxChannelBlock b{};
  b.velocity_base = {0, 10, 0};
  c.emission_direction[0] = 0.6f, c.emission_direction[1] = 0.8f;
  FxInitTranslateRandVelocity(&c, b);
  EXPECT_FLOAT_EQ(FxLoadF(stream + 16), 8.0f);
  // Rewinds the cursor so the second call writes the same 24 bytes instead of running past the
  // buffer.
  c.head.cursor = 0;
  c.emission_direction[0] = c.emission_direction[1] = c.emission_direction[2] = 1.0f;
  FxInitTranslateRandVelocity(&c, b);
  EXPECT_FLOAT_EQ(FxLoadF(stream + 16), 10.0f);
  EXPECT_EQ(c.start_translate[0], 0.0f);
}

TEST(FxTranslate, CurveAltHoldsTimeZeroForTheFirstSecond) {
  fx_tools::Record r = Group();
  r.words[kTranslateMode] = 11;
  fx_tools::SetCurve(r, kTranslateCurve, 2, Join(Key3(1, {0, 0, 0}, 0), Key3(1, {3, 0, 0}, 1)));
  FxFakeCore core = Core(r);
  // Life is counted in ten-thousandths of a second. The curve rises from 0 to 3 over the life, so
  // its value equals the age in seconds.
  core.Birth(0, 30000);  // three seconds
  EXPECT_EQ(core.Update(0, 0.5f).element_position[0], 0.0f);
  EXPECT_EQ(core.Update(0, 0.5f).element_position[0], 0.0f) << "age exactly 1 s";
  EXPECT_NEAR(core.Update(0, 0.1f).element_position[0], 1.1f, 1e-5f) << "then the curve at age 1.1 / 3";
  // The plain curve mode reads the normalised age from the start.
  r.words[kTranslateMode] = 5;
  FxFakeCore plain = Core(r);
  plain.Birth(0, 30000);
  EXPECT_NEAR(plain.Update(0, 1.5f).element_position[0], 1.5f, 1e-5f);
}

TEST(FxTranslate, VelocityCurveMovesAlongTheStoredDirection) {
  fx_tools::Record r = Group();
  r.words[kTranslateMode] = 7;
  r.words[kShapeMode] = 5;  // box of size 0: the point is the origin, the direction an axis
  // The flag is a single byte addressed by its byte offset: the mask finds the word and the low
  // two bits select the byte, so a remainder of 2 shifts by 16. The assignment also clears the
  // word's other three bytes.
  r.words[kDirectionFlag & ~3u] = 1u << (8 * (kDirectionFlag & 3u));
  fx_tools::SetCurve(r, kTranslateVelocityCurve, 1, Key3(1, {4, 4, 4}, 0));
  FxFakeCore core = Core(r);
  core.Birth(0);
  // The direction drawn at birth is stored after the position. A constant speed of 4 for 0.5 s
  // moves the element 2 units along it.
  const FxVec3 d{core.StreamFloat(0, 12), core.StreamFloat(0, 16), core.StreamFloat(0, 20)};
  EXPECT_NEAR(FxLength(d), 1.0f, 1e-5f);
  const FxElementContext c = core.Update(0, 0.5f);
  EXPECT_NEAR(c.element_position[0], d.x * 2.0f, 1e-5f);
  EXPECT_NEAR(c.element_position[1], d.y * 2.0f, 1e-5f);
  EXPECT_NEAR(c.element_position[2], d.z * 2.0f, 1e-5f);
}

TEST(FxRotateScale, UnitsClampsAndInheritance) {
  fx_tools::Record r = Group();
  r.words[kRotateMode] = 4;
  fx_tools::SetCurve(r, kRotateCurve, 1, Key3(1, {90, 0, 0}, 0));
  r.words[kScaleMode] = 16;
  FxSetFloat(r, kScale, 2.0f);
  FxFakeCore core = Core(r);
  core.Birth(0);
  const FxElementContext c = core.Update(0, 0.1f);
  EXPECT_FLOAT_EQ(c.rotation_angles[0], 1.5707963f);
  EXPECT_EQ(c.element_scale[1], 2.0f) << "uniform scale in all three";
  // Set after Update, so it is Apply that reads the parent's scale.
  core.parent_scale[0] = 3, core.parent_scale[1] = 4, core.parent_scale[2] = 5;
  const FxApplyContext a = core.Apply(0);
  EXPECT_FLOAT_EQ(a.rotation[0], 1.5707963f);
  EXPECT_EQ(a.scale[2], 2.0f);
  EXPECT_EQ(a.inherited_scale[2], 3.0f) << "uniform modes inherit the parent's x";

  // A shrinking scale stops at 0 and keeps its velocity.
  fx_tools::Record shrink = Group();
  // 0.5 - 0.25 leaves 0.25, and the next step would reach -0.25 but is held at 0.
  shrink.words[kScaleMode] = 3;
  FxSetVec3(shrink, kScale, 0.5f, 0.5f, 0.5f);
  FxSetVec3(shrink, kScale + 24, -1, -1, -1);
  FxFakeCore s = Core(shrink);
  s.Birth(0);
  EXPECT_FLOAT_EQ(s.Update(0, 0.25f).element_scale[0], 0.25f);
  EXPECT_EQ(s.Update(0, 0.5f).element_scale[0], 0.0f);
  EXPECT_EQ(s.StreamFloat(0, 12), -1.0f);
  // A negative start value is held at 0 from the birth on.
  FxSetVec3(shrink, kScale, -2, 1, 1);
  // Reads the stream before any Update, so the clamp has to happen in Birth itself.
  FxFakeCore n = Core(shrink);
  n.Birth(0);
  EXPECT_EQ(n.StreamFloat(0, 0), 0.0f);
}

TEST(FxCurveRand, ElementsFollowTheirOwnStableVariant) {
  fx_tools::Record r = Group();
  r.words[kTranslateMode] = 6;
  // Both keys are zero, so the position consists of the variance alone and must stay within the
  // range of 1.
  fx_tools::SetCurve(r, kTranslateCurve, 2, Join(Key3(1, {0, 0, 0}, 0), Key3(1, {0, 0, 0}, 1)));
  FxSetVec3(r, kTranslate + 12, 1, 1, 1);  // value range: the variance
  FxFakeCore core = Core(r);
  core.Birth(0);
  core.Birth(1);
  const float a = core.Update(0, 0.2f).element_position[0];
  const float b = core.Update(1, 0.2f).element_position[0];
  EXPECT_NE(a, b);
  EXPECT_LT(std::fabs(a), 1.0f);
  FxFakeCore again = Core(r);
  again.Birth(0);
  EXPECT_EQ(again.Update(0, 0.2f).element_position[0], a) << "runs repeat exactly";
}

TEST(FxAlpha, ModesClampAndTime) {
  // Mode 1 yields 0 even with a base of 0.5, while mode 2 clamps its base to 0..1.
  const struct {
    std::uint32_t mode;
    float base, range, want;
  } rand_cases[] = {{2, 1.2f, 0.0f, 1.0f}, {2, -0.1f, 0.0f, 0.0f}, {2, 0.5f, 0.0f, 0.5f}, {1, 0.5f, 0.0f, 0.0f}};
  for (const auto& k : rand_cases) {
    fx_tools::Record r = Group();
    r.words[kAlphaMode] = k.mode;
    FxSetFloat(r, kAlphaBase, k.base);
    FxSetFloat(r, kAlphaRange, k.range);
    FxFakeCore core = Core(r);
    core.Birth(0);
    EXPECT_EQ(core.Update(0, 0.1f).alpha, k.want) << k.mode << " " << k.base;
    EXPECT_EQ(core.Apply(0).alpha, k.want);
  }
  FxFakeCore none = Core(Group());
  none.Birth(0);
  EXPECT_EQ(none.Update(0, 0.1f).alpha, 1.0f) << "no alpha channel: opaque";

  // Random start time: R 2, L 4 gives offsets 0 or 0.25; the curve clamps past its last key.
  fx_tools::Record r = Group();
  r.words[kAlphaMode] = 5;
  // The offset is a whole number below R divided by L, so 0 / 4 or 1 / 4, and is stored after the
  // alpha value.
  r.words[kAlphaTimeRange] = 2;
  r.words[kLife] = 4;
  fx_tools::SetCurve(r, kAlphaCurve, 2, Join(Key(1, 0.0f, 0.0f), Key(1, 1.0f, 1.0f)));
  FxFakeCore core = Core(r, 8);
  for (std::uint32_t i = 0; i < 8; ++i) {
    core.Birth(i);
    const float offset = core.StreamFloat(i, 4);
    EXPECT_TRUE(offset == 0.0f || offset == 0.25f) << offset;
    // Moves the age to 0.7 s of a one-second life, and the update brings it to 0.8. With the 0.25
    // offset the curve would be read at 1.05, hence the clamp to 1.
    core.element(i).time[1] = 7000;
    EXPECT_NEAR(core.Update(i, 0.1f).alpha, offset == 0.0f ? 0.8f : 1.0f, 1e-5f);
  }
  // A life of 0 counts as 1: the offset stays a whole number of lives, never infinite.
  r.words[kLife] = 0;
  r.words[kAlphaTimeRange] = 3;
  FxFakeCore zero = Core(r, 8);
  for (std::uint32_t i = 0; i < 8; ++i) {
    zero.Birth(i);
    const float offset = zero.StreamFloat(i, 4);
    EXPECT_TRUE(offset == 0.0f || offset == 1.0f || offset == 2.0f) << offset;
  }
}

// Blend multiplies and adds: 0.4 x 0.75 + 0.2 = 0.5. Modulate works on that result and ignores the
// addend: 0.5 x 0.75 = 0.375.
TEST(FxAlpha, InheritanceHandlers) {
  FxApplyContext c{};
  c.alpha = 0.4f;
  c.alpha_multiplier = 0.75f;
  c.alpha_addend = 0.2f;
  FxApplyAlphaBlend(&c);
  EXPECT_FLOAT_EQ(c.alpha, 0.5f);
  FxApplyAlphaModulate(&c);
  EXPECT_FLOAT_EQ(c.alpha, 0.375f);
}

TEST(FxColour, RandomFormsAndClamping) {
  fx_tools::Record r = Group();
  r.words[kColourMode] = 2;
  FxSetVec3(r, kColourBase, 0.5f, 0.5f, 0.5f);
  FxSetVec3(r, kColourRange, 0.5f, 0.0f, 0.25f);
  FxFakeCore core = Core(r, 6);
  for (std::uint32_t i = 0; i < 6; ++i) {
    core.Birth(i);
    const FxElementContext c = core.Update(i, 0.1f);
    // Recovers the shared random factor from red. Base and range keep red within 0..1, so clamping
    // can't distort it.
    const float f = (c.colour[0] - 0.5f) / 0.5f;
    EXPECT_EQ(c.colour[1], 0.5f);
    EXPECT_NEAR(c.colour[2], 0.5f + 0.25f * f, 1e-6f) << "the components move together";
    EXPECT_FLOAT_EQ(core.Apply(i).colour[0][2], c.colour[2]);
  }
  r.words[kColourMode] = 1;
  FxSetVec3(r, kColourBase, 1.5f, -1.0f, 0.25f);
  FxSetVec3(r, kColourRange, 0, 0, 0);
  FxFakeCore clamp = Core(r);
  clamp.Birth(0);
  const FxElementContext c = clamp.Update(0, 0.1f);
  EXPECT_EQ(c.colour[0], 1.0f);
  EXPECT_EQ(c.colour[1], 0.0f);
  EXPECT_EQ(c.colour[2], 0.25f);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect/fx_fake_core.h"
#include "effect/machinery/fx_record.h"
#include "effect/nodes/fx_kind_c.h"

namespace {

using namespace fx_kind_c;

// A group holding one oriented-quad record; `core` builds the quad's programs
// from `kind`.
bool MakeCore(FxFakeCore* core, const fx_tools::Record& quad, const FxKindChannels& kind, std::uint32_t seed = 3) {
  fx_tools::Record root;
  root.words[fx_kind_a::kOrientation] = 1;
  root.children = {quad};
  std::vector<std::uint8_t> blob;
  if (!FxFakeBlob(&blob, root)) return false;
  const std::uint32_t at = FxRecordChild(blob.data(), blob.size(), FxEffectRootOffset(blob.data(), blob.size()), 0);
  return core->Create(blob, 2, seed, kind, at);
}

std::uint32_t CornerModeOf(std::uint32_t source, float w, float h) {
  std::uint8_t record[2128] = {};
  std::memcpy(record + kCornerSource, &source, 4);
  std::memcpy(record + kHalfWidth, &w, 4);
  std::memcpy(record + kHalfHeight, &h, 4);
  FxInstallCursor cursor{};
  cursor.record = record;
  return FxKindCSelectCornerMode(cursor);
}

TEST(FxKindCCorners, ModeFromTheSourceAndTheHalfSize) {
  EXPECT_EQ(CornerModeOf(0, 1.0f, 1.0f), 1u);
  EXPECT_EQ(CornerModeOf(0, 1.0f, 1.0000005f), 1u) << "within 1e-6 counts as 1";
  EXPECT_EQ(CornerModeOf(0, 2.0f, 1.0f), 2u);
  EXPECT_EQ(CornerModeOf(0, 1.0f, 0.999f), 2u);
  EXPECT_EQ(CornerModeOf(1, 1.0f, 1.0f), 3u);
  EXPECT_EQ(CornerModeOf(7, 1.0f, 1.0f), 4u);
  EXPECT_EQ(CornerModeOf(0xFFFFFFFFu, 0.0f, 0.0f), 4u);
}

constexpr FxChannel kCornerChannels[] = {{"corner_source", kCornerSource, FxChannelSource::kDerived,
                                          kFxKindCCornerModes, kFxKindCCornerModeCount, &FxKindCSelectCornerMode}};
constexpr FxKindChannels kCornerKind = {kCornerChannels, 1};

void ExpectCorners(const FxApplyContext& a, const float (&want)[4][2], const std::string& what) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a.corners[i][0], want[i][0], 1e-6f) << what << " corner " << i;
    EXPECT_NEAR(a.corners[i][1], want[i][1], 1e-6f) << what << " corner " << i;
    EXPECT_EQ(a.corners[i][2], 0.0f) << what << " corner " << i;
  }
}

TEST(FxKindCCorners, EachSourceWritesItsCornersTopLeftBottomLeftBottomRightTopRight) {
  struct Case {
    std::uint32_t source;
    float w, h;
    std::uint32_t bytes;
    float want[4][2];
  } cases[] = {
      {0, 1, 1, 0, {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}}},
      {0, 2, 0.5f, 8, {{-2, 0.5f}, {-2, -0.5f}, {2, -0.5f}, {2, 0.5f}}},
      {1, 2, 0.5f, 8, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},  // a half-size curve without keys
      // Free corners with no range are their bases, re-ordered from the
      // record's top-left, top-right, bottom-left, bottom-right.
      {7, 1, 1, 32, {{-3, 2}, {-1, -4}, {5, -6}, {7, 8}}},
  };
  for (const Case& k : cases) {
    fx_tools::Record r;
    r.type = 2;
    r.words[kCornerSource] = k.source;
    FxSetFloat(r, kHalfWidth, k.w);
    FxSetFloat(r, kHalfHeight, k.h);
    FxSetVec3(r, 2004, -3, 2, 99);   // top-left
    FxSetVec3(r, 2028, 7, 8, 99);    // top-right
    FxSetVec3(r, 2052, -1, -4, 99);  // bottom-left
    FxSetVec3(r, 2076, 5, -6, 99);   // bottom-right
    FxFakeCore core;
    ASSERT_TRUE(MakeCore(&core, r, kCornerKind));
    EXPECT_EQ(core.element_bytes(), k.bytes) << k.source;
    core.Birth(0);
    core.Update(0, 0.5f);
    const FxApplyContext a = core.Apply(0);
    EXPECT_EQ(core.birth_cursor, k.bytes);
    EXPECT_EQ(core.update_cursor, k.bytes);
    EXPECT_EQ(core.apply_cursor, k.bytes);
    ExpectCorners(a, k.want, "source " + std::to_string(k.source));
  }
}

TEST(FxKindCCorners, RandomCornersDrawXThenYPerCornerAndTheCurveFollowsTheAge) {
  fx_tools::Record r;
  r.type = 2;
  r.words[kCornerSource] = 2;
  const float base[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};  // corner order
  const float range[4][2] = {{0.5f, 0.25f}, {0.1f, 0.2f}, {0.3f, 0.4f}, {0.05f, 0.6f}};
  for (int i = 0; i < 4; ++i) {
    FxSetVec3(r, kCornerBase[i], base[i][0], base[i][1], 0);
    FxSetVec3(r, kCornerRange[i], range[i][0], range[i][1], 0);
  }
  FxFakeCore core;
  ASSERT_TRUE(MakeCore(&core, r, kCornerKind, 11));
  core.Birth(0);
  FxRandom ref;
  ref.Seed(11);
  float want[4][2];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) want[i][j] = base[i][j] + ref.Float() * 2 * range[i][j] - range[i][j];
  core.Update(0, 0.5f);
  ExpectCorners(core.Apply(0), want, "drawn corners kept");

  // The animated rectangle reads its curve at the normalised age: keys
  // (1, 2) at 0 and (3, 6) at 1, linear.
  fx_tools::Record c;
  c.type = 2;
  c.words[kCornerSource] = 1;
  Bytes keys;
  for (float t : {0.0f, 1.0f}) {
    FxCurveKey3 k{};
    for (std::uint32_t& code : k.interpolation) code = 1;
    k.value[0] = t == 0 ? 1.0f : 3.0f;
    k.value[1] = t == 0 ? 2.0f : 6.0f;
    k.time = t;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&k);
    keys.insert(keys.end(), p, p + sizeof k);
  }
  fx_tools::SetCurve(c, kHalfSizeCurve, 2, keys);
  FxFakeCore animated;
  ASSERT_TRUE(MakeCore(&animated, c, kCornerKind));
  animated.Birth(0);
  ExpectCorners(animated.Apply(0), {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, "born zero");
  animated.Update(0, 0.25f);
  ExpectCorners(animated.Apply(0), {{-1.5f, 3}, {-1.5f, -3}, {1.5f, -3}, {1.5f, 3}}, "a quarter of the life");
}

}  // namespace

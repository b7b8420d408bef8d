// Texture-layer channels, driven through the quad kind's channel table by the
// fake core (fixed seeds), and the composers and flips on hand-made contexts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effect/fx_data.h"
#include "effect/fx_fake_core.h"
#include "effect/machinery/fx_tex_layers.h"
#include "effect/nodes/fx_kind_b.h"

namespace {

using fx_kind_b::kLayers;
using L0 = FxTexLayerChannels<kLayers, 0>;

constexpr std::uint32_t kUvMode0 = 316, kPeriod0 = 324, kLimit0 = 328, kFrames0 = 336, kRgbMode0 = 340,
                        kScalarMode0 = 344, kRotateMode0 = 352, kPattern0 = 1760;

fx_tools::Record Quad() {
  fx_tools::Record r;
  r.type = 3;
  r.words[216] = 1;
  return r;
}

fx_tools::Effect InRoot(const fx_tools::Record& quad) {
  fx_tools::Effect e;
  e.root.children.push_back(quad);
  return e;
}

// The quad as the only child of the root; its blob offset in `at`.
bool Open(std::vector<std::uint8_t>* blob, std::uint32_t* at, const fx_tools::Record& quad) {
  const Bytes b = fx_tools::WriteEffectData(InRoot(quad));
  blob->assign(b.begin(), b.end());
  if (!FxPrepareEffectData(blob->data(), blob->size(), "test")) return false;
  *at = FxRecordChild(blob->data(), blob->size(), FxEffectRootOffset(blob->data(), blob->size()), 0);
  return *at != 0;
}

bool Start(FxFakeCore* core, const fx_tools::Record& quad, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> blob;
  std::uint32_t at = 0;
  return Open(&blob, &at, quad) && core->Create(blob, 2, seed, kFxKindBChannels, at);
}

std::int32_t StreamIndex(FxFakeCore& core, std::uint32_t i) {
  std::int32_t v;
  std::memcpy(&v, core.Stream(i), 4);
  return v;
}

Bytes Key3(FxVec3 value, float time) {
  FxCurveKey3 k{{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {value.x, value.y, value.z}, time};
  Bytes b;
  PutBytes(b, &k, sizeof k);
  return b;
}

TEST(FxTexLayers, PatternSequenceHoldsEachEntryForItsDurationTimesThePeriod) {
  // Durations 3 and 1, period 2, no start spread: entry 0 for 3 x 2 + 1.0
  // after birth, then 2.0 of entry 1, 6.0 of entry 0, and so on when looping;
  // without the loop flag the last entry holds for good.
  for (bool loop : {true, false}) {
    fx_tools::Record q = Quad();
    q.words[kUvMode0] = 1;
    q.words[kPeriod0] = 2;
    q.words[kLimit0] = 0;
    fx_tools::SetUvPattern(q, kPattern0, loop, {{3, 0, 0, 0.5f, 1}, {1, 0.5f, 0, 0.5f, 1}});
    FxFakeCore core;
    ASSERT_TRUE(Start(&core, q));
    core.Birth(0);
    EXPECT_EQ(StreamIndex(core, 0), 0);
    EXPECT_FLOAT_EQ(core.StreamFloat(0, 4), 7.0f);
    const int looped[16] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1};
    const int held[16] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int f = 0; f < 16; ++f) {
      core.Update(0, 1.0f);
      const FxApplyContext c = core.Apply(0);
      const int want = loop ? looped[f] : held[f];
      EXPECT_FLOAT_EQ(c.layers[0].rect[0], want * 0.5f) << "loop " << loop << " frame " << f + 1;
      EXPECT_FLOAT_EQ(c.layers[0].rect[2], 0.5f);
      // Layer 1 has no pattern: the whole texture.
      EXPECT_FLOAT_EQ(c.layers[1].rect[2], 1.0f);
    }
  }
}

TEST(FxTexLayers, PatternStartsAndRandomEntries) {
  // A large frame step walks over several entries and keeps the remainder.
  {
    fx_tools::Record q = Quad();
    q.words[kUvMode0] = 1;
    q.words[kPeriod0] = 1;
    fx_tools::SetUvPattern(q, kPattern0, true, {{2, 0, 0, 1, 1}, {2, 0, 0, 1, 1}, {2, 0, 0, 1, 1}});
    FxFakeCore core;
    ASSERT_TRUE(Start(&core, q));
    core.Birth(0);  // entry 0, remaining 3
    core.Update(0, 6.5f);
    EXPECT_EQ(StreamIndex(core, 0), 2);
    EXPECT_FLOAT_EQ(core.StreamFloat(0, 4), 0.5f);
  }
  // A start limit at or above the total length spreads the start over the
  // whole table: every entry is met for some seed, and the remaining time is
  // (duration - offset) x period + 1.
  {
    fx_tools::Record q = Quad();
    q.words[kUvMode0] = 1;
    q.words[kPeriod0] = 3;
    q.words[kLimit0] = 100;
    fx_tools::SetUvPattern(q, kPattern0, true, {{2, 0, 0, 1, 1}, {3, 0, 0, 1, 1}});
    bool seen[2] = {false, false};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      FxFakeCore core;
      ASSERT_TRUE(Start(&core, q, seed));
      FxRandom r;
      r.Seed(seed);
      const std::uint32_t off = r.Next() % 5;
      core.Birth(0);
      const std::int32_t index = StreamIndex(core, 0);
      ASSERT_EQ(index, off < 2 ? 0 : 1) << seed;
      const float want = static_cast<float>(off < 2 ? 2 - off : 5 - off) * 3.0f + 1.0f;
      EXPECT_FLOAT_EQ(core.StreamFloat(0, 4), want) << seed;
      seen[index] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
  }
  // Random entries: a new draw each time one runs out, lasting duration x period + 1.
  {
    fx_tools::Record q = Quad();
    q.words[kUvMode0] = 2;
    q.words[kPeriod0] = 2;
    fx_tools::SetUvPattern(q, kPattern0, true, {{1, 0, 0, 1, 1}, {4, 0.5f, 0, 1, 1}});
    FxFakeCore core;
    ASSERT_TRUE(Start(&core, q, 7));
    FxRandom r;
    r.Seed(7);
    core.Birth(0);
    std::int32_t index = static_cast<std::int32_t>(r.Next() % 2);
    EXPECT_EQ(StreamIndex(core, 0), index);
    EXPECT_FLOAT_EQ(core.StreamFloat(0, 4), (index ? 4 : 1) * 2.0f + 1.0f);
    const float before = core.StreamFloat(0, 4);
    core.Update(0, before + 0.25f);  // the overshoot is dropped
    index = static_cast<std::int32_t>(r.Next() % 2);
    EXPECT_EQ(StreamIndex(core, 0), index);
    EXPECT_FLOAT_EQ(core.StreamFloat(0, 4), (index ? 4 : 1) * 2.0f + 1.0f);
  }
}

TEST(FxTexLayers, GridStartsWithinTheStartLimit) {
  // 2x2 in sequence, period 1, frames 4, start limit 6: r mod 6 = 5 starts at
  // cell 1 with 4 - 5 mod 4 + 1.0 = 4.0 left.
  std::uint32_t seed = 1;
  for (;; ++seed) {
    FxRandom r;
    r.Seed(seed);
    if (r.Next() % 6 == 5) break;
  }
  fx_tools::Record q = Quad();
  q.words[kUvMode0] = 4;
  q.words[kPeriod0] = 1;
  q.words[kFrames0] = 4;
  q.words[kLimit0] = 6;
  FxFakeCore core;
  ASSERT_TRUE(Start(&core, q, seed));
  core.Birth(0);
  EXPECT_EQ(StreamIndex(core, 0), 1);
  EXPECT_FLOAT_EQ(core.StreamFloat(0, 4), 4.0f);
  const FxApplyContext c = core.Apply(0);
  const float cell1[4] = {0.5f, 0, 0.5f, 0.5f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(c.layers[0].rect[k], cell1[k]);

  // Start limit 0: cell 0 with a whole cell plus 1.0, whatever the seed.
  q.words[kLimit0] = 0;
  FxFakeCore zero;
  ASSERT_TRUE(Start(&zero, q, seed));
  zero.Birth(0);
  EXPECT_EQ(StreamIndex(zero, 0), 0);
  EXPECT_FLOAT_EQ(zero.StreamFloat(0, 4), 5.0f);

  // Random cells keep the cell within the mask and last exactly period x frames.
  q.words[kUvMode0] = 12;
  q.words[kPeriod0] = 3;
  q.words[kFrames0] = 2;
  FxFakeCore random;
  ASSERT_TRUE(Start(&random, q, seed));
  FxRandom r;
  r.Seed(seed);
  random.Birth(0);
  EXPECT_EQ(StreamIndex(random, 0), static_cast<std::int32_t>(r.Next() & 63));
  EXPECT_FLOAT_EQ(random.StreamFloat(0, 4), 6.0f);
  random.Update(0, 7.0f);
  EXPECT_EQ(StreamIndex(random, 0), static_cast<std::int32_t>(r.Next() & 63));
  EXPECT_FLOAT_EQ(random.StreamFloat(0, 4), 6.0f);
}

struct PatternStream {
  std::int32_t index;
  float remaining;
};

TEST(FxTexLayers, SequenceGridStepsWholeCellsAndWraps) {
  FxTexLayerParams p{};
  p.period = 2;
  p.frames_per_cell = 2;  // cell 4
  struct Case {
    float remaining, frame_time;
    std::int32_t index_after;
    float remaining_after;
  };
  // 0.5 cell to -2.5 cells: three cells on, 0.5 cell left; exactly 0 is run out.
  const Case cases[] = {{2.0f, 12.0f, 3, 2.0f}, {4.0f, 4.0f, 1, 4.0f}, {4.0f, 1.0f, 0, 3.0f}};
  for (const Case& k : cases) {
    PatternStream s{0, k.remaining};
    FxElementContext c{};
    c.head.stream = reinterpret_cast<std::uint8_t*>(&s);
    c.frame_time = k.frame_time;
    FxUpdateUvGridSequence(&c, p);
    EXPECT_EQ(s.index, k.index_after) << k.remaining << " - " << k.frame_time;
    EXPECT_FLOAT_EQ(s.remaining, k.remaining_after);
    EXPECT_EQ(c.head.cursor, 8u);
  }
  // 4x4: cells 0-3 along the top row, then the next row; after 15, 0 again.
  for (std::int32_t i = 0; i < 18; ++i) {
    PatternStream s{i, 1.0f};
    FxApplyContext c{};
    c.head.stream = reinterpret_cast<std::uint8_t*>(&s);
    L0::kUvPatternModes[6].apply(&c);
    const std::int32_t cell = i % 16;
    EXPECT_FLOAT_EQ(c.layers[0].rect[0], (cell % 4) * 0.25f) << i;
    EXPECT_FLOAT_EQ(c.layers[0].rect[1], (cell / 4) * 0.25f) << i;
    EXPECT_FLOAT_EQ(c.layers[0].rect[2], 0.25f);
  }
  // The other grids: (column, row) of index 5 and the cell size.
  struct Grid {
    int mode;
    float u, v, w, h;
  };
  const Grid grids[] = {{3, 0.5f, 0, 0.5f, 1},          {4, 0.5f, 0, 0.5f, 0.5f}, {5, 0.25f, 0, 0.25f, 1},
                        {7, 0.625f, 0, 0.125f, 0.125f}, {8, 0.5f, 0, 0.5f, 1},    {9, 0.5f, 0, 0.5f, 0.5f}};
  for (const Grid& g : grids) {
    PatternStream s{5, 1.0f};
    FxApplyContext c{};
    c.head.stream = reinterpret_cast<std::uint8_t*>(&s);
    L0::kUvPatternModes[g.mode].apply(&c);
    const float want[4] = {g.u, g.v, g.w, g.h};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(c.layers[0].rect[k], want[k]) << "mode " << g.mode << " [" << k << "]";
  }
}

TEST(FxTexLayers, PatternSequenceCatchesUpALongStallInWholeRounds) {
  // Durations 1, 2, 3 at period 1 (a round of 6). Owing far more than float
  // can still step by 1 must end, on the entry that stepping would reach.
  std::vector<std::uint8_t> blob(16 + 3 * sizeof(FxUvPatternEntry));
  const std::int32_t durations[3] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    const FxUvPatternEntry e{durations[i], {float(i), 0, 1, 1}};
    std::memcpy(blob.data() + 16 + i * sizeof e, &e, sizeof e);
  }
  FxTexLayerParams p{};
  p.period = 1;
  struct Case {
    bool loop;
    float remaining, frame_time;
    std::int32_t index_after;
    float remaining_after;
  };
  // 0.5 - 1e9 is -1e9 in float; 1e9 is 4 more than whole rounds of 6, so 2 and
  // 3 later the walk rests on entry 2 with 1 left. Without the loop 1e9 - 5
  // is owed on the last entry: 333333332 steps of 3 leave 1. Small debts walk.
  const Case cases[] = {{true, 0.5f, 1.0e9f, 2, 1.0f},
                        {true, 1.0f, 3.0f, 2, 3.0f},
                        {false, 0.5f, 1.0e9f, 2, 1.0f},
                        {false, 1.0f, 7.0f, 2, 2.0f}};
  for (const Case& k : cases) {
    const FxUvPattern pattern{std::uint16_t(k.loop), 3, 6, 16, 0};
    PatternStream s{0, k.remaining};
    FxElementContext c{};
    c.head.blob = blob.data();
    c.head.stream = reinterpret_cast<std::uint8_t*>(&s);
    c.frame_time = k.frame_time;
    FxUpdateUvPatternSequence(&c, p, pattern);
    EXPECT_EQ(s.index, k.index_after) << k.loop << " " << k.frame_time;
    EXPECT_FLOAT_EQ(s.remaining, k.remaining_after) << k.loop << " " << k.frame_time;
  }
}

TEST(FxTexLayers, FlipsMirrorTheRectangle) {
  struct Case {
    std::uint32_t mode, stored;
    bool u, v;
  };
  const Case cases[] = {{1, 0, true, false},  {2, 0, false, true},  {3, 0, true, true},   {4, 1, true, false},
                        {4, 0, false, false}, {5, 1, false, true},  {5, 0, false, false}, {6, 0, true, true},
                        {6, 1, true, false},  {6, 16, false, true}, {6, 17, true, true},  {7, 0, true, false},
                        {7, 1, true, true},   {8, 0, false, true},  {8, 1, true, true}};
  for (const Case& k : cases) {
    std::uint32_t stream = k.stored;
    FxApplyContext c{};
    c.head.stream = reinterpret_cast<std::uint8_t*>(&stream);
    const float rect[4] = {0.25f, 0, 0.25f, 1};
    std::memcpy(c.layers[0].rect, rect, sizeof rect);
    L0::kFlipModes[k.mode].apply(&c);
    const float want[4] = {k.u ? 0.5f : 0.25f, k.v ? 1.0f : 0.0f, k.u ? -0.25f : 0.25f, k.v ? -1.0f : 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c.layers[0].rect[i], want[i]) << k.mode << "/" << k.stored;
    EXPECT_EQ(c.head.cursor, k.mode >= 4 ? 4u : 0u) << k.mode;
  }
  // The random births store one bit, or one bit each for U and V.
  FxRandom random;
  random.Seed(3);
  for (int i = 0; i < 32; ++i) {
    std::uint32_t one = 99, either = 99;
    FxBirthContext c{};
    c.random = &random;
    c.head.stream = reinterpret_cast<std::uint8_t*>(&one);
    FxInitUvRandomFlip(&c);
    EXPECT_TRUE(one == 0 || one == 1);
    c.head = {};
    c.head.stream = reinterpret_cast<std::uint8_t*>(&either);
    FxInitUvRandomFlipEither(&c);
    EXPECT_TRUE(either == 0 || either == 1 || either == 16 || either == 17) << either;
  }
}

FxApplyContext Layer(const float rect[4], FxVec3 offset, FxVec3 rotation, FxVec3 scale) {
  FxApplyContext c{};
  std::memcpy(c.layers[0].rect, rect, 16);
  FxPut(c.layers[0].offset, offset);
  FxPut(c.layers[0].rotation, rotation);
  FxPut(c.layers[0].scale, scale);
  return c;
}

TEST(FxTexLayers, ComposersBuildTheUvMatrix) {
  const float whole[4] = {0, 0, 1, 1};
  struct Case {
    const char* what;
    float rect[4];
    FxVec3 offset, scale, pivot;
    int mode;
    float uv[6];  // tx, ty, m00, m01, m10, m11
  };
  const Case cases[] = {
      {"nothing", {0, 0, 1, 1}, {0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0}, 8, {0, 0, 1, 0, 0, 1}},
      {"nothing on a cell",
       {0.25f, 0.5f, 0.25f, 0.25f},
       {0, 0, 0},
       {1, 1, 1},
       {0, 0, 0},
       8,
       {0.25f, 0.5f, 0.25f, 0, 0, 0.25f}},
      {"scale about the centre",
       {0, 0, 1, 1},
       {0, 0, 0},
       {2, 2, 1},
       {0.5f, 0.5f, 0},
       4,
       {0.25f, 0.25f, 0.5f, 0, 0, 0.5f}},
      {"offset alone on a cell",
       {0.25f, 0.5f, 0.25f, 0.25f},
       {0.25f, 0, 0},
       {1, 1, 1},
       {0.5f, 0.5f, 0},
       6,
       {0, 0.5f, 0.25f, 0, 0, 0.25f}},
      {"offset with scale on a cell",
       {0.25f, 0.5f, 0.25f, 0.25f},
       {0.25f, 0, 0},
       {1, 1, 1},
       {0, 0, 0},
       2,
       {0.1875f, 0.5f, 0.25f, 0, 0, 0.25f}},
      {"zero scale collapses", {0, 0, 1, 1}, {0, 0, 0}, {0, 1, 1}, {0, 0, 0}, 4, {0, 0, 0, 0, 0, 1}},
  };
  for (const Case& k : cases) {
    for (bool mesh : {false, true}) {
      FxApplyContext c = Layer(k.rect, k.offset, {0, 0, 0}, k.scale);
      FxComposeUvTransform(&c, 0, k.mode, k.pivot, mesh);
      const float* uv = c.layers[0].uv;
      const float* m = c.layers[0].matrix;
      const float got[6] = {mesh ? m[12] : uv[0], mesh ? m[13] : uv[1], mesh ? m[0] : uv[2],
                            mesh ? m[1] : uv[3],  mesh ? m[4] : uv[4],  mesh ? m[5] : uv[5]};
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], k.uv[i], 1e-6f) << k.what << " mesh " << mesh << " [" << i << "]";
      if (mesh) {
        EXPECT_EQ(m[10], 1.0f);
        EXPECT_EQ(m[15], 1.0f);
        EXPECT_EQ(m[2] + m[3] + m[6] + m[7] + m[8] + m[9] + m[11] + m[14], 0.0f);
      }
    }
  }
  // A z rotation by a about the centre turns (u, v) about (0.5, 0.5).
  const float a = 0.7f;
  FxApplyContext c = Layer(whole, {0, 0, 0}, {0, 0, a}, {1, 1, 1});
  FxComposeUvTransform(&c, 0, 7, {0.5f, 0.5f, 0}, false);
  const float* uv = c.layers[0].uv;
  for (float u : {0.0f, 0.3f, 1.0f})
    for (float v : {0.0f, 0.6f, 1.0f}) {
      EXPECT_NEAR(u * uv[2] + v * uv[4] + uv[0], 0.5f + (u - 0.5f) * std::cos(a) + (v - 0.5f) * std::sin(a), 1e-5f);
      EXPECT_NEAR(u * uv[3] + v * uv[5] + uv[1], 0.5f - (u - 0.5f) * std::sin(a) + (v - 0.5f) * std::cos(a), 1e-5f);
    }
}

TEST(FxTexLayers, ComposerModesFollowThePresentChannels) {
  struct Case {
    std::uint32_t offset, rotation, scale, mode;
  };
  const Case cases[] = {{1, 1, 1, 1}, {2, 0, 3, 2}, {0, 4, 5, 3}, {0, 0, 7, 4},
                        {6, 1, 0, 5}, {1, 0, 0, 6}, {0, 2, 0, 7}, {0, 0, 0, 8}};
  for (const Case& k : cases) EXPECT_EQ(FxUvComposerMode(k.offset, k.rotation, k.scale), k.mode);
}

TEST(FxTexLayers, TransformAndColourScaleChannels) {
  // UV rotation from a curve of 90 degrees is stored and applied in radians;
  // the scalar colour scale never drops below 0 while the RGB scale keeps
  // negative values; both layers' composers run.
  fx_tools::Record q = Quad();
  q.words[kRotateMode0] = 4;
  fx_tools::SetCurve(q, 1424 + 32, 1, Key3({0, 0, 90}, 0));
  q.words[kRgbMode0] = 1;
  FxSetVec3(q, 152, -0.5f, 0.25f, 2.0f);
  q.words[kScalarMode0] = 1;
  FxSetFloat(q, 464, -0.5f);
  FxSetFloat(q, 468, 0.2f);
  FxFakeCore core;
  ASSERT_TRUE(Start(&core, q));
  for (std::uint32_t i = 0; i < 2; ++i) {
    core.Birth(i);
    EXPECT_EQ(core.birth_cursor, 12u + 12u + 4u);
    EXPECT_NEAR(core.StreamFloat(i, 8), 1.5707963f, 1e-6f);
    core.Update(i, 0.5f);
    EXPECT_EQ(core.update_cursor, core.birth_cursor);
    const FxApplyContext c = core.Apply(i);
    EXPECT_EQ(core.apply_cursor, core.birth_cursor);
    EXPECT_NEAR(c.layers[0].rotation[2], 1.5707963f, 1e-6f);
    EXPECT_FLOAT_EQ(c.layer_colour_scale[0][0], -0.5f);
    EXPECT_FLOAT_EQ(c.layer_colour_scale[0][2], 2.0f);
    EXPECT_FLOAT_EQ(c.layer_colour_scale[0][3], 0.0f);
    // Layer 1 has no channels: colour scale 1 and the identity matrix.
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(c.layer_colour_scale[1][k], 1.0f);
    EXPECT_FLOAT_EQ(c.layers[1].uv[2], 1.0f);
    EXPECT_FLOAT_EQ(c.layers[1].uv[5], 1.0f);
    // Layer 0 composes the quarter turn about (0, 0).
    EXPECT_NEAR(c.layers[0].uv[3], -1.0f, 1e-6f);
    EXPECT_NEAR(c.layers[0].uv[4], 1.0f, 1e-6f);
  }
}

TEST(FxTexLayers, IntegratingTransformsStepWithTheFrameTime) {
  // Offset with velocity and acceleration (half steps around the move).
  float s[9] = {1, 0, 0, 2, 0, 0, 4, 0, 0};
  FxElementContext c{};
  c.head.stream = reinterpret_cast<std::uint8_t*>(s);
  c.frame_time = 0.5f;
  FxUpdateUvVectorAccel(&c);
  EXPECT_FLOAT_EQ(s[3], 4.0f);
  EXPECT_FLOAT_EQ(s[0], 1.0f + 3.0f * 0.5f);
  EXPECT_EQ(c.head.cursor, 36u);
  float v[6] = {1, 1, 1, -2, 0, 2};
  c.head = {};
  c.head.stream = reinterpret_cast<std::uint8_t*>(v);
  FxUpdateUvVectorVelocity(&c);
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[2], 2.0f);
  EXPECT_EQ(c.head.cursor, 24u);
}

// Data a layer cannot use is refused when the effect is opened.
TEST(FxTexLayers, UnusableLayerDataIsRefusedOnOpen) {
  struct Case {
    const char* what;
    std::uint32_t layer;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> words;  // offsets from the layer's parameters
    bool accepted;
  };
  const Case cases[] = {
      {"pattern mode beyond the table", 0, {{0, 13}, {8, 1}}, false},
      {"flip mode beyond the table", 1, {{4, 9}}, false},
      {"offset mode beyond the table", 0, {{32, 8}}, false},
      {"rotation mode beyond the table", 1, {{36, 8}}, false},
      {"scale mode beyond the table", 0, {{40, 8}}, false},
      {"rgb scale mode beyond the table", 1, {{24, 4}}, false},
      {"scalar scale mode beyond the table", 0, {{28, 4}}, false},
      {"grid with period 0", 0, {{0, 3}, {8, 0}, {20, 1}}, false},
      {"grid with negative frames", 1, {{0, 9}, {8, 1}, {20, 0xFFFFFFFF}}, false},
      {"grid whose cell overflows", 0, {{0, 12}, {8, 65536}, {20, 65536}}, false},
      {"sequence with period 0", 0, {{0, 1}, {8, 0}}, false},
      {"unused period 0", 0, {{0, 0}, {8, 0}}, true},
      {"grid with period and frames 1", 1, {{0, 7}, {8, 1}, {20, 1}}, true},
      {"last modes", 0, {{0, 12}, {4, 8}, {8, 1}, {20, 1}, {24, 3}, {28, 3}, {32, 7}, {36, 7}, {40, 7}}, true},
  };
  for (const Case& k : cases) {
    fx_tools::Record q = Quad();
    for (const auto& [at, value] : k.words) q.words[316 + 44 * k.layer + at] = value;
    std::vector<std::uint8_t> blob;
    std::uint32_t at = 0;
    EXPECT_EQ(Open(&blob, &at, q), k.accepted) << k.what;
  }
  // Pattern tables: durations below 1 and counts beyond the entry array.
  fx_tools::Record q = Quad();
  q.words[kUvMode0 + 44] = 2;
  q.words[kPeriod0 + 44] = 1;
  fx_tools::SetUvPattern(q, kPattern0 + 16, true, {{1, 0, 0, 1, 1}, {0, 0, 0, 1, 1}});
  std::vector<std::uint8_t> blob;
  std::uint32_t at = 0;
  EXPECT_FALSE(Open(&blob, &at, q)) << "duration 0";
  fx_tools::SetUvPattern(q, kPattern0 + 16, true, {{1, 0, 0, 1, 1}, {2, 0, 0, 1, 1}});
  ASSERT_TRUE(Open(&blob, &at, q));
  Bytes b = fx_tools::WriteEffectData(InRoot(q));
  const std::uint32_t root_size = b[0x64] | b[0x65] << 8 | b[0x66] << 16 | b[0x67] << 24;
  const std::size_t count_at = 0x60 + root_size + kPattern0 + 16 + 2;
  b.at(count_at) = 0xFF;
  b.at(count_at + 1) = 0x7F;
  EXPECT_FALSE(FxPrepareEffectData(b.data(), b.size(), "test")) << "entry count beyond the array";
}

}  // namespace

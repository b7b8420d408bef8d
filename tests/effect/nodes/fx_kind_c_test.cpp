/*
 * Builds oriented-quad records in memory, turns them into a fake core, an apply context or a
 * complete node, and compares the results with values worked out by hand. The corner and stream
 * tests go from a record through MakeCore to Birth, Update and Apply, where the three cursors must
 * agree with the element's state size. The vertex tests fill an apply context directly and read
 * the builder's output bytes back at fixed offsets. The node tests open a record in a build area,
 * create the node from it, and check the material, the program request or the draw loop's
 * requests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect/fx_build_context.h"
#include "effect/fx_data.h"
#include "effect/fx_fake_core.h"
#include "effect/fx_pack_fixture.h"
#include "effect/fx_parse.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_record.h"
#include "effect/nodes/fx_draw_fixture.h"
#include "effect/nodes/fx_draw_node.h"
#include "effect/nodes/fx_kind_b.h"
#include "effect/nodes/fx_kind_c.h"

namespace {

using namespace fx_kind_c;
using fx_draw_fixture::Build;

// A group holding one oriented-quad record; `core` builds the quad's programs
// from `kind`.
bool MakeCore(FxFakeCore* core, const fx_tools::Record& quad, const FxKindChannels& kind, std::uint32_t seed = 3) {
  // The quad becomes child 0 of a root record. A false result means that the blob could not be
  // written or the core not created, so callers assert on it before they touch the core.
  fx_tools::Record root;
  root.words[fx_kind_a::kOrientation] = 1;
  root.children = {quad};
  std::vector<std::uint8_t> blob;
  if (!FxFakeBlob(&blob, root)) return false;
  // The quad's place is looked up in the written blob, root offset first and then child 0, because
  // the core takes a blob offset and not the record struct.
  const std::uint32_t at = FxRecordChild(blob.data(), blob.size(), FxEffectRootOffset(blob.data(), blob.size()), 0);
  return core->Create(blob, 2, seed, kind, at);
}

// Asks the selector about a zeroed record in which just the source and the two half sizes are set,
// so the answer cannot depend on a leftover field.
std::uint32_t CornerModeOf(std::uint32_t source, float w, float h) {
  std::uint8_t record[2128] = {};
  std::memcpy(record + kCornerSource, &source, 4);
  std::memcpy(record + kHalfWidth, &w, 4);
  std::memcpy(record + kHalfHeight, &h, 4);
  FxInstallCursor cursor{};
  cursor.record = record;
  return FxKindCSelectCornerMode(cursor);
}

// Source 0 splits on the half size: both values within 1e-6 of 1 give mode 1, and one value
// outside is enough for mode 2. Source 1 gives 3 and the larger sources tried give 4, all-ones
// included, so the source has to be compared as unsigned. The zero half sizes in the last call
// show that mode 4 ignores them.
TEST(FxKindCCorners, ModeFromTheSourceAndTheHalfSize) {
  EXPECT_EQ(CornerModeOf(0, 1.0f, 1.0f), 1u);
  EXPECT_EQ(CornerModeOf(0, 1.0f, 1.0000005f), 1u) << "within 1e-6 counts as 1";
  EXPECT_EQ(CornerModeOf(0, 2.0f, 1.0f), 2u);
  EXPECT_EQ(CornerModeOf(0, 1.0f, 0.999f), 2u);
  EXPECT_EQ(CornerModeOf(1, 1.0f, 1.0f), 3u);
  EXPECT_EQ(CornerModeOf(7, 1.0f, 1.0f), 4u);
  EXPECT_EQ(CornerModeOf(0xFFFFFFFFu, 0.0f, 0.0f), 4u);
}

// With this as the sole channel, element_bytes and the cursors count corner state and nothing
// else, which is why the tests below can expect exactly 0, 8 or 32 bytes.
constexpr FxChannel kCornerChannels[] = {{"corner_source", kCornerSource, FxChannelSource::kDerived,
                                          kFxKindCCornerModes, kFxKindCCornerModeCount, &FxKindCSelectCornerMode}};
// The 1 is the number of entries in kCornerChannels and has to change along with that array.
constexpr FxKindChannels kCornerKind = {kCornerChannels, 1};

// The z is compared exactly while x and y get a tolerance: a corner program has to leave the quad
// flat at 0, whatever z the record holds.
void ExpectCorners(const FxApplyContext& a, const float (&want)[4][2], const std::string& what) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a.corners[i][0], want[i][0], 1e-6f) << what << " corner " << i;
    EXPECT_NEAR(a.corners[i][1], want[i][1], 1e-6f) << what << " corner " << i;
    EXPECT_EQ(a.corners[i][2], 0.0f) << what << " corner " << i;
  }
}

// The bytes column is the state per element: none for the unit square, two floats for a constant
// or animated half size, and eight floats (four corners of x and y) for free corners. A half size
// (w, h) spreads to (-w, h), (-w, -h), (w, -h), (w, h).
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
    // The free corners are filled in for all sources, so a source that read the wrong fields would
    // show -3 or 7 where it should not. The z of 99 is a marker that must not reach the output.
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
    // Birth, update and apply each have to step over the same number of bytes. If one fell short,
    // the channel after it in a longer table would read this channel's state as its own.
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
    // The index i follows the drawing order, top-left, bottom-left, bottom-right, top-right;
    // kCornerBase and kCornerRange turn it into the record's own order.
    FxSetVec3(r, kCornerBase[i], base[i][0], base[i][1], 0);
    FxSetVec3(r, kCornerRange[i], range[i][0], range[i][1], 0);
  }
  FxFakeCore core;
  ASSERT_TRUE(MakeCore(&core, r, kCornerKind, 11));
  core.Birth(0);
  // Seeded with the same 11 as the core, this generator replays the draws made at birth. The match
  // holds only while the corner channel is the first to draw.
  FxRandom ref;
  ref.Seed(11);
  float want[4][2];
  // The loops must draw in the order of the test's name, since a swap would pair draws with the
  // wrong range. A draw f lands at base + (2f - 1) * range: for the top-left x, f = 0.75 gives -1
  // + 0.75 * 2 * 0.5 - 0.5 = -0.75.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) want[i][j] = base[i][j] + ref.Float() * 2 * range[i][j] - range[i][j];
  // The update must leave the drawn corners alone; a second draw here would move them away from
  // the replayed values.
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
    // Keys are handed over as raw bytes, so each struct is appended exactly as it lies in memory.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&k);
    keys.insert(keys.end(), p, p + sizeof k);
  }
  fx_tools::SetCurve(c, kHalfSizeCurve, 2, keys);
  FxFakeCore animated;
  ASSERT_TRUE(MakeCore(&animated, c, kCornerKind));
  animated.Birth(0);
  // Applied before any update on purpose: birth stores a zero half size, and the first curve value
  // appears only with the first update.
  ExpectCorners(animated.Apply(0), {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, "born zero");
  // At age 0.25 the half width is 1 + 0.25 * (3 - 1) = 1.5 and the half height 2 + 0.25 * (6 - 2)
  // = 3.
  animated.Update(0, 0.25f);
  ExpectCorners(animated.Apply(0), {{-1.5f, 3}, {-1.5f, -3}, {1.5f, -3}, {1.5f, 3}}, "a quarter of the life");
}

// A common starting point with just the type and the enabled word set, so that what a test
// observes comes from the fields it adds.
fx_tools::Record QuadRecord() {
  fx_tools::Record r;
  r.type = 2;
  r.words[kEnabled] = 1;
  return r;
}

// Record fields are kept as 32-bit words keyed by their offset, so a byte is merged into the word
// around it and the other three bytes survive. For at = 6 and v = 1, the word at 4 has bits 16 to
// 23 cleared and 0x10000 put in.
void SetByte(fx_tools::Record& r, std::uint32_t at, std::uint8_t v) {
  std::uint32_t& w = r.words[at & ~3u];
  w = (w & ~(0xFFu << (8 * (at & 3)))) | std::uint32_t(v) << (8 * (at & 3));
}

// Copies the bytes instead of casting the pointer, since a byte buffer promises neither float
// alignment nor legal access through a float pointer.
float F(const std::uint8_t* v, std::uint32_t at) {
  float f;
  std::memcpy(&f, v + at, 4);
  return f;
}
std::uint32_t U(const std::uint8_t* v, std::uint32_t at) {
  std::uint32_t u;
  std::memcpy(&u, v + at, 4);
  return u;
}

// Sends the record through the writer and the opener, so the mode limits are tested on stored
// data. The root keeps its defaults, which leaves the quad's own fields as the reason for a
// refusal.
bool Opens(const fx_tools::Record& quad) {
  fx_tools::Effect e;
  e.root.children = {quad};
  const Bytes b = fx_tools::WriteEffectData(e);
  std::vector<std::uint8_t> blob(b.begin(), b.end());
  return FxPrepareEffectData(blob.data(), blob.size(), "test");
}

// Where a mode has a pair of rows, they sit on both sides of its limit: the last accepted value
// and the first refused one. The all-ones orientation type would pass a signed comparison as -1,
// so it is listed as well.
TEST(FxKindC, OpenRefusesModesBeyondTheirTables) {
  struct Case {
    std::uint32_t at, value;
    bool opens;
  } cases[] = {
      {kColourMode, 36, true},
      {kColourMode, 37, false},
      {kOrientationType, 5, true},
      {kOrientationType, 6, false},
      {kOrientationType, 0xFFFFFFFF, false},
      {kCornerSource, 7, true},
      {kScaleMode, 28, true},
      {kScaleMode, 29, false},
      {kLayer0Params, 12, true},
      {kLayer0Params, 13, false},
      {kLayer1Params + 4, 9, false},
  };
  for (const Case& k : cases) {
    fx_tools::Record r = QuadRecord();
    r.words[k.at] = k.value;
    // The periods are set for value 13 too, so that its refusal is due to the mode and not to a
    // period of zero.
    if (k.at == kLayer0Params) r.words[kLayer0Params + 8] = 1;  // the grids step by a period of at least 1
    if (k.at == kLayer0Params) r.words[kLayer0Params + 20] = 1;
    EXPECT_EQ(Opens(r), k.opens) << "field " << k.at << " value " << k.value;
  }
}

TEST(FxKindC, ChannelsShareOneStreamInProgramOrder) {
  // Scale (12), translate (12), free corners (32), a motion orientation (24),
  // one UV pattern (8), alpha (4) and four random corner colours (48).
  fx_tools::Record r = QuadRecord();
  r.words[kScaleMode] = 2;
  r.words[kTranslateMode] = 2;
  r.words[kCornerSource] = 3;
  r.words[kOrientationType] = 4;
  r.words[kLayer0Params] = 3;
  r.words[kLayer0Params + 8] = 1;
  r.words[kLayer0Params + 20] = 1;
  r.words[kAlphaMode] = 2;
  r.words[kColourMode] = 20;
  FxSetVec3(r, kScale, 1, 1, 1);
  FxSetVec3(r, kTranslate, 1, 2, 3);
  FxSetFloat(r, kAlphaBase, 0.5f);
  // The bases form a unit square, so zero corners after Apply can only be the work of the
  // orientation and not of empty bases. Had the corner channel run last, it would have put values
  // of 1 and -1 back.
  for (int i = 0; i < 4; ++i)
    FxSetVec3(r, kCornerBase[i], i == 0 || i == 1 ? -1.0f : 1.0f, i == 0 || i == 3 ? 1.0f : -1.0f, 0);
  FxFakeCore core;
  ASSERT_TRUE(MakeCore(&core, r, kFxKindCChannels));
  EXPECT_EQ(core.element_bytes(), 12u + 12 + 32 + 24 + 8 + 4 + 48);
  core.Birth(0);
  core.Update(0, 0.1f);
  const FxApplyContext a = core.Apply(0);
  // The seven channels add up to 140 bytes. Each pass starts at the front of the stream and must
  // end exactly there, which a skipped or differently ordered program with another size would
  // upset.
  EXPECT_EQ(core.birth_cursor, core.element_bytes());
  EXPECT_EQ(core.update_cursor, core.element_bytes());
  EXPECT_EQ(core.apply_cursor, core.element_bytes());
  // The element did not move since its birth at (1, 2, 3): the motion
  // orientation collapses the quad, which shows the builder ran after the corners.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(a.corners[i][j], 0.0f);
  EXPECT_FLOAT_EQ(a.alpha, 0.5f);
  // Orientation without motion state: the builder turns this frame's corners.
  fx_tools::Record e = QuadRecord();
  e.words[kCornerSource] = 0;
  FxSetFloat(e, kHalfWidth, 2.0f);
  FxSetFloat(e, kHalfHeight, 1.0f);
  e.words[kOrientationType] = 1;
  e.words[kRotateMode] = 1;
  // The record holds degrees: 90 here comes out as the quarter turn checked at the end of the
  // test.
  FxSetVec3(e, kRotate, 0, 0, 90);
  e.words[kScaleMode] = 1;
  FxSetVec3(e, kScale, 1, 1, 1);
  FxSetVec3(e, fx_kind_c::kPivot, 0, 1, 0);
  FxFakeCore turned;
  ASSERT_TRUE(MakeCore(&turned, e, kFxKindCChannels));
  turned.Birth(0);
  turned.Update(0, 0.1f);
  const FxApplyContext t = turned.Apply(0);
  // Top-right (2, 1) plus the pivot (0, 1) is (2, 2), turned a quarter about Z: (-2, 2).
  EXPECT_NEAR(t.corners[3][0], -2.0f, 1e-5f);
  EXPECT_NEAR(t.corners[3][1], 2.0f, 1e-5f);
}

// An apply context after the orientation: corners A (top-left), B
// (bottom-left), C (bottom-right), D (top-right) as offsets from (10, 20, 30).
FxApplyContext DrawnContext() {
  FxApplyContext c{};
  const float corners[4][3] = {{-1, 2, 0}, {-1, -2, 0}, {1, -2, 0}, {1, 2, 0}};
  std::memcpy(c.corners, corners, sizeof corners);
  FxPut(c.element_position, {10, 20, 30});
  // The second corner goes out of range on both sides to show the clamp: 1.5 packs as 255 and -0.5
  // as 0. Fractions are cut and not rounded: 0.5 * 255 = 127.5 gives 127, 0.25 gives 63, and the
  // alpha 0.999 gives 254 instead of 255.
  const float colours[4][3] = {{1.0f, 0.5f, 0.25f}, {1.5f, -0.5f, 0}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) FxPut(c.colour[i], FxV(colours[i]));
  c.alpha = 0.999f;
  // Comes before the UVs and scales below so that it cannot undo them. It also supplies layer 1's
  // colour scale of 1, which the vertex test reads at byte 48.
  FxResetTexLayers(&c);
  // An origin followed by two steps, across and down. The bottom-right corner takes both: (0.25,
  // 0.5) + (0.25, 0) + (0, 0.25) = (0.5, 0.75), while the top-left one is the origin itself.
  const float uv0[6] = {0.25f, 0.5f, 0.25f, 0, 0, 0.25f};
  std::memcpy(c.layers[0].uv, uv0, sizeof uv0);
  const float uv1[6] = {0, 0, 1, 0, 0, 1};
  std::memcpy(c.layers[1].uv, uv1, sizeof uv1);
  const float scale0[4] = {0.5f, 0.6f, 0.7f, 0.8f};
  std::memcpy(c.layer_colour_scale[0], scale0, sizeof scale0);
  return c;
}

TEST(FxKindC, BuilderWritesSixVerticesWithTheirCornersColours) {
  FxApplyContext c = DrawnContext();
  // A stride of 64 is 16 bytes of position and colour plus 24 for each of two layers, 8 of UV and
  // 16 of colour scale. The spare bytes at the end keep their fill unless the builder runs past
  // its sixth vertex.
  std::vector<std::uint8_t> out(6 * 64 + 8, 0xEE);
  EXPECT_EQ(FxKindCDrawRecordTwoTexAlt(&c, out.data(), 64), out.data() + 6 * 64);
  EXPECT_EQ(out[6 * 64], 0xEE) << "nothing past the six vertices";
  const FxVec3 world[4] = {{9, 22, 30}, {9, 18, 30}, {11, 18, 30}, {11, 22, 30}};
  // Packed red, green, blue, alpha in memory order, clamped and truncated.
  const std::uint32_t colour[4] = {255u | 127u << 8 | 63u << 16 | 254u << 24, 255u | 254u << 24,
                                   255u << 16 | 254u << 24, 127u | 127u << 8 | 127u << 16 | 254u << 24};
  const float uv0[4][2] = {{0.25f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.75f}, {0.5f, 0.5f}};
  const float uv1[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  // Two triangles, A B C and D A C, share the diagonal from A to C. Both run counter-clockwise as
  // seen with x to the right and y up, so reordering one of them would flip its winding.
  const int corner_of[6] = {0, 1, 2, 3, 0, 2};  // A, B, C, D, A, C
  for (int v = 0; v < 6; ++v) {
    const std::uint8_t* o = out.data() + 64 * v;
    const int k = corner_of[v];
    EXPECT_FLOAT_EQ(F(o, 0), world[k].x) << "vertex " << v;
    EXPECT_FLOAT_EQ(F(o, 4), world[k].y) << "vertex " << v;
    EXPECT_FLOAT_EQ(F(o, 8), world[k].z) << "vertex " << v;
    EXPECT_EQ(U(o, 12), colour[k]) << "vertex " << v;
    EXPECT_FLOAT_EQ(F(o, 16), uv0[k][0]) << "vertex " << v;
    EXPECT_FLOAT_EQ(F(o, 20), uv0[k][1]) << "vertex " << v;
    EXPECT_FLOAT_EQ(F(o, 24), 0.5f);
    EXPECT_FLOAT_EQ(F(o, 36), 0.8f);
    EXPECT_FLOAT_EQ(F(o, 40), uv1[k][0]) << "vertex " << v;
    EXPECT_FLOAT_EQ(F(o, 44), uv1[k][1]) << "vertex " << v;
    EXPECT_FLOAT_EQ(F(o, 48), 1.0f);
  }
  // The builder writes the alpha back into its context's colours, so the context is not read-only
  // input and the frame checks below take a fresh one for each call.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c.colour[i][3], 0.999f) << "each corner's alpha is the element's";

  // Combine mode 5: after the layers (or the colour, untextured) the quad's
  // own frame: normal, tangent along the top edge, binormal up the left edge.
  for (std::uint32_t layers : {0u, 2u}) {
    FxApplyContext f = DrawnContext();
    // The context is the same as in the call above, so the 36 bytes added to the stride are what
    // asks for the frame: nine floats after the layers, giving 52 bytes without textures and 100
    // with two.
    const std::uint32_t stride = 16 + 24 * layers + 36;
    std::vector<std::uint8_t> frame(6 * stride, 0xEE);
    (layers ? FxKindCDrawRecordTwoTexAlt : FxKindCDrawRecordNoTexAlt)(&f, frame.data(), stride);
    // The tangent is D - A = (2, 0, 0) and the binormal A - B = (0, 4, 0), both brought to unit
    // length; their cross product is the normal (0, 0, 1).
    const float want[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    for (int v = 0; v < 6; ++v)
      for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(F(frame.data() + v * stride, 16 + 24 * layers + 4 * i), want[i]) << layers << " " << v;
  }
}

// Without a first layer the count is 0. Combine mode 0 uses the first layer alone, even when a
// second is named; the other modes listed need both names and otherwise fall back to 0, not to 1.
// The stride is 16 + 24 per counted texture, plus 36 in combine mode 5 even when no texture
// counts.
TEST(FxKindC, TextureCountDecidesStrideAndBuilder) {
  struct Case {
    const char *layer0, *layer1;  // null: no name
    std::uint32_t combine, count, stride;
    FxDrawBuilder builder;
  };
  const Case cases[] = {
      {nullptr, "b", 0, 0, 16, &FxKindCDrawRecordNoTexAlt}, {"a", nullptr, 0, 1, 40, &FxKindCDrawRecordOneTexAlt},
      {"a", "b", 0, 1, 40, &FxKindCDrawRecordOneTexAlt},    {"a", nullptr, 2, 0, 16, &FxKindCDrawRecordNoTexAlt},
      {"a", "b", 1, 2, 64, &FxKindCDrawRecordTwoTexAlt},    {"a", "b", 5, 2, 100, &FxKindCDrawRecordTwoTexAlt},
      {"a", nullptr, 5, 0, 52, &FxKindCDrawRecordNoTexAlt},
  };
  for (const Case& k : cases) {
    fx_tools::Record q = QuadRecord();
    if (k.layer0) q.names[kLayer0Name] = k.layer0;
    if (k.layer1) q.names[kLayer1Name] = k.layer1;
    q.words[kCombine] = k.combine;
    Build b;
    ASSERT_TRUE(b.Open(q, {"a", "b"}));
    const std::string what = std::string(k.layer0 ? k.layer0 : "-") + "/" + (k.layer1 ? k.layer1 : "-") + "/" +
                             std::to_string(k.combine);
    EXPECT_EQ(FxKindCTextureCount(&b.context, b.record), k.count) << what;
    EXPECT_EQ(FxKindCVertexBytes(&b.context, b.record), k.stride) << what;
    EXPECT_EQ(FxKindCPickDrawRecord(&b.context, b.record), k.builder) << what;
    FxDrawNode node{};
    ASSERT_TRUE(FxKindCCreate(&b.context, b.record, &node, 4)) << what;
    EXPECT_EQ(node.material.vertex_stride, k.stride);
    // The 18 is six vertices for each of 1 * 3 elements.
    EXPECT_EQ(FxVertexWorkSize(&node, 1, 3), 18 * k.stride);
  }
}

// The vertex bytes are 10 elements * 6 vertices * the stride: 64 gives 3840 and 100 gives 6000.
// The sort arrays take 8 bytes per element.
TEST(FxKindC, CountingCreationAndSortArrays) {
  // Capacity 10, two textures, combine mode 1, sorted: 3840 vertex bytes, one
  // program request, 80 bytes of sort arrays; combine mode 5: 6000.
  for (std::uint32_t combine : {1u, 5u}) {
    fx_tools::Record q = QuadRecord();
    q.names[kLayer0Name] = "a";
    q.names[kLayer1Name] = "b";
    q.words[kCombine] = combine;
    SetByte(q, kSorted, 1);
    Build b;
    ASSERT_TRUE(b.Open(q, {"a", "b"}));
    EXPECT_EQ(FxKindCReserve(&b.context, b.record, 3, 10), 80u);
    EXPECT_EQ(b.context.vertex_bytes, combine == 1 ? 3840u : 6000u);
    EXPECT_EQ(b.context.second_extra, FxProgramRequestBytes());
    EXPECT_EQ(b.context.draw_totals[kFxCountDrawEntries], 1u);
    EXPECT_EQ(b.context.draw_node_count, 1u);
    // The counters add up over calls. The first reservation left one draw entry and this one adds
    // ten, which makes 11.
    b.context.element_sort = 1;
    FxKindCReserve(&b.context, b.record, 3, 10);
    EXPECT_EQ(b.context.draw_totals[kFxCountDrawEntries], 11u) << "one entry per element when sorted globally";
  }

  fx_tools::Record q = QuadRecord();
  q.names[kLayer0Name] = "a";
  q.names[kLayer1Name] = "b";
  q.words[kCombine] = 2;
  q.words[kBlend] = 3;
  q.words[kDepthTest] = 5;
  q.words[kAlphaFunction] = 2;
  SetByte(q, kAlphaTestOn, 1);
  SetByte(q, kDepthWrite, 1);
  FxSetFloat(q, kAlphaReference, 0.25f);
  q.words[kAddress0] = 1;
  q.words[kAddress1] = 2;
  q.words[kFilter1] = 1;
  // Each offset gets its own value from 1 to 9, so a material field filled from the wrong place
  // shows a wrong number: 232 feeds specular[0] with 2, 580 the softness with 6, and 956
  // distortion_mid[2] with 9.
  const std::uint32_t params[9] = {556, 232, 236, 240, 560, 580, 948, 952, 956};
  for (int i = 0; i < 9; ++i) FxSetFloat(q, params[i], float(i + 1));
  Build b;
  // The area is exactly one program request long, which proves that creation needs no more; the
  // case with one byte less proves that it needs no less.
  ASSERT_TRUE(b.Open(q, {"a", "b"}, FxProgramRequestBytes()));
  FxDrawNode node{};
  ASSERT_TRUE(FxKindCCreate(&b.context, b.record, &node, 4));
  const FxMaterial& m = node.material;
  EXPECT_EQ(m.blend, 3u);
  EXPECT_EQ(m.depth_function, 5u);
  EXPECT_EQ(m.alpha_function, 2u);
  EXPECT_FLOAT_EQ(m.alpha_reference, 0.25f);
  EXPECT_EQ(m.alpha_test, 1);
  EXPECT_EQ(m.depth_write, 1);
  EXPECT_EQ(m.cull, 0);
  EXPECT_EQ(m.primitive, 1u);
  EXPECT_EQ(m.vertex_stride, 64u);
  EXPECT_EQ(node.vertices_per_element, 6u);
  EXPECT_FLOAT_EQ(m.fog_amount, 1.0f);
  EXPECT_FLOAT_EQ(m.specular[0], 2.0f);
  EXPECT_FLOAT_EQ(m.softness, 6.0f);
  EXPECT_FLOAT_EQ(m.distortion_mid[2], 9.0f);
  EXPECT_FLOAT_EQ(m.distortion_mid[3], 0.0f);
  EXPECT_STREQ(m.texture[0].name, "a");
  EXPECT_EQ(m.texture[0].address, 1u);
  EXPECT_STREQ(m.texture[1].name, "b");
  EXPECT_EQ(m.texture[1].address, 2u);
  EXPECT_EQ(m.texture[1].filter, 1u);
  EXPECT_NE(m.texture[1].holder, nullptr);
  ASSERT_NE(node.shader, nullptr);
  EXPECT_EQ(node.shader->program_class, std::uint32_t(kFxProgramOrientedQuad));
  EXPECT_EQ(node.shader->point_sprite, 0);
  EXPECT_EQ(node.shader->record, b.at);
  // The material points into the request itself and not at a copy, so the request's memory has to
  // stay in place for as long as the material is used.
  EXPECT_EQ(m.program, &node.shader->program);

  // One byte short of a request: creation fails and links nothing.
  Build short_area;
  ASSERT_TRUE(short_area.Open(q, {"a", "b"}, FxProgramRequestBytes() - 1));
  // Counted after opening and before creating, so an equal count afterwards shows that the failed
  // call left no entry in the resource ring.
  const std::size_t links = FxRingCount(&short_area.resources);
  FxDrawNode failed{};
  EXPECT_FALSE(FxKindCCreate(&short_area.context, short_area.record, &failed, 4));
  EXPECT_EQ(FxRingCount(&short_area.resources), links);

  // Nodes are carved from work areas that are not cleared: creation leaves
  // nothing of what was there in the material, an unnamed layer included.
  fx_tools::Record one = QuadRecord();
  one.names[kLayer0Name] = "a";
  Build reused;
  ASSERT_TRUE(reused.Open(one, {"a", "b"}));
  FxDrawNode dirty;
  // Fills pointers and counters alike with a non-zero pattern, so the null and zero checks below
  // pass only for fields that creation really wrote. The cast tells the compiler that overwriting
  // the struct bytewise is intended.
  std::memset(static_cast<void*>(&dirty), 0xAB, sizeof dirty);
  ASSERT_TRUE(FxKindCCreate(&reused.context, reused.record, &dirty, 4));
  const FxTextureBinding& unnamed = dirty.material.texture[1];
  EXPECT_EQ(unnamed.name, nullptr);
  EXPECT_EQ(unnamed.holder, nullptr);
  EXPECT_EQ(unnamed.address, 0u);
  EXPECT_EQ(unnamed.filter, 0u);
  EXPECT_EQ(unnamed.special, 0);
  EXPECT_NE(dirty.material.texture[0].holder, nullptr);
  EXPECT_EQ(dirty.material.unused_word, 0u);

  // Sort arrays: a sorted node of capacity 0 fails, an unsorted one needs none.
  fx_tools::Record s = QuadRecord();
  SetByte(s, kSorted, 1);
  Build sorted;
  ASSERT_TRUE(sorted.Open(s));
  FxDrawNode sn{};
  EXPECT_FALSE(FxKindCBindResources(&sorted.context, sorted.record, &sn, 0));
  EXPECT_TRUE(FxKindCBindResources(&sorted.context, sorted.record, &sn, 10));
  EXPECT_NE(sn.sort_index, nullptr);
  Build plain;
  ASSERT_TRUE(plain.Open(QuadRecord()));
  // The node still holds the arrays bound just before, so only the return value says anything
  // about the unsorted record.
  EXPECT_TRUE(FxKindCBindResources(&plain.context, plain.record, &sn, 0));
}

TEST(FxKindC, ProgramRequestsSelectTheOrientedQuadRows) {
  // Numbered as the camera-facing quads' rows from kind C's own fields: the
  // alpha-test byte (1), the renderer flag (2), parameter +556 (4), variant
  // flags +1864 (8) and +1860 (16); textured 224 plus a slot per combine mode.
  struct Case {
    std::uint8_t alpha_test, flag;
    float p0;
    std::uint32_t variant2, variant1, combine;
    bool textured;
    std::int32_t index;
  };
  // The second row adds all five flags: 1 + 2 + 4 + 8 + 16 = 31. The fourth is 224 + 96 for
  // combine mode 1, + 1 for the alpha test. The last is 224 + 192 for mode 6, + 2 for the renderer
  // flag; its variant value of 2 adds nothing, so that flag counts at 1 and not at every non-zero
  // value.
  const Case cases[] = {{0, 0, 0, 0, 0, 0, false, 0},  {1, 1, 0.5f, 1, 1, 0, false, 31},
                        {0, 0, 0, 0, 0, 0, true, 224}, {1, 0, 0, 0, 0, 1, true, 225 + 96},
                        {0, 0, 0, 0, 0, 5, true, 384}, {0, 1, 0, 2, 0, 6, true, 418}};
  // The pack is installed from a view of these files, so they are declared outside the loop and
  // stay alive until after the uninstall.
  fx_pack_fixture::PackFiles files;
  ASSERT_TRUE(FxInstallShaderPack(FxGetShaderPackHolder(), files.View()));
  for (const Case& k : cases) {
    fx_tools::Record q = QuadRecord();
    SetByte(q, kAlphaTestOn, k.alpha_test);
    SetByte(q, kRendererFlag, k.flag);
    FxSetFloat(q, kRendererB, k.p0);
    q.words[kVariant1] = k.variant2;
    q.words[kVariant0] = k.variant1;
    q.words[kCombine] = k.combine;
    if (k.textured) {
      q.names[kLayer0Name] = "a";
      // A combine mode above 0 needs both names; with one, the texture count would drop to 0 and
      // the case would no longer be a textured one.
      if (k.combine) q.names[kLayer1Name] = "b";
    }
    Build b;
    ASSERT_TRUE(b.Open(q, {"a", "b"}));
    FxDrawNode node{};
    ASSERT_TRUE(FxKindCCreate(&b.context, b.record, &node, 1));
    EXPECT_EQ(FxTechniqueIndex(node.shader), k.index) << k.index;
    // The row's vertex layout is the one the oriented-quad builder writes.
    const FxTechniqueRow row = FxSelectTechnique(node.shader);
    ASSERT_NE(row.layout, -1) << k.index;
    EXPECT_EQ(FxVertexLayoutStride(row.layout), node.material.vertex_stride) << k.index;
  }
  // The holder is shared and not local to this test, so a pack left in it would be visible to
  // tests that run later.
  FxUninstallShaderPack(FxGetShaderPackHolder());
}

TEST(FxKindC, ScreenOrientedUnitSquareDrawsTheCameraFacingQuad) {
  // Unit square, no pivot: orientation mode 6 gives the same vertex positions
  // as the camera-facing quad with the same position, angles, own scale and
  // inherited scale; mode 5 does too when the inherited x and y are equal.
  struct Case {
    FxQuadOrientBuilder builder;
    FxVec3 parent_scale;
  };
  // Mode 5 scales along the screen's axes after the roll. With 1.5 and 0.5 and a roll of 0.7 it
  // would shear the quad, whereas equal x and y give the same result before or after the turn.
  // Mode 6 scales along the quad's own axes first and can take unequal values.
  const Case cases[] = {{&FxKindCOrientScreenScaleFirst, {1.5f, 0.5f, 2}}, {&FxKindCOrientScreen, {1.5f, 1.5f, 2}}};
  const float rolls[] = {0.0f, 0.7f, -2.1f};
  for (const Case& k : cases)
    for (float roll : rolls) {
      FxDrawPass pass{};
      // A tilted orthonormal camera with right (0, 0, -1), up (0.6, 0.8, 0), forward (0.8, -0.6,
      // 0) and position (1, 2, 3). A builder that used world axes or mixed up two rows would not
      // match.
      const float camera[16] = {0, 0, -1, 0, 0.6f, 0.8f, 0, 0, 0.8f, -0.6f, 0, 0, 1, 2, 3, 1};
      std::memcpy(pass.camera, camera, sizeof camera);
      float parent_scale[3];
      FxPut(parent_scale, k.parent_scale);
      FxApplyContext c{};
      c.draw_pass = &pass;
      c.parent_scale = parent_scale;
      FxPut(c.element_position, {4, 5, 6});
      FxPut(c.rotation, {0.3f, -0.2f, roll});
      FxPut(c.scale, {2, 3, 1});
      // The same scale goes in through the pointer and through this field, so both kinds work from
      // equal input whichever of the two they read.
      FxPut(c.inherited_scale, k.parent_scale);
      FxResetTexLayers(&c);
      // Copied before the corners and the orientation are applied, so the camera-facing builder
      // starts from the plain position, angles and scales.
      FxApplyContext b = c;
      FxApplyQuadCornersUnit(&c);
      k.builder(&c, nullptr);
      std::vector<std::uint8_t> vc(6 * 16), vb(6 * 16);
      FxKindCDrawRecordNoTexAlt(&c, vc.data(), 16);
      FxKindBDrawRecordNoTexAlt(&b, vb.data(), 16);
      for (int v = 0; v < 6; ++v)
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(F(vc.data() + 16 * v, 4 * i), F(vb.data() + 16 * v, 4 * i), 1e-5f)
              << (k.builder == &FxKindCOrientScreen ? "mode 5" : "mode 6") << " roll " << roll;
    }
}

// A drawn kind C node of the record, built with one slot of four elements, two
// of them born and stepped.
struct DrawnQuad {
  // Declared ahead of the drawn node, and so destroyed after it, because the node is created from
  // this build.
  Build build;
  fx_draw_fixture::DrawnNode drawn;
  bool Make(const fx_tools::Record& q) {
    if (!build.Open(q, {"a", "b"}, 4096)) return false;
    if (!drawn.Create(&build, build.at, 4, 5, true)) return false;
    drawn.Run(2, 3, 1.0f / 30.0f);
    return true;
  }
};

TEST(FxKindC, NodeDrawsOnlyWhenAllItsVerticesFit) {
  fx_tools::Record q = QuadRecord();
  q.names[kLayer0Name] = "a";
  q.words[kScaleMode] = 1;  // unit scale
  q.words[kOrientationType] = 1;
  DrawnQuad d;
  ASSERT_TRUE(d.Make(q));
  // Two live elements * 6 vertices * 40 bytes, the stride with one texture, make 480. With 479 the
  // node must draw nothing at all, not just the element that would still fit.
  const std::uint32_t need = 2 * 6 * 40;
  for (std::uint32_t capacity : {need, need - 1}) {
    fx_draw_fixture::Pass p(capacity);
    d.drawn.node.loop(&p.pass, &d.drawn.node);
    const bool fits = capacity == need;
    EXPECT_EQ(p.Written(), fits ? 1u : 0u) << capacity;
    EXPECT_EQ(p.pass.used, fits ? need : 0u) << capacity;
    if (fits) {
      EXPECT_EQ(p.requests[0].kind, 0u) << "oriented quads draw as request kind 0";
      EXPECT_EQ(p.requests[0].vertex_count, 12u);
      EXPECT_EQ(p.requests[0].offset, 0u);
      EXPECT_EQ(p.requests[0].payload, &d.drawn.node.material);
    }
  }
}

TEST(FxKindC, WholeNodeTurnsItsCornersAndColoursThemPerCorner) {
  // Constant rectangle (2, 1), pivot (0, 1), Euler angles (0, 0, 90 degrees)
  // under an unturned parent (mode 1): corner (x, y) + pivot turns to (-y, x).
  // Four corner colours with no variance (mode 5); the record keeps them
  // top-left, top-right, bottom-left, bottom-right.
  fx_tools::Record q = QuadRecord();
  q.words[kScaleMode] = 1;  // unit scale
  q.words[kRotateMode] = 1;
  FxSetVec3(q, kRotate, 0, 0, 90);
  q.words[kOrientationType] = 1;
  q.words[kCornerSource] = 0;
  FxSetFloat(q, kHalfWidth, 2);
  FxSetFloat(q, kHalfHeight, 1);
  FxSetVec3(q, fx_kind_c::kPivot, 0, 1, 0);
  q.words[kColourMode] = 5;
  FxSetVec3(q, 104, 1, 0, 0);     // top-left
  FxSetVec3(q, 136, 0, 0, 1);     // top-right
  FxSetVec3(q, 168, 0, 1, 0);     // bottom-left
  FxSetVec3(q, 200, 1, 1, 0.5f);  // bottom-right
  DrawnQuad d;
  ASSERT_TRUE(d.Make(q));
  fx_draw_fixture::Pass p(4096);
  d.drawn.node.loop(&p.pass, &d.drawn.node);
  ASSERT_EQ(p.Written(), 1u);
  // Asserted because the reads below step by a literal 16; another stride would make every
  // comparison look at the wrong bytes.
  ASSERT_EQ(d.drawn.node.material.vertex_stride, 16u);
  // Corners top-left, bottom-left, bottom-right, top-right before the turn:
  // (-2, 2), (-2, 0), (2, 0), (2, 2).
  const FxVec3 offset[4] = {{-2, -2, 0}, {0, -2, 0}, {0, 2, 0}, {-2, 2, 0}};
  // Listed in drawing order, so the record's second and third colours change places. Red is the
  // lowest byte and alpha the highest: bottom-right (1, 1, 0.5) has a blue of 127 and packs as
  // 0xFF7FFFFF.
  const std::uint32_t colour[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFF7FFFFFu, 0xFFFF0000u};
  const int corner_of[6] = {0, 1, 2, 3, 0, 2};
  for (std::uint32_t e = 0; e < 2; ++e) {
    // The record is not sorted, so element e is expected in the e-th block of six vertices; its
    // position after the last step is the centre that the offsets are added to.
    const FxVec3 at = FxV(d.drawn.elements[e].position);
    for (int v = 0; v < 6; ++v) {
      const std::uint8_t* o = p.vertices.data() + 16 * (6 * e + v);
      const int k = corner_of[v];
      EXPECT_NEAR(F(o, 0), at.x + offset[k].x, 1e-5f) << "element " << e << " vertex " << v;
      EXPECT_NEAR(F(o, 4), at.y + offset[k].y, 1e-5f) << "element " << e << " vertex " << v;
      EXPECT_NEAR(F(o, 8), at.z + offset[k].z, 1e-5f) << "element " << e << " vertex " << v;
      EXPECT_EQ(U(o, 12), colour[k]) << "element " << e << " vertex " << v;
    }
  }
}

}  // namespace

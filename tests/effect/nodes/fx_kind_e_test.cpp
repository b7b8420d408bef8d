// Strips: the vertex budget, the plain and segmented loops over several
// strips, colour pairs, smoothing, the side modes, the strip programs and the
// strip timer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effect/fx_build_context.h"
#include "effect/fx_fake_core.h"
#include "effect/machinery/fx_strip_colours.h"
#include "effect/machinery/fx_strip_loops.h"
#include "effect/nodes/fx_draw_fixture.h"
#include "effect/nodes/fx_kind_e.h"
#include "effect/nodes/fx_kind_f.h"

namespace {

using namespace fx_kind_e;
using fx_draw_fixture::Build;
using fx_draw_fixture::Pass;

// The constants in the record are in degrees, as StripRecord's joint shows, while the functions
// called directly below take radians, so those calls multiply by this factor.
constexpr float kDeg = 0.017453292f;

// A strip record: enabled, own scale 1, side along the camera's right axis
// times the width factor 1, colour (1, 0.5, 0.25) on both edges.
fx_tools::Record StripRecord(float joint = 0.0f) {
  fx_tools::Record r;
  r.type = 7;
  r.words[kEnabled] = 1;
  r.words[kSizeMode] = 1;
  r.words[kColourMode] = 1;
  FxSetVec3(r, kColourBaseA, 1.0f, 0.5f, 0.25f);
  FxSetFloat(r, kWidthFactor, 1.0f);
  FxSetFloat(r, kJointAngle, joint);
  return r;
}

// A strip node of S slots over a built parent at the origin, its points
// placed by hand.
class Strips {
 public:
  // Builds the node by hand in the order its parts depend on each other: record, fake core, strip
  // node, strip programs, then the arrays the node points into. It returns false at the first step
  // that fails, so callers assert on it before adding points.
  bool Create(const fx_tools::Record& record, std::uint32_t slots, std::uint32_t points,
              const std::vector<std::string>& textures = {}) {
    if (!build.Open(record, textures, 4096)) return false;
    if (!core.Create(build.blob, points, 7, kFxKindEChannels, build.at)) return false;
    node = FxDrawNode{};
    node.slot_capacity = slots;
    node.element_capacity = points;
    if (!FxKindECreate(&build.context, build.record, &node, points)) return false;
    if (!FxKindECreateSubKindF(&build.context, build.record, &node, points)) return false;
    node.builder = FxKindEPickDrawRecord(&build.context, build.record);
    node.parent_basis = &FxParentBasisOwn;
    for (int p = 0; p < 3; ++p) node.programs[p] = core.programs()[p];
    node.blob = core.blob().data();
    node.record = core.record();
    // The node keeps raw pointers into these vectors, and each slot points at the parent member.
    // After this the vectors must not grow and the object must not be copied or moved.
    elements.assign(points, FxElementRecord{});
    live.assign(points, 0);
    slot.assign(slots, FxParentSlot{});
    // The points are shared out evenly by slot: 24 points over 3 slots give the offsets 0, 8 and
    // 16.
    for (std::uint32_t s = 0; s < slots; ++s) slot[s] = FxParentSlot{&parent, 0, s * (points / slots), 0};
    node.slots = slot.data();
    node.elements = elements.data();
    node.live = live.data();
    node.slots_in_use = static_cast<std::int32_t>(slots);
    // The loop is picked from the node itself, so this comes after the creation calls and the
    // field assignments above.
    node.loop = FxSelectBuildElementLoopE(&node, 0);
    for (std::uint32_t i = 0; i < points; ++i) elements[i].stream = core.Stream(i);
    random.Seed(3);
    // The fixed seed makes the strips' random draws the same on every run.
    for (std::uint32_t s = 0; s < slots; ++s) FxKindEStartStrip(&node, s, &random);
    return true;
  }
  // Appends a strip (or a run of fewer than two points) in the next slot.
  void Add(const std::vector<FxVec3>& positions) {
    // Points go into the element array and the live list one after the other, across slot borders,
    // and the slot then records how many of them are its own. The caller keeps to the slot and
    // point totals passed to Create, since nothing is checked here.
    for (const FxVec3& p : positions) {
      const std::uint32_t i = next_++;
      core.Birth(i, 20000);
      std::memcpy(elements[i].position, &p, 12);
      live[node.live_count++] = static_cast<std::int32_t>(i);
    }
    // An empty run still uses up a slot, which lets the tests place a gap between two strips.
    slot[filled_++].live = static_cast<std::uint32_t>(positions.size());
  }
  void Draw(Pass* pass) { node.loop(&pass->pass, &node); }

  Build build;
  FxFakeCore core;
  FxDrawNode node{};
  FxRandom random{};
  FxParentTransformBlock parent = {{1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  std::vector<FxElementRecord> elements;
  std::vector<std::int32_t> live;
  std::vector<FxParentSlot> slot;

 private:
  // Both counters only move forward, so one object is filled once and a new case needs a new
  // object.
  std::uint32_t next_ = 0, filled_ = 0;
};

// A vector curve of one key: the same grey at every age.
Bytes ConstantKey(float v) {
  // Value initialisation zeroes the other key fields, and the curve data is then the raw bytes of
  // this one struct.
  FxCurveKey3 k{};
  k.value[0] = k.value[1] = k.value[2] = v;
  Bytes b(sizeof k);
  std::memcpy(b.data(), &k, sizeof k);
  return b;
}

// Points one unit apart going up y, starting at the given height. A count of zero gives an empty
// run.
std::vector<FxVec3> Line(std::uint32_t n, float y = 0.0f) {
  std::vector<FxVec3> v;
  for (std::uint32_t i = 0; i < n; ++i) v.push_back({0.0f, y + float(i), 0.0f});
  return v;
}

// The position is the first 12 bytes of a vertex. It is copied out because a byte buffer holds no
// FxVec3 objects to point at.
FxVec3 PositionAt(const std::vector<std::uint8_t>& vertices, std::uint32_t stride, std::uint32_t i) {
  FxVec3 v;
  std::memcpy(&v, vertices.data() + std::size_t(i) * stride, 12);
  return v;
}
// The last argument is a byte offset inside the vertex. With one texture layer the tests read u at
// 16, v at 20 and the layer colour scale at 24, with the colour bytes at 12.
float FloatAt(const std::vector<std::uint8_t>& vertices, std::uint32_t stride, std::uint32_t i, std::uint32_t at) {
  float f;
  std::memcpy(&f, vertices.data() + std::size_t(i) * stride + at, 4);
  return f;
}

TEST(FxKindEBudget, VerticesForStripsAndPointsWithAndWithoutSmoothing) {
  struct Case {
    std::uint32_t strips, points;
    bool smoothed;
    std::uint32_t vertices;
  };
  // Each point costs two vertices, each join between strips two more, and with smoothing each
  // segment up to 99 extra pairs. For 4 strips of 64 points in total that is 128 + 6 = 134, and
  // the 60 segments add 60 * 198 = 11880, giving 12014. With 2 points in 4 strips the segment
  // count would go negative, so it counts as none and 4 + 6 = 10 remains.
  const Case cases[] = {
      {4, 64, false, 134}, {4, 64, true, 12014}, {0, 0, false, 0},  {0, 0, true, 0},
      {1, 1, true, 2},     {4, 2, true, 10},     {1, 5, false, 10}, {1, 5, true, 10 + 4 * 198},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FxKindEVertexBudget(c.strips, c.points, c.smoothed), c.vertices)
        << c.strips << " strips, " << c.points << " points, smoothed " << c.smoothed;

  // The counting pass reserves the stride times the budget: 40-byte vertices
  // with one texture layer.
  for (float joint : {0.0f, 30.0f}) {
    Build build;
    fx_tools::Record r = StripRecord(joint);
    r.names[kLayer0Name] = "dust";
    ASSERT_TRUE(build.Open(r, {"dust"}));
    ASSERT_EQ(FxKindEVertexBytes(&build.context, build.record), 40u);
    EXPECT_GT(FxKindEReserve(&build.context, build.record, 4, 64), 0u);
    // These are the budgets of the first two cases times the 40-byte stride: 12014 * 40 = 480560
    // and 134 * 40 = 5360.
    EXPECT_EQ(build.context.vertex_bytes, joint > 0 ? 480560u : 5360u);
    EXPECT_EQ(build.context.draw_totals[kFxCountDrawEntries], 1u);
    EXPECT_EQ(build.context.draw_totals[kFxCountElementCapacity], 64u);
    EXPECT_FALSE(build.context.refused);
  }
  // A smoothed strip of a million points needs about 3.2 GB of vertices: the
  // effect is refused rather than given a saturated stream.
  Build big;
  ASSERT_TRUE(big.Open(StripRecord(30.0f), {}));
  // The need is 2000000 + 999999 * 198 = 199999802 vertices of 16 bytes. That total still fits an
  // unsigned 32-bit number, so a check for wrapping in that type alone would not refuse it.
  FxKindEReserve(&big.context, big.record, 1, 1000000);
  EXPECT_TRUE(big.context.refused);
}

TEST(FxKindELoops, StripsAreJoinedIntoOneUnmergedTriangleStrip) {
  struct Case {
    std::vector<std::uint32_t> runs;  // points per slot, in slot order
    std::uint32_t vertices;           // 0: no request
  };
  // Two vertices a point plus two for each join: runs of 3, 4 and 2 points give 18 + 4 = 22. The
  // skipped runs in the fourth case add neither points nor joins, so it expects the same 22.
  const Case cases[] = {
      {{5}, 10},
      {{2}, 4},
      {{3, 4, 2}, 2 * 9 + 4},
      {{3, 1, 4, 0, 2}, 2 * 9 + 4},  // runs below two points are no strips
      {{1, 1, 0}, 0},
  };
  // The runs are straight, so a 45-degree joint inserts nothing and both joint settings must give
  // identical counts.
  for (const float joint : {0.0f, 45.0f}) {
    for (const Case& c : cases) {
      Strips s;
      ASSERT_TRUE(
          s.Create(StripRecord(joint), static_cast<std::uint32_t>(c.runs.size()), 8 * std::uint32_t(c.runs.size())));
      // Runs lie 10 apart in x, so the two vertices of a join differ and a repeat taken from the
      // wrong strip shows up.
      float x = 0.0f;
      for (std::uint32_t n : c.runs) {
        std::vector<FxVec3> run = Line(n);
        for (FxVec3& p : run) p.x = x;
        x += 10.0f;
        s.Add(run);
      }
      Pass pass(1 << 16);
      s.Draw(&pass);
      const std::uint32_t stride = s.node.material.vertex_stride;
      // With no run long enough the pass must stay untouched: no request and no bytes taken.
      if (c.vertices == 0) {
        EXPECT_EQ(pass.Written(), 0u);
        EXPECT_EQ(pass.pass.used, 0u);
        continue;
      }
      ASSERT_EQ(pass.Written(), 1u);
      const FxDrawRequest& r = pass.requests[0];
      EXPECT_EQ(r.kind, kFxRequestUnmerged);
      EXPECT_EQ(r.vertex_count, c.vertices) << "joint " << joint << ", case with " << c.runs.size() << " slots";
      // The space taken must match the vertices written, even where smoothing may call for room
      // for a larger worst case first.
      EXPECT_EQ(pass.pass.used, c.vertices * stride);
      // Every join repeats a neighbouring vertex: the strip is degenerate there.
      std::uint32_t v = 0;
      // Walks the vertices as the loop lays them out. For runs of 3, 4 and 2 points the first
      // strip fills 0 to 5, vertex 6 repeats 5 and vertex 7 repeats 8, the second strip fills 8 to
      // 15, the next join is 16 and 17, and the walk ends at 22.
      bool first = true;
      for (std::uint32_t n : c.runs) {
        if (n < 2) continue;
        if (!first) {
          const FxVec3 trailing = PositionAt(pass.vertices, stride, v),
                       before = PositionAt(pass.vertices, stride, v - 1);
          const FxVec3 leading = PositionAt(pass.vertices, stride, v + 1),
                       after = PositionAt(pass.vertices, stride, v + 2);
          EXPECT_EQ(trailing.x, before.x);
          EXPECT_EQ(trailing.y, before.y);
          EXPECT_EQ(leading.x, after.x);
          EXPECT_EQ(leading.y, after.y);
          v += 2;
        }
        v += 2 * n;
        first = false;
      }
      EXPECT_EQ(v, c.vertices);
    }
  }
}

TEST(FxKindELoops, EdgesColoursAndTextureCoordinatesOfAFivePointStrip) {
  Strips s;
  fx_tools::Record r = StripRecord();
  r.names[kLayer0Name] = "dust";
  // There is room for eight points but five are added, so the v values below show that the
  // coordinate is spread over the live points and not over the capacity.
  ASSERT_TRUE(s.Create(r, 1, 8, {"dust"}));
  s.Add(Line(5));
  Pass pass(4096);
  s.Draw(&pass);
  ASSERT_EQ(pass.Written(), 1u);
  const std::uint32_t stride = s.node.material.vertex_stride;
  ASSERT_EQ(stride, 40u);
  // Point i of five sits at i / 4, so the last point reaches exactly 1.
  const float t[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  for (std::uint32_t i = 0; i < 5; ++i) {
    const FxVec3 a = PositionAt(pass.vertices, stride, 2 * i), b = PositionAt(pass.vertices, stride, 2 * i + 1);
    EXPECT_FLOAT_EQ(a.x, 1.0f) << "plus edge along the camera's right axis";
    EXPECT_FLOAT_EQ(b.x, -1.0f);
    EXPECT_FLOAT_EQ(a.y, float(i));
    EXPECT_FLOAT_EQ(FloatAt(pass.vertices, stride, 2 * i, 16), 1.0f) << "u of the plus edge";
    EXPECT_FLOAT_EQ(FloatAt(pass.vertices, stride, 2 * i + 1, 16), 0.0f);
    EXPECT_FLOAT_EQ(FloatAt(pass.vertices, stride, 2 * i, 20), t[i]) << "v along the strip, point " << i;
    EXPECT_FLOAT_EQ(FloatAt(pass.vertices, stride, 2 * i + 1, 20), t[i]);
    for (std::uint32_t e = 0; e < 2; ++e) {
      // Colour bytes are cut off, not rounded: 0.5 * 255 = 127.5 becomes 127 and 0.25 * 255 =
      // 63.75 becomes 63.
      const std::uint8_t* colour = pass.vertices.data() + std::size_t(2 * i + e) * stride + 12;
      EXPECT_EQ(colour[0], 255);
      EXPECT_EQ(colour[1], 127);
      EXPECT_EQ(colour[2], 63);
      EXPECT_EQ(colour[3], 255);
      EXPECT_FLOAT_EQ(FloatAt(pass.vertices, stride, 2 * i + e, 24), 1.0f) << "layer colour scale";
    }
  }
}

TEST(FxKindELoops, ColourPairsShadeAcrossTheRibbon) {
  // Modes 5 to 8 are random, but no range is set here, so they must return the base colours
  // exactly.
  for (std::uint32_t mode : {1u, 2u, 5u, 6u, 7u, 8u}) {
    Strips s;
    fx_tools::Record r = StripRecord();
    r.words[kColourMode] = mode;
    FxSetVec3(r, kColourBaseA, 1.0f, 0.0f, 0.0f);
    FxSetVec3(r, kColourBaseB, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(s.Create(r, 1, 4));
    s.Add(Line(2));
    Pass pass(4096);
    s.Draw(&pass);
    ASSERT_EQ(pass.Written(), 1u);
    const std::uint8_t* a = pass.vertices.data() + 12;
    // Without a texture layer a vertex is 16 bytes, so this is the colour of vertex 1, the minus
    // edge of the first point.
    const std::uint8_t* b = pass.vertices.data() + 16 + 12;
    EXPECT_EQ(a[0], 255) << mode;
    EXPECT_EQ(a[2], 0) << mode;
    // Modes 1 and 2 give both edges colour A.
    EXPECT_EQ(b[0], mode <= 4 ? 255 : 0) << mode;
    EXPECT_EQ(b[2], mode <= 4 ? 0 : 255) << mode;
  }
}

TEST(FxKindELoops, SmoothingInsertsPairsWhereTheStripBends) {
  // Three points with a 50-degree bend: with a 30-degree joint each of the
  // two segments gains one pair (both use the same bend).
  Strips s;
  ASSERT_TRUE(s.Create(StripRecord(30.0f), 1, 8));
  // The second segment leaves the middle point in the direction (sin 50, cos 50), which is 50
  // degrees away from the first one's (0, 1).
  const float c = std::cos(50.0f * kDeg), n = std::sin(50.0f * kDeg);
  s.Add({{0, 0, 0}, {0, 1, 0}, {n, 1 + c, 0}});
  Pass pass(1 << 16);
  s.Draw(&pass);
  ASSERT_EQ(pass.Written(), 1u);
  // Three points give 6 vertices and one inserted pair in each of the two segments adds 4.
  EXPECT_EQ(pass.requests[0].vertex_count, 10u);
  const std::uint32_t stride = s.node.material.vertex_stride;
  // Order: pair 0, inserted pair (t = 0.5), pair 1, inserted pair, pair 2.
  const FxVec3 p1 = PositionAt(pass.vertices, stride, 4), p2 = PositionAt(pass.vertices, stride, 8);
  EXPECT_FLOAT_EQ(p1.y, 1.0f);
  // The side stays along the camera's right axis whatever the bend, so the plus edge is the
  // point's x plus the width 1.
  EXPECT_NEAR(p2.x, n + 1.0f, 1e-5f);
  const FxVec3 mid = PositionAt(pass.vertices, stride, 2);
  EXPECT_GT(mid.y, 0.4f);
  EXPECT_LT(mid.y, 0.6f);
  // Colours of an inserted pair lie between its neighbours'.
  EXPECT_EQ(pass.vertices[2 * stride + 12], 255);

  // A straight strip gains nothing.
  Strips straight;
  ASSERT_TRUE(straight.Create(StripRecord(30.0f), 1, 8));
  straight.Add(Line(4));
  Pass plain(1 << 16);
  straight.Draw(&plain);
  ASSERT_EQ(plain.Written(), 1u);
  EXPECT_EQ(plain.requests[0].vertex_count, 8u);
}

TEST(FxKindESmoothing, InsertedPairsByBendAndJoint) {
  struct Case {
    float joint, bend;  // degrees
    std::uint32_t pairs;
  };
  // The count is the number of whole joints in the bend, and the bend must exceed the joint: 100 /
  // 30 gives 3, 45 / 30 gives 1, and 30 / 30 gives 0. It is capped at 99, which the vertex budget
  // relies on with its 198 vertices a segment.
  const Case cases[] = {
      {30, 50, 1},     {30, 100, 3}, {30, 30, 0},    {30, 29, 0}, {30, 45, 1},
      {1, 100.5f, 99}, {1, 170, 99}, {1, 99.5f, 99}, {1, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FxKindEInsertCount(c.bend * kDeg, c.joint * kDeg), c.pairs) << c.joint << " / " << c.bend;
  // A bend that is not a number must give zero pairs, as no usable count can be converted from it.
  EXPECT_EQ(FxKindEInsertCount(std::nanf(""), 30 * kDeg), 0u);

  // Bend angles: right angles and zero-length directions count as no bend.
  EXPECT_EQ(FxKindEBendAngle({1, 0, 0}, {0, 1, 0}), 0.0f);
  EXPECT_EQ(FxKindEBendAngle({0, 0, 0}, {0, 1, 0}), 0.0f);
  // The second direction is not of unit length, so the angle must not depend on the lengths passed
  // in.
  EXPECT_NEAR(FxKindEBendAngle({1, 0, 0}, {1, 1, 0}), 45 * kDeg, 1e-5f);

  // A 100-degree bend with a 30-degree joint: three pairs at t = 0.25, 0.5,
  // 0.75, colour bytes and texture coordinates between the segment's ends.
  constexpr std::uint32_t kStride = 40;
  // Four neighbouring pairs of two vertices each. Pairs 1 and 2 bound the segment being filled,
  // and pairs 0 and 3 are the neighbours on either side.
  std::uint8_t pairs[4][2 * kStride] = {};
  for (int p = 0; p < 4; ++p)
    for (int e = 0; e < 2; ++e) {
      std::uint8_t* v = pairs[p] + e * kStride;
      const float pos[3] = {float(p), float(e), 0.0f};
      std::memcpy(v, pos, 12);
      // Byte and v are 0 at pair 1 and 200 and 1 at pair 2, so they rise across the segment: the
      // bytes at t = 0.25, 0.5 and 0.75 are 50, 100 and 150.
      v[12] = static_cast<std::uint8_t>(p == 1 ? 0 : 200);
      const float uv[2] = {float(e), p == 1 ? 0.0f : 1.0f};
      std::memcpy(v + 16, uv, 8);
    }
  std::vector<std::uint8_t> out(8 * kStride, 0);
  std::uint8_t* cursor = out.data();
  EXPECT_EQ(
      FxKindESmoothSegment(30 * kDeg, 100 * kDeg, pairs[0], pairs[1], pairs[2], pairs[3], &cursor, 1, kStride, false),
      3u);
  // The cursor is left just past the three new pairs, six vertices on. The buffer has room for
  // eight.
  EXPECT_EQ(cursor, out.data() + 6 * kStride);
  const float t[3] = {0.25f, 0.5f, 0.75f};
  for (int k = 0; k < 3; ++k) {
    // The four pairs are evenly spaced on a line, so the curve through them is that line and x
    // runs evenly from 1 to 2.
    EXPECT_NEAR(PositionAt(out, kStride, 2 * k).x, 1.0f + t[k], 1e-5f) << "on the straight segment " << k;
    EXPECT_EQ(out[2 * k * kStride + 12], static_cast<std::uint8_t>(200.0f * t[k]));
    EXPECT_FLOAT_EQ(FloatAt(out, kStride, 2 * k, 20), t[k]);
    EXPECT_FLOAT_EQ(FloatAt(out, kStride, 2 * k + 1, 16), 1.0f) << "minus edge keeps its u";
  }
}

TEST(FxKindESmoothing, ANodeThatCouldOverrunIsSkippedAndGuardBytesStayUntouched) {
  // A zigzag with a 1-degree joint: every segment may gain 99 pairs.
  const std::vector<FxVec3> zigzag = {{0, 0, 0}, {0, 1, 0}, {0.1f, 0, 0}, {0.2f, 1, 0}, {0.3f, 0, 0}};
  for (const bool room : {false, true}) {
    Strips s;
    ASSERT_TRUE(s.Create(StripRecord(1.0f), 1, 8));
    s.Add(zigzag);
    const std::uint32_t stride = s.node.material.vertex_stride;
    const std::uint32_t worst = static_cast<std::uint32_t>(FxStripWorstCase(1, 5, 4)) * stride;
    // Room for the points but not the worst case, or room for exactly that.
    const std::uint32_t capacity = room ? worst : 10 * stride + 64;
    // The buffer is 256 bytes longer than the capacity told to the pass, so a write past the
    // capacity lands in filled bytes that are checked and not outside the vector.
    Pass pass(capacity + 256);
    std::memset(pass.vertices.data(), 0xCD, pass.vertices.size());
    pass.pass.capacity = capacity;
    s.Draw(&pass);
    EXPECT_EQ(pass.Written(), room ? 1u : 0u);
    EXPECT_LE(pass.pass.used, capacity);
    // After a skipped node the whole buffer must still hold the fill value. After a drawn one the
    // check starts at the first byte not taken, including bytes within the capacity.
    const std::uint32_t from = room ? pass.pass.used : 0;
    for (std::size_t i = from; i < pass.vertices.size(); ++i)
      ASSERT_EQ(pass.vertices[i], 0xCD) << "byte " << i << " of capacity " << capacity;
  }
}

TEST(FxKindESides, SideModeByAxisReferenceAndFlags) {
  struct Case {
    std::uint8_t euler, second;
    std::uint32_t axis, reference, mode;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 4}, {1, 0, 1, 0, 2}, {1, 0, 2, 1, 6}, {1, 1, 5, 0, 8}, {0, 1, 0, 0, 4}, {0, 1, 1, 0, 1},
      {0, 1, 2, 1, 6}, {0, 1, 2, 0, 8}, {0, 0, 0, 1, 3}, {0, 0, 1, 1, 1}, {0, 0, 3, 1, 5}, {0, 0, 3, 2, 7},
  };
  for (const Case& c : cases) {
    fx_tools::Record r = StripRecord();
    r.words[kSideAxis] = c.axis;
    r.words[kFacingReference] = c.reference;
    Build b;
    ASSERT_TRUE(b.Open(r));
    // The axis and the reference come from the record, while the two flags are passed in through
    // the install cursor.
    EXPECT_EQ(FxKindEStripSideMode(FxMakeInstallCursor(b.blob.data(), b.record, c.euler, c.second)), c.mode)
        << int(c.euler) << int(c.second) << " " << c.axis << " " << c.reference;
  }

  // The side offsets at a point (0, 0, 5) with own scale 2, parent scale 3
  // and width factor 0.5; the camera at (0, 0, -5) looking down +z.
  FxDrawPass pass{};
  // The first row is the right axis and the last row the camera position.
  const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
  std::memcpy(pass.camera, camera, sizeof camera);
  fx_tools::Record r = StripRecord();
  FxSetFloat(r, kWidthFactor, 0.5f);
  Build b;
  ASSERT_TRUE(b.Open(r));
  FxApplyContext c{};
  c.head.record = b.record;
  c.draw_pass = &pass;
  const float scale[3] = {3, 3, 3};
  c.parent_scale = scale;
  c.parent_rotation = kFxZeroRotation;
  c.scale[0] = 2.0f;
  c.element_position[2] = 5.0f;
  // The reference point is level with the element and 5 units along x from it, so the direction to
  // it is +x.
  c.reference_point[0] = 5.0f;
  c.reference_point[2] = 5.0f;
  struct Side {
    void (*handler)(FxApplyContext*);
    FxVec3 expected;
  };
  // Scaled sides have length 2 * 3 * 0.5 = 3, and the plain ones leave out the width factor and
  // have 6. The facing sides match +y crossed with the direction to the target: toward the camera
  // that is (0, 1, 0) x (0, 0, -1) = (-1, 0, 0), and toward the point (0, 1, 0) x (1, 0, 0) = (0,
  // 0, -1).
  const Side sides[] = {
      {&FxApplyStripSideEulerZxy, {3, 0, 0}},
      {&FxApplyStripSideEulerXyz, {3, 0, 0}},
      {&FxApplyStripSideCameraRightScaled, {3, 0, 0}},
      {&FxApplyStripSideCameraRight, {6, 0, 0}},
      {&FxApplyStripSideFacingCameraScaled, {-3, 0, 0}},
      {&FxApplyStripSideFacingCamera, {-6, 0, 0}},
      {&FxApplyStripSideFacingPointScaled, {0, 0, -3}},
      {&FxApplyStripSideFacingPoint, {0, 0, -6}},
  };
  for (const Side& s : sides) {
    // All handlers run on the same context, so each must replace the whole side vector left by the
    // one before.
    s.handler(&c);
    EXPECT_NEAR(c.strip_side[0], s.expected.x, 1e-5f);
    EXPECT_NEAR(c.strip_side[1], s.expected.y, 1e-5f);
    EXPECT_NEAR(c.strip_side[2], s.expected.z, 1e-5f);
  }
  // Turned 90 degrees about z, the Euler sides point along y.
  c.rotation[2] = 90 * kDeg;
  // Called directly with a width of 1, the side is 2 * 3 * 1 = 6 long.
  EXPECT_NEAR(FxStripSideEulerZxy(&c, 1.0f).y, 6.0f, 1e-5f);
  EXPECT_NEAR(FxStripSideEulerXyz(&c, 1.0f).y, 6.0f, 1e-5f);
}

TEST(FxKindEColours, PairModesDrawPerComponentOrSharedVariance) {
  // Modes 5-8 random, 9-12 from constant curves; per component differs
  // between red, green and blue, a shared draw moves them together.
  struct Case {
    std::uint32_t mode;
    bool a_per_component, b_per_component;
  };
  const Case cases[] = {
      {5, false, false}, {6, true, false},  {7, false, true},  {8, true, true},
      {9, false, false}, {10, true, false}, {11, false, true}, {12, true, true},
  };
  for (const Case& c : cases) {
    fx_tools::Record r = StripRecord();
    r.words[kColourMode] = c.mode;
    // Base, range and curve are the same grey in red, green and blue, so a difference between
    // components can only come from separate draws.
    for (std::uint32_t at : {kColourBaseA, kColourBaseB}) FxSetVec3(r, at, 0.5f, 0.5f, 0.5f);
    for (std::uint32_t at : {kColourRangeA, kColourRangeB}) FxSetVec3(r, at, 0.4f, 0.4f, 0.4f);
    for (std::uint32_t at : {kColourCurveA, kColourCurveB}) fx_tools::SetCurve(r, at, 1, ConstantKey(0.5f));
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(FxFakeBlob(&blob, [&] {
      fx_tools::Record root;
      root.children.push_back(r);
      return root;
    }()));
    FxFakeCore core;
    ASSERT_TRUE(core.Create(blob, 16, 5, kFxKindEChannels,
                            FxRecordChild(blob.data(), blob.size(), FxEffectRootOffset(blob.data(), blob.size()), 0)));
    // 24 bytes are two colours of three floats, and the size is the same for the random and the
    // curve modes.
    EXPECT_EQ(core.element_bytes(), 24u) << c.mode;
    bool a_differs = false, b_differs = false;
    for (std::uint32_t i = 0; i < 16; ++i) {
      core.Birth(i);
      if (c.mode >= 9) core.Update(i, 0.1f);
      const FxApplyContext x = core.Apply(i);
      // Differences are gathered over 16 elements. A shared draw must keep the components equal on
      // all of them, while for separate draws one differing element is enough.
      a_differs |= x.colour[0][0] != x.colour[0][1] || x.colour[0][1] != x.colour[0][2];
      b_differs |= x.colour[1][0] != x.colour[1][1] || x.colour[1][1] != x.colour[1][2];
    }
    EXPECT_EQ(a_differs, c.a_per_component) << c.mode;
    EXPECT_EQ(b_differs, c.b_per_component) << c.mode;
  }
}

TEST(FxKindEColours, RandomPairBirthsTakeTwoFourOrSixDraws) {
  // A shared edge takes one draw and a per-component edge three: mode 5 takes 1 + 1, modes 6 and 7
  // take 3 + 1, and mode 8 takes 3 + 3.
  for (const auto& [mode, draws] : {std::pair{5u, 2u}, {6u, 4u}, {7u, 4u}, {8u, 6u}}) {
    fx_tools::Record r = StripRecord();
    r.words[kColourMode] = mode;
    r.words[kSizeMode] = 0;
    Build b;
    ASSERT_TRUE(b.Open(r));
    FxHandlerProgram* programs[3] = {};
    std::uint32_t counts[3];
    const FxInstallCursor cursor = FxMakeInstallCursor(b.blob.data(), b.record, 0, 0);
    // The handler counts size the program memory, so counting comes before the allocation and
    // installing after it.
    FxKindECountHandlers(counts, cursor);
    ASSERT_TRUE(FxInstanceWorkAlloc(programs, &b.context, counts));
    FxKindEInstallHandlers(programs, cursor);
    std::vector<std::uint8_t> stream(FxKindEElementBytes(cursor) + 8, 0);
    FxRandom random, expected;
    // Both generators start from the same seed. Once the second has been advanced by the expected
    // number of draws, their next values agree if the birth program took that many.
    random.Seed(9);
    expected.Seed(9);
    FxBirthContext x{};
    x.head.stream = stream.data();
    x.head.blob = b.blob.data();
    x.head.record = b.record;
    x.head.modifiers = FxModifierCursorAt(b.blob.data(), b.record);
    x.random = &random;
    FxRunBirthProgram(programs[kFxBirthProgram], &x);
    for (std::uint32_t i = 0; i < draws; ++i) expected.Next();
    EXPECT_EQ(random.Next(), expected.Next()) << "mode " << mode;
  }
}

TEST(FxKindEVertices, StrideAndWrittenBytesByLayersAndCombineMode) {
  struct Case {
    const char* layer0;
    const char* layer1;
    std::uint32_t combine, stride, textures;
  };
  // A vertex is 16 bytes, plus 24 for each layer in use, plus 36 in combine mode 5: 16 + 48 + 36 =
  // 100. Modes 1 and 5 need both layers, so with one name missing neither layer counts and the
  // stride falls back to 16 or 52 with no textures.
  const Case cases[] = {
      {nullptr, nullptr, 0, 16, 0}, {"dust", nullptr, 0, 40, 1}, {"dust", nullptr, 1, 16, 0},
      {"dust", "glow", 1, 64, 2},   {"dust", "glow", 5, 100, 2}, {"dust", nullptr, 5, 52, 0},
  };
  for (const Case& c : cases) {
    fx_tools::Record r = StripRecord();
    r.words[kCombine] = c.combine;
    if (c.layer0) r.names[kLayer0Name] = c.layer0;
    if (c.layer1) r.names[kLayer1Name] = c.layer1;
    Strips s;
    ASSERT_TRUE(s.Create(r, 1, 4, {"dust", "glow"}));
    EXPECT_EQ(s.node.material.vertex_stride, c.stride);
    EXPECT_EQ(s.node.material.primitive, 2u);
    EXPECT_EQ(FxKindETextureCount(&s.build.context, s.build.record), c.textures);
    s.Add(Line(2, 0.0f));
    Pass pass(4096);
    s.Draw(&pass);
    ASSERT_EQ(pass.Written(), 1u);
    if (c.combine == 5) {
      // The extra bytes carry the ribbon's frame: a unit normal toward the camera.
      const std::uint32_t base = c.stride - 36;
      const FxVec3 normal = {FloatAt(pass.vertices, c.stride, 0, base), FloatAt(pass.vertices, c.stride, 0, base + 4),
                             FloatAt(pass.vertices, c.stride, 0, base + 8)};
      EXPECT_NEAR(FxLength(normal), 1.0f, 1e-5f);
      EXPECT_LT(normal.z, 0.0f);
    }
  }
}

TEST(FxKindECreate, FailsWithoutRoomForItsProgramRequestOrStripState) {
  fx_tools::Record r = StripRecord();
  for (const std::size_t second : {std::size_t(8), std::size_t(4096)}) {
    Build b;
    ASSERT_TRUE(b.Open(r, {}, second));
    FxDrawNode node{};
    node.slot_capacity = 2;
    EXPECT_EQ(FxKindECreate(&b.context, b.record, &node, 4), second > 8);
    if (second > 8) {
      EXPECT_NE(node.material.program, nullptr);
      ASSERT_NE(node.strips, nullptr);
      EXPECT_EQ(node.strips->slot_count, 2u);
      // Then with no first work area left the strip programs cannot be taken.
      r.words[kLayer0Params] = 3;  // a grid: 8 stream bytes a strip
      r.words[kLayer0Params + 8] = 1;
      r.words[kLayer0Params + 20] = 1;
      Build c;
      ASSERT_TRUE(c.Open(r));
      FxDrawNode n{};
      n.slot_capacity = 2;
      ASSERT_TRUE(FxKindECreate(&c.context, c.record, &n, 4));
      // The first area is cut down only after the node was created, so the failure that follows
      // belongs to the strip programs.
      c.context.first.remaining = 8;
      EXPECT_FALSE(FxKindECreateSubKindF(&c.context, c.record, &n, 4));
    } else {
      // A failed creation leaves no strip state on the node.
      EXPECT_EQ(node.strips, nullptr);
    }
  }
}

TEST(FxKindF, StripProgramsSetTheLayerWordsOfEveryPoint) {
  // Layer 0 mirrored in U: every strip shows the texture the other way round.
  Strips s;
  fx_tools::Record r = StripRecord();
  r.names[kLayer0Name] = "dust";
  r.words[kLayer0Params + 4] = 1;
  ASSERT_TRUE(s.Create(r, 2, 8, {"dust"}));
  s.Add(Line(3));
  s.Add(Line(2, 5.0f));
  Pass pass(4096);
  s.Draw(&pass);
  ASSERT_EQ(pass.Written(), 1u);
  const std::uint32_t stride = s.node.material.vertex_stride;
  // These are the plus edges of both strips: 0, 2 and 4 for the three points of the first, 8 and
  // 10 for the second. Vertices 6 and 7 are the join and are left out.
  for (std::uint32_t v : {0u, 2u, 4u, 8u, 10u}) {
    EXPECT_FLOAT_EQ(FloatAt(pass.vertices, stride, v, 16), 0.0f) << "plus edge at u = 0, vertex " << v;
    EXPECT_FLOAT_EQ(FloatAt(pass.vertices, stride, v + 1, 16), 1.0f);
  }

  // Stream and program sizes follow the channel table: nothing for a record
  // without layer channels; a 2x2 grid and a random flip on both layers take
  // 2 x (8 + 4) bytes, composers are apply-only.
  Build b;
  ASSERT_TRUE(b.Open(StripRecord()));
  std::uint32_t counts[3];
  FxKindFCountHandlers(counts, FxMakeInstallCursor(b.blob.data(), b.record, 0, 0));
  EXPECT_EQ(FxKindFElementBytes(FxMakeInstallCursor(b.blob.data(), b.record, 0, 0)), 0u);
  EXPECT_EQ(counts[0] + counts[1], 0u);
  EXPECT_EQ(counts[2], 2u) << "the two composers";
  fx_tools::Record g = StripRecord();
  for (std::uint32_t l = 0; l < 2; ++l) {
    // The parameter words of layer 1 start 44 words after those of layer 0.
    g.words[kLayer0Params + 44 * l] = 4;
    g.words[kLayer0Params + 44 * l + 4] = 4;
    g.words[kLayer0Params + 44 * l + 8] = 1;
    g.words[kLayer0Params + 44 * l + 20] = 1;
  }
  Build gb;
  ASSERT_TRUE(gb.Open(g));
  const FxInstallCursor cursor = FxMakeInstallCursor(gb.blob.data(), gb.record, 0, 0);
  EXPECT_EQ(FxKindFElementBytes(cursor), 24u);
  FxKindFCountHandlers(counts, cursor);
  // Two channels on two layers give four birth and four update handlers. The apply program has the
  // same four and the two composers, which makes six.
  EXPECT_EQ(counts[0], 4u);
  EXPECT_EQ(counts[1], 4u);
  EXPECT_EQ(counts[2], 6u);
  // The outer parentheses keep the macro from splitting its arguments at the comma in the template
  // list.
  EXPECT_EQ((FxTexLayerChannels<kLayers, 0>::ComposerMode(cursor)), 8u);
}

TEST(FxKindF, StripTimerLoopsAndAlwaysEnds) {
  struct Case {
    std::int32_t life, range;
  };
  // A range above the base can draw a period at or below zero: it counts as
  // one unit, and the timer still wraps. The lowest range word doubles to 0
  // in 32 bits and must not divide by it.
  for (const Case& c : {Case{2, 0}, Case{0, 0}, Case{1, 5}, Case{3, 2}, Case{5, INT32_MIN}}) {
    // Several seeds are tried because the period depends on the draw: a life of 1 with a range of
    // 5 may or may not fall below one unit.
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      fx_tools::Record r = StripRecord();
      r.words[kLife] = static_cast<std::uint32_t>(c.life);
      r.words[kLifeRange] = static_cast<std::uint32_t>(c.range);
      r.words[kLayer0Params] = 3;
      r.words[kLayer0Params + 8] = 1;
      r.words[kLayer0Params + 20] = 1;
      Strips s;
      ASSERT_TRUE(s.Create(r, 1, 4));
      s.random.Seed(seed);
      // Create already started this strip with its own seed, so it is started again here with the
      // seed under test.
      FxKindEStartStrip(&s.node, 0, &s.random);
      const FxStripSlot& slot = s.node.strips->slots[0];
      EXPECT_GE(slot.period, 10000);
      if (c.range == 0) {
        // One unit of life is 10000 ticks: a life of 2 gives 20000, and a life of 0 is raised to
        // one unit, 10000.
        EXPECT_EQ(slot.period, std::max(c.life, 1) * 10000);
      }
      EXPECT_EQ(slot.loop, 1);
      FxElementContext x{};
      // The steps go from a fraction of a unit to far more than the longest period, so one step
      // may wrap many times. The last step of zero must leave the age in range too.
      for (const float step : {0.25f, 7.5f, 1000.0f, 0.0f}) {
        FxKindEAdvanceTime(&s.node, 0, &x, step);
        // The age stays above zero and may equal the period, so the normalised age is more than 0
        // and at most 1.
        EXPECT_GT(slot.age, 0);
        EXPECT_LE(slot.age, slot.period);
        EXPECT_FLOAT_EQ(x.normalised_age, float(slot.age) / float(slot.period));
      }
    }
  }
}

}  // namespace

// Kind A placements are pinned by a committed table; after an intended change
// regenerate it with
//   FX_KIND_A_REGENERATE=1 build/release/effect_tests --gtest_filter=FxKindA.PlacementsAfterStepsMatchTheTable
// (it rewrites tests/effect/nodes/fx_kind_a_placements.txt) and review the diff.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "effect/fx_fake_core.h"
#include "effect/machinery/fx_parent_link.h"
#include "effect/machinery/fx_modifiers.h"
#include "effect/machinery/fx_record.h"

namespace {

using namespace fx_kind_a;

// Checks how an element of a group gets its position, rotation and scale, from single orientation
// builders up to whole records that are stepped through time. Context sets up the smallest input
// for calling a builder directly. The later tests go through FxFakeCore, where elements are born
// first and then updated, with the parent's state set before each update that should see it.
// PlacementRecords and PlacementTable turn a few fixed records into text that is compared with
// stored numbers. The last test walks the demo sources and looks only at coverage and finite
// results.
FxElementContext Context(const float* angles, FxVec3 scale) {
  // These are static because the returned context stores their addresses. The caller's angles are
  // held by pointer too and must live as long as the context.
  static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  static const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static const float one[3] = {1, 1, 1};
  FxElementContext c{};
  c.rotation_angles = angles;
  FxPut(c.element_scale, scale);
  c.parent_basis = identity;
  c.parent_scale = one;
  c.camera = camera;
  return c;
}

void ExpectNear(const float* got, std::initializer_list<float> want, const char* what) {
  int i = 0;
  // The index is advanced while the value is read, before the message is built, so the message has
  // to print i - 1. The array must hold at least as many floats as the list.
  for (float w : want) EXPECT_NEAR(got[i++], w, 1e-5f) << what << " [" << i - 1 << "]";
}

TEST(FxKindA, OrientationBuildersOnTheirEdges) {
  const float zero[3] = {0, 0, 0};
  for (auto builder : {&FxKindAOrientEulerZxy, &FxKindAOrientEulerXyz}) {
    FxElementContext c = Context(zero, {1, 1, 1});
    builder(&c);
    ExpectNear(c.element_basis, {1, 0, 0, 0, 1, 0, 0, 0, 1}, "basis");
    ExpectNear(c.element_scale, {1, 1, 1}, "scale");
    ExpectNear(c.element_rotation, {0, 0, 0, 1}, "rotation");
  }
  // The two Euler orders agree with one angle and differ with two.
  const float one_angle[3] = {0.3f, 0, 0}, two_angles[3] = {0.3f, 0, 0.5f};
  // With only one angle set, the other two rotations are identities and their order cannot matter.
  // A second angle makes the order visible, and the summed difference must exceed 0.01.
  FxElementContext a = Context(one_angle, {1, 1, 1}), b = Context(one_angle, {1, 1, 1});
  FxKindAOrientEulerZxy(&a);
  FxKindAOrientEulerXyz(&b);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.element_basis[i], b.element_basis[i], 1e-6f);
  a = Context(two_angles, {1, 1, 1}), b = Context(two_angles, {1, 1, 1});
  FxKindAOrientEulerZxy(&a);
  FxKindAOrientEulerXyz(&b);
  float differ = 0;
  for (int i = 0; i < 9; ++i) differ += std::fabs(a.element_basis[i] - b.element_basis[i]);
  EXPECT_GT(differ, 1e-2f);
  // A row within 1e-6 of unit length keeps it; a zero row stays zero.
  FxElementContext n = Context(zero, {1.0000005f, 0, 2});
  FxKindAOrientEulerZxy(&n);
  EXPECT_EQ(n.element_scale[0], 1.0000005f);
  EXPECT_EQ(n.element_scale[1], 0.0f);
  EXPECT_EQ(n.element_scale[2], 2.0f);
  // A zero row has no direction, and dividing by its length would give NaN, which would spread to
  // the quaternion built from the rows.
  EXPECT_TRUE(std::isfinite(n.element_rotation[3]));
  // Upright at the camera position: no direction, rows 0 and 2 collapse.
  FxElementContext u = Context(zero, {1, 1, 1});
  FxKindAOrientUprightZxy(&u);
  ExpectNear(u.element_scale, {0, 1, 0}, "upright at the eye");
  // Upright elsewhere turns about its up axis towards the camera.
  u = Context(zero, {1, 1, 1});
  // The camera stays at the origin, so the direction from the element back to it is (-1, 0, 0),
  // the front row. Up (0, 1, 0) crossed with it gives the side row (0, 0, 1).
  u.element_position[0] = 5;
  FxKindAOrientUprightZxy(&u);
  ExpectNear(u.element_basis + 3, {0, 1, 0}, "up row kept");
  ExpectNear(u.element_basis, {0, 0, 1}, "side row across the view direction");
  ExpectNear(u.element_basis + 6, {-1, 0, 0}, "front row along the view direction");
  // Facing the camera ignores x and y angles and the parent basis, not the parent scale.
  const float angles[3] = {1.0f, 2.0f, 0.0f};
  // A quarter turn about z. If the builder used it, the rows would swap x and y; the expected
  // result is plain axes times the parent scale of 2.
  static const float skew[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  static const float two[3] = {2, 2, 2};
  FxElementContext f = Context(angles, {1, 1, 1});
  f.parent_basis = skew;
  f.parent_scale = two;
  FxKindAOrientFaceCamera(&f);
  ExpectNear(f.element_basis, {2, 0, 0, 0, 2, 0, 0, 0, 2}, "face camera");
}

TEST(FxKindA, QuaternionAndMatrixAreInverse) {
  const float s = std::sqrt(0.5f);
  // The set includes the half turns, where w is 0 and the matrix trace is -1. A conversion that
  // divides by a w taken from the trace breaks down there and needs another branch.
  const float quaternions[][4] = {{0, 0, 0, 1}, {s, 0, 0, s}, {0, s, 0, s}, {0, 0, s, s},
                                  {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0.5f, 0.5f}};
  for (const auto& q : quaternions) {
    float m[9], back[4], again[9];
    FxQuaternionToMatrix(m, q);
    FxMatrixToQuaternion(back, m);
    FxQuaternionToMatrix(again, back);
    // Matrices are compared and not quaternions, since q and -q stand for the same rotation and
    // either is a correct answer.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(again[i], m[i], 1e-5f);
  }
}

TEST(FxKindA, OrientationModeFromTheRecordAndTheEulerFlag) {
  const struct {
    std::uint32_t orientation;
    std::uint8_t euler;
    std::uint32_t mode;
  } cases[] = {{0, 0, 3}, {0, 1, 3}, {2, 0, 4}, {2, 1, 5}, {1, 0, 1}, {1, 1, 2}, {7, 0, 1}, {7, 1, 2}};
  for (const auto& k : cases) {
    // Only the orientation word is filled in, because the mode depends on nothing but that word
    // and the cursor's Euler flag. Orientation 0 gives 3 with either flag, 2 gives 4 plus the
    // flag, and both 1 and the unlisted 7 give 1 plus the flag.
    std::uint8_t record[0x2B8] = {};
    std::memcpy(record + kOrientation, &k.orientation, 4);
    FxInstallCursor cursor{};
    cursor.record = record;
    cursor.euler_order = k.euler;
    EXPECT_EQ(FxKindAOrientationMode(cursor), k.mode) << k.orientation << " " << int(k.euler);
  }
}

TEST(FxKindA, ParentBlockBlendsColourAndAlpha) {
  fx_tools::Record r;
  r.words[kOrientation] = 1;
  r.words[kAlphaMode] = 2;
  FxSetFloat(r, kAlphaBase, 0.2f);
  FxSetFloat(r, kAlphaInherit, 1.0f);
  std::vector<std::uint8_t> blob;
  ASSERT_TRUE(FxFakeBlob(&blob, r));
  FxFakeCore core;
  ASSERT_TRUE(core.Create(blob));
  // The parent's values differ from the element's own, alpha 0.5 against a base of 0.2 and red
  // 0.25 against white, so the result shows which side won.
  core.parent_colour[0] = 0.25f, core.parent_colour[3] = 0.5f;
  core.Birth(0);
  core.Update(0, 0.1f);
  const FxKindAParentBlock& b = core.element(0).block;
  EXPECT_EQ(b.colour[3], 0.5f) << "ratio 1: the parent's alpha whatever the channel computed";
  // Colour mode 0 hands white to the children (ratio 0 here).
  EXPECT_EQ(b.colour[0], 1.0f);
  EXPECT_EQ(b.colour[1], 1.0f);
}

// Records whose elements the table follows: one per orientation family, with
// the transform channel families, a shape and a modifier between them.
std::vector<std::pair<std::string, fx_tools::Record>> PlacementRecords() {
  std::vector<std::pair<std::string, fx_tools::Record>> out;
  fx_tools::Record a;
  a.words[kOrientation] = 1;
  a.words[kShapeMode] = 1;
  FxSetVec3(a, kShapeSize, 1, 2, 1);
  a.words[kTranslateMode] = 3;
  FxSetVec3(a, kTranslate + 24, 0, 2, 0);
  FxSetVec3(a, kTranslate + 36, 1, 1, 1);
  a.words[kRotateMode] = 2;
  FxSetVec3(a, kRotate + 24, 90, 45, 30);
  FxSetVec3(a, kRotate + 36, 10, 10, 10);
  a.words[kScaleMode] = 17;
  FxSetVec3(a, kScale, 1, 0, 0);
  FxSetVec3(a, kScale + 24, 0.5f, 0, 0);
  out.push_back({"euler", a});

  // This record and the next start as copies of the first, so a change to a field of the first
  // that they do not override moves their table lines as well.
  fx_tools::Record b = a;
  b.words[kOrientation] = 0;
  b.words[kShapeMode] = 4;
  FxSetFloat(b, kShapeScalars + 8, 180);
  FxSetVec3(b, kShapeAngles, 0, 0, 30);
  b.words[kTranslateMode] = 10;
  FxSetVec3(b, kTranslate + 48, 0, -4, 0);
  out.push_back({"face", b});

  fx_tools::Record c = a;
  c.words[kOrientation] = 2;
  c.words[kShapeMode] = 5;
  c.words[kParentLinkMode] = 13;
  c.words[kScaleMode] = 4;
  FxSetVec3(c, kScale, 1, 2, 3);
  FxSetVec3(c, kScale + 48, 1, 0, -1);
  fx_tools::Record gravity;
  gravity.type = 9;
  gravity.words[56] = 1;
  FxSetFloat(gravity, 84, 1.0f);
  FxSetVec3(gravity, 108, 0, -1, 0);
  // The modifier hangs below the group as a child record of type 9, so the third record also
  // covers a placement that a modifier changes.
  c.children = {gravity};
  out.push_back({"upright", c});
  return out;
}

std::string PlacementTable() {
  std::ostringstream out;
  for (const auto& [name, record] : PlacementRecords()) {
    for (std::uint8_t euler : {0, 1}) {
      std::vector<std::uint8_t> blob;
      // Failures are returned as text. The first word then differs from the name that starts the
      // stored line, and the comparison stops with an error.
      if (!FxFakeBlob(&blob, record, euler)) return "refused " + name;
      // A new core for each record and Euler flag, so that no element state carries over. Three
      // records, two flags, six steps and three elements give 108 lines.
      FxFakeCore core;
      if (!core.Create(blob, 3, 5)) return "not created " + name;
      // A parent that turns and moves, and a camera off the axis.
      core.frame().camera[12] = 3, core.frame().camera[13] = 1, core.frame().camera[14] = -10;
      for (std::uint32_t e = 0; e < 3; ++e) core.Birth(e, 20000);
      for (int step = 1; step <= 6; ++step) {
        // A turn about y, written as a quaternion with half the angle: step 6 turns by 0.6 and
        // stores the sine and cosine of 0.3.
        const float angle = 0.1f * step, q[4] = {0, std::sin(angle / 2), 0, std::cos(angle / 2)};
        std::memcpy(core.parent_rotation, q, sizeof q);
        // The core keeps rotation and basis as separate values, so the basis has to be rebuilt
        // whenever the rotation changes, and before the updates below read it.
        FxParentBasis(core.parent_basis, q, core.parent_scale);
        core.parent_translate[0] = 0.5f * step;
        for (std::uint32_t e = 0; e < 3; ++e) {
          const FxElementContext c = core.Update(e, 0.05f);
          char line[256];
          std::snprintf(line, sizeof line, "%s %d %u %d %.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f\n",
                        name.c_str(), euler, e, step, c.element_position[0], c.element_position[1],
                        c.element_position[2], c.element_rotation[0], c.element_rotation[1], c.element_rotation[2],
                        c.element_rotation[3], c.element_scale[0], c.element_scale[1], c.element_scale[2]);
          out << line;
        }
      }
    }
  }
  return out.str();
}

TEST(FxKindA, PlacementsAfterStepsMatchTheTable) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const std::string path = std::string(root) + "/tests/effect/nodes/fx_kind_a_placements.txt";
  const std::string table = PlacementTable();
  if (std::getenv("FX_KIND_A_REGENERATE")) {
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the test leaves through the skip.
    std::ofstream(path) << table;
    GTEST_SKIP() << "regenerated " << path;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::istringstream got(table);
  std::string want_line, got_line;
  int line = 0;
  while (std::getline(in, want_line)) {
    ++line;
    ASSERT_TRUE(std::getline(got, got_line)) << "the table has more lines than the run, line " << line;
    std::istringstream w(want_line), g(got_line);
    std::string wn, gn;
    w >> wn;
    g >> gn;
    ASSERT_EQ(wn, gn) << "line " << line;
    double wv, gv;
    while (w >> wv) {
      ASSERT_TRUE(g >> gv) << "line " << line;
      // Numbers are compared by value, not as text, so small floating-point differences pass. The
      // allowance is 0.0002 up to magnitude 1 and grows with the value beyond it: 50 may be off by
      // 0.01.
      EXPECT_NEAR(gv, wv, 2e-4 * std::max(1.0, std::fabs(wv))) << "line " << line << ": " << want_line;
    }
  }
  EXPECT_FALSE(std::getline(got, got_line)) << "the run has more lines than the table";
  EXPECT_GT(line, 0);
}

// The demo group sources show every shape, every alpha and colour mode and
// every modifier, and their frames stay finite when stepped.
TEST(FxKindA, DemoGroupSourcesCoverEveryFeatureAndStayFinite) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::set<std::uint32_t> shapes, alphas, colours, modifiers;
  int groups = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root) / "data_src" / "effects")) {
    const std::string file = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start, so this keeps just the
    // names that begin with the prefix.
    if (file.rfind("group_", 0) != 0) continue;
    SCOPED_TRACE(file);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes bytes = fx_tools::WriteEffectData(fx_tools::ParseEffectText(text));
    std::vector<std::uint8_t> blob(bytes.begin(), bytes.end());
    // Preparation works on the blob in place and has to succeed before the root and child offsets
    // are read from it.
    ASSERT_TRUE(FxPrepareEffectData(blob.data(), blob.size(), file.c_str()));
    // A stack of offsets still to visit takes the place of recursion. Children are pushed for each
    // record before its own type is looked at, so groups nested below other types are found too.
    std::vector<std::uint32_t> todo = {FxEffectRootOffset(blob.data(), blob.size())};
    while (!todo.empty()) {
      const std::uint32_t at = todo.back();
      todo.pop_back();
      const std::uint8_t* r = blob.data() + at;
      const std::uint32_t type = FxRecU32(r, 0);
      for (std::uint32_t i = 0; i < FxRecU32(r, 0x10); ++i)
        todo.push_back(FxRecordChild(blob.data(), blob.size(), at, i));
      if (type >= 9 && type <= 15 && FxModifierEnabled(r)) modifiers.insert(type);
      // Modifiers are collected before this line because they have other types; only records of
      // type 0 are created and stepped.
      if (type != 0) continue;
      ++groups;
      shapes.insert(FxRecU32(r, kShapeMode));
      alphas.insert(FxRecU32(r, kAlphaMode));
      colours.insert(FxRecU32(r, kColourMode));
      FxFakeCore core;
      ASSERT_TRUE(core.Create(blob, 3, 7, kFxKindAChannels, at));
      for (std::uint32_t e = 0; e < 3; ++e) core.Birth(e, 20000);
      for (int step = 0; step < 10; ++step)
        for (std::uint32_t e = 0; e < 3; ++e) {
          const FxElementContext c = core.Update(e, 0.1f);
          // Each update must use exactly the state bytes reserved for an element, or later
          // handlers would read from the wrong place.
          ASSERT_EQ(core.update_cursor, core.element_bytes());
          for (float v : c.element_position) ASSERT_TRUE(std::isfinite(v));
          for (float v : c.element_rotation) ASSERT_TRUE(std::isfinite(v));
        }
    }
  }
  // Without a lower bound, a wrong directory or a changed file prefix would leave the loop with
  // nothing to step.
  EXPECT_GT(groups, 10);
  for (std::uint32_t m = 1; m <= 8; ++m) EXPECT_TRUE(shapes.count(m)) << "shape " << m;
  for (std::uint32_t m = 1; m <= 6; ++m) EXPECT_TRUE(alphas.count(m)) << "alpha " << m;
  for (std::uint32_t m = 1; m <= 4; ++m) EXPECT_TRUE(colours.count(m)) << "colour " << m;
  for (std::uint32_t t = 9; t <= 15; ++t) EXPECT_TRUE(modifiers.count(t)) << "modifier " << t;
}

}  // namespace

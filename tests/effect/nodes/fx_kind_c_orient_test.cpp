#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_record.h"
#include "effect/nodes/fx_kind_c_orient.h"

namespace {

constexpr float kPi = 3.14159265f;

// An apply context as the loop and the channels before the builder leave it:
// unit square corners, zero angles, unit scales, identity parent, a camera at
// the origin looking down +Z, the element 5 ahead of it.
struct Quad {
  FxApplyContext c{};
  float parent_basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float parent_scale[3] = {1, 1, 1};
  float parent_rotation[4] = {0, 0, 0, 0};
  float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::uint8_t stream[24] = {};  // motion state: last position, direction
  FxDrawPass pass{};             // carries the camera to the builders

  Quad() {
    const float square[4][3] = {{-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    std::memcpy(c.corners, square, sizeof square);
    FxPut(c.scale, {1, 1, 1});
    FxPut(c.element_position, {0, 0, 5});
  }
  FxApplyContext* operator()() {
    c.parent_basis = parent_basis;
    c.parent_scale = parent_scale;
    c.parent_rotation = parent_rotation;
    std::memcpy(pass.camera, camera, sizeof camera);
    c.draw_pass = &pass;
    c.head.stream = stream;
    c.head.cursor = 0;
    return &c;
  }
  void Direction(FxVec3 d) { FxStoreV(stream + 12, d); }
  void Eye(FxVec3 e) { FxPut(camera + 12, e); }
  FxVec3 Corner(int i) const { return FxV(c.corners[i]); }
  FxVec3 BasisRow(int i) const { return FxV(c.quad_basis + 3 * i); }
};

void ExpectVec(const FxVec3& got, const FxVec3& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

FxInstallCursor Cursor(const std::uint8_t* record, bool euler, bool second) {
  FxInstallCursor c{};
  c.record = record;
  c.euler_order = euler;
  c.second_flag = second;
  return c;
}

TEST(FxKindCOrientation, ModeFromTypeOptionInheritScaleAndHeaderFlags) {
  // Columns: neither flag, Euler order, second flag with inherit scale, second
  // flag without; the Euler-order flag wins when both are set.
  struct Row {
    std::uint32_t type, option, modes[4];
  } rows[] = {
      {0, 0, {5, 6, 7, 7}},     {1, 0, {1, 2, 3, 4}},     {2, 1, {8, 9, 10, 11}},   {2, 0, {12, 13, 14, 15}},
      {2, 7, {12, 13, 14, 15}}, {3, 1, {16, 17, 18, 19}}, {4, 0, {20, 21, 22, 22}}, {5, 0, {23, 24, 25, 25}},
  };
  std::uint8_t record[2128] = {};
  auto put = [&](std::uint32_t at, std::uint32_t v) { std::memcpy(record + at, &v, 4); };
  for (const Row& r : rows) {
    put(fx_kind_c::kOrientationType, r.type);
    put(fx_kind_c::kOrientationOption, r.option);
    put(fx_kind_c::kInheritScale, 0);
    EXPECT_EQ(FxKindCSelectOrientationMode(Cursor(record, false, false)), r.modes[0]) << r.type;
    EXPECT_EQ(FxKindCSelectOrientationMode(Cursor(record, true, false)), r.modes[1]) << r.type;
    EXPECT_EQ(FxKindCSelectOrientationMode(Cursor(record, true, true)), r.modes[1]) << r.type;
    EXPECT_EQ(FxKindCSelectOrientationMode(Cursor(record, false, true)), r.modes[3]) << r.type;
    put(fx_kind_c::kInheritScale, 3);
    EXPECT_EQ(FxKindCSelectOrientationMode(Cursor(record, false, true)), r.modes[2]) << r.type;
    EXPECT_EQ(FxKindCSelectOrientationMode(Cursor(record, false, false)), r.modes[0]) << r.type;
  }
  for (std::uint32_t type : {6u, 0xFFFFFFFFu}) {
    put(fx_kind_c::kOrientationType, type);
    EXPECT_EQ(FxKindCSelectOrientationMode(Cursor(record, false, false)), 0u) << type;
  }
}

TEST(FxKindCOrientation, EulerModesTurnThePivotedSquare) {
  // Mode 4 without angles leaves the square where it is, plus the pivot.
  Quad q;
  const float pivot[3] = {0, -1, 0};
  FxKindCOrientEulerNoParent(q(), pivot);
  ExpectVec(q.Corner(0), {-1, 0, 0}, "top-left");
  ExpectVec(q.Corner(1), {-1, -2, 0}, "bottom-left");
  ExpectVec(q.Corner(2), {1, -2, 0}, "bottom-right");
  ExpectVec(q.Corner(3), {1, 0, 0}, "top-right");
  // Mode 1 with a quarter roll maps the top-right corner (1, 1) to (-1, 1).
  Quad r;
  FxPut(r.c.rotation, {0, 0, kPi / 2});
  FxKindCOrientEuler(r(), nullptr);
  ExpectVec(r.Corner(3), {-1, 1, 0}, "mode 1 top-right");
  // The pivot moves the square before the turn: turning about the top edge's
  // midpoint by a quarter turn about X lays the square into the XZ plane.
  Quad t;
  FxPut(t.c.rotation, {kPi / 2, 0, 0});
  FxKindCOrientEuler(t(), pivot);
  ExpectVec(t.Corner(0), {-1, 0, 0}, "top edge stays");
  ExpectVec(t.Corner(1), {-1, 0, -2}, "bottom edge swings");

  // The parent: mode 1 folds it into the basis, mode 3 applies it to the
  // corners after the basis and stores the basis without it, mode 2 takes
  // the parent's rotation and scales the local corners first.
  Quad a, b, c;
  for (Quad* x : {&a, &b, &c}) {
    const float stretch[9] = {1, 0, 0, 0, 2, 0, 0, 0, 1};
    std::memcpy(x->parent_basis, stretch, sizeof stretch);
    FxPut(x->c.rotation, {0, 0, kPi / 2});
  }
  FxKindCOrientEuler(a(), nullptr);
  FxKindCOrientEulerParentAfter(b(), nullptr);
  ExpectVec(a.Corner(3), {-1, 2, 0}, "mode 1");
  ExpectVec(b.Corner(3), {-1, 2, 0}, "mode 3");
  ExpectVec(a.BasisRow(0), {0, 2, 0}, "mode 1 basis has P");
  ExpectVec(b.BasisRow(0), {0, 1, 0}, "mode 3 basis lacks P");
  const float s = std::sqrt(0.5f);
  const float about_z[4] = {0, 0, s, s};  // a quarter turn about Z
  std::memcpy(c.parent_rotation, about_z, sizeof about_z);
  FxPut(c.parent_scale, {2, 1, 1});
  FxPut(c.c.rotation, {0, 0, 0});
  FxKindCOrientEulerXyzQuat(c(), nullptr);
  // (1, 1) scaled to (2, 1), then turned: X onto -Y, Y onto +X.
  ExpectVec(c.Corner(3), {1, -2, 0}, "mode 2");
}

TEST(FxKindCOrientation, ScreenModesPlaceTheParentScaleApart) {
  // A camera turned a quarter about Z: right is world +Y, up world -X.
  struct Case {
    FxQuadOrientBuilder builder;
    float roll;
    FxVec3 x_axis, y_axis;  // where the quad's (1, 0, 0) and (0, 1, 0) end up
  } cases[] = {
      {&FxKindCOrientScreen, kPi / 2, {-1, 0, 0}, {0, -2, 0}},            // along the screen's right
      {&FxKindCOrientScreenScaleFirst, kPi / 2, {-2, 0, 0}, {0, -1, 0}},  // along the quad's own X
      {&FxKindCOrientScreenScaleAfter, kPi / 2, {-2, 0, 0}, {0, -1, 0}},  // along world X
      {&FxKindCOrientScreen, 0, {0, 2, 0}, {-1, 0, 0}},
      {&FxKindCOrientScreenScaleFirst, 0, {0, 2, 0}, {-1, 0, 0}},
      {&FxKindCOrientScreenScaleAfter, 0, {0, 1, 0}, {-2, 0, 0}},
  };
  int n = 0;
  for (const Case& k : cases) {
    Quad q;
    const float turned[12] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0};
    std::memcpy(q.camera, turned, sizeof turned);
    FxPut(q.parent_scale, {2, 1, 1});
    FxPut(q.c.rotation, {0.3f, 0.4f, k.roll});  // only the roll counts
    FxPut(q.c.corners[0], {1, 0, 0});
    FxPut(q.c.corners[1], {0, 1, 0});
    k.builder(q(), nullptr);
    ExpectVec(q.Corner(0), k.x_axis, "case " + std::to_string(n) + " x");
    ExpectVec(q.Corner(1), k.y_axis, "case " + std::to_string(n) + " y");
    ++n;
  }
  // With the camera on the world axes and no roll the square stays in the XY plane.
  Quad w;
  FxKindCOrientScreen(w(), nullptr);
  ExpectVec(w.Corner(3), {1, 1, 0}, "world axes");
}

TEST(FxKindCOrientation, FacingModesTurnTowardTheCameraOrThePoint) {
  // Camera up gives an X row of -X (the quad seen mirrored), world up +X.
  Quad a, b, c, d;
  FxKindCOrientFaceCamera(a(), nullptr);
  FxKindCOrientFaceCameraWorldUpNoParent(b(), nullptr);
  FxPut(c.c.reference_point, {0, 0, -5});
  FxPut(c.c.element_position, {0, 0, 0});
  FxKindCOrientFacePoint(c(), nullptr);
  FxPut(d.c.reference_point, {0, 0, -5});
  FxPut(d.c.element_position, {0, 0, 0});
  FxKindCOrientFacePointWorldUpNoParent(d(), nullptr);
  ExpectVec(a.Corner(3), {-1, 1, 0}, "mode 8");
  ExpectVec(a.BasisRow(2), {0, 0, 1}, "mode 8 faces along the view");
  ExpectVec(b.Corner(3), {1, 1, 0}, "mode 11");
  ExpectVec(c.Corner(3), {-1, 1, 0}, "mode 12");
  ExpectVec(d.Corner(3), {1, 1, 0}, "mode 15");
  // An element off to -X: the world-up frame's Z row points from the camera
  // toward it, along -X, and keeps the world's up.
  Quad side;
  FxPut(side.c.element_position, {-5, 0, 0});
  FxKindCOrientFaceCameraWorldUpNoParent(side(), nullptr);
  ExpectVec(side.BasisRow(2), {-1, 0, 0}, "Z row toward the element");
  ExpectVec(side.BasisRow(1), {0, 1, 0}, "world up kept");

  // Parent scale first (mode 9), parent basis after (mode 10, basis without it).
  Quad e, f;
  FxPut(e.parent_scale, {2, 1, 1});
  FxKindCOrientFaceCameraWorldUp(e(), nullptr);
  ExpectVec(e.Corner(3), {2, 1, 0}, "mode 9");
  const float stretch[9] = {1, 0, 0, 0, 3, 0, 0, 0, 1};
  std::memcpy(f.parent_basis, stretch, sizeof stretch);
  FxKindCOrientFaceCameraWorldUpParentAfter(f(), nullptr);
  ExpectVec(f.Corner(3), {1, 3, 0}, "mode 10");
  ExpectVec(f.BasisRow(1), {0, 1, 0}, "mode 10 basis lacks P");
}

TEST(FxKindCOrientation, DegenerateFacingCollapsesOrFallsBack) {
  // Element on the camera's up axis: X and Y rows vanish, the quad is a point.
  Quad up;
  FxPut(up.c.element_position, {0, 5, 0});
  FxKindCOrientFaceCamera(up(), nullptr);
  for (int i = 0; i < 4; ++i) ExpectVec(up.Corner(i), {0, 0, 0}, "on the up axis");
  // Element at the camera (mode 8) or at the point (mode 12): a point.
  Quad at, point;
  FxPut(at.c.element_position, {0, 0, 0});
  FxKindCOrientFaceCamera(at(), nullptr);
  FxPut(point.c.reference_point, {1, 2, 3});
  FxPut(point.c.element_position, {1, 2, 3});
  FxKindCOrientFacePoint(point(), nullptr);
  for (int i = 0; i < 4; ++i) {
    ExpectVec(at.Corner(i), {0, 0, 0}, "at the camera");
    ExpectVec(point.Corner(i), {0, 0, 0}, "at the point");
  }
  // Camera straight above: the look-at frame is singular and the basis is T.
  for (FxQuadOrientBuilder builder : {&FxKindCOrientFaceCameraWorldUp, &FxKindCOrientFaceCameraWorldUpNoParent}) {
    Quad above;
    above.Eye({0, 10, 0});
    FxPut(above.c.element_position, {0, 0, 0});
    FxPut(above.c.rotation, {0, 0, kPi / 2});
    FxPut(above.c.scale, {2, 2, 2});
    builder(above(), nullptr);
    ExpectVec(above.BasisRow(0), {0, 2, 0}, "T row 0");
    ExpectVec(above.BasisRow(2), {0, 0, 2}, "T row 2");
  }
}

TEST(FxKindCOrientation, AxialModesKeepTheQuadsUpAxis) {
  // Mode 16: row 1 of E x P stays; X and Z turn toward the camera.
  Quad a;
  FxKindCOrientAxial(a(), nullptr);
  ExpectVec(a.BasisRow(0), {-1, 0, 0}, "X");
  ExpectVec(a.BasisRow(1), {0, 1, 0}, "Y");
  ExpectVec(a.BasisRow(2), {0, 0, -1}, "Z");
  ExpectVec(a.Corner(3), {-1, 1, 0}, "top-right");
  // Modes 17-19 measure the axis on the turned corners: a square's axis is its Y.
  for (FxQuadOrientBuilder builder :
       {&FxKindCOrientAxialCornersXyz, &FxKindCOrientAxialCornersParentAfter, &FxKindCOrientAxialCorners}) {
    Quad q;
    FxPut(q.c.scale, {2, 3, 4});
    builder(q(), nullptr);
    ExpectVec(q.BasisRow(0), {-2, 0, 0}, "sx r");
    ExpectVec(q.BasisRow(1), {0, 3, 0}, "sy a");
    ExpectVec(q.BasisRow(2), {0, 0, -4}, "sz (r x a)");
  }
  // A trapezoid leans its axis from the bottom midpoint (0, -1) to the top one (1, 1).
  Quad t;
  const float trapezoid[4][3] = {{0, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {2, 1, 0}};
  std::memcpy(t.c.corners, trapezoid, sizeof trapezoid);
  FxKindCOrientAxialCorners(t(), nullptr);
  const float inv = 1.0f / std::sqrt(5.0f);
  ExpectVec(t.BasisRow(1), {inv, 2 * inv, 0}, "leaning axis");
  // Zero height: no axis, and the quad collapses.
  Quad flat;
  const float line[4][3] = {{-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  std::memcpy(flat.c.corners, line, sizeof line);
  FxKindCOrientAxialCorners(flat(), nullptr);
  for (int i = 0; i < 4; ++i) ExpectVec(flat.Corner(i), {0, 0, 0}, "zero height");
}

TEST(FxKindCOrientation, MotionModesFollowTheDirection) {
  struct Case {
    FxQuadOrientBuilder builder;
    FxVec3 d, top_right;
  } cases[] = {
      {&FxKindCOrientMotion, {0, 1, 0}, {1, 1, 0}},             // along the parent's up: P
      {&FxKindCOrientMotion, {0, -1, 0}, {-1, -1, 0}},          // against it: rows 0 and 1 negated
      {&FxKindCOrientMotion, {1, 0, 0}, {1, -1, 0}},            // a quarter turn bringing Y onto +X
      {&FxKindCOrientMotionWorldXyz, {0, 1, 0}, {1, 1, 0}},     // along world Y: unchanged
      {&FxKindCOrientMotionWorldXyz, {0, -1, 0}, {-1, -1, 0}},  // half a turn about Z
      {&FxKindCOrientMotionWorld, {1, 0, 0}, {1, -1, 0}},
      {&FxKindCOrientMotionWorld, {0, 0, 1}, {1, 0, 1}},  // Y onto +Z
  };
  int n = 0;
  for (const Case& k : cases) {
    Quad q;
    q.Direction(k.d);
    k.builder(q(), nullptr);
    EXPECT_EQ(q.c.head.cursor, 24u);
    ExpectVec(q.Corner(3), k.top_right, "case " + std::to_string(n++));
  }
  // Scale first (21) against scale after (22) with a parent scale (2, 1, 1),
  // moving along +X: Y turns onto +X.
  Quad first, after;
  for (Quad* q : {&first, &after}) {
    FxPut(q->parent_scale, {2, 1, 1});
    q->Direction({1, 0, 0});
  }
  FxKindCOrientMotionWorldXyz(first(), nullptr);
  FxKindCOrientMotionWorld(after(), nullptr);
  ExpectVec(first.Corner(3), {1, -2, 0}, "(c * k) M");
  ExpectVec(after.Corner(3), {2, -1, 0}, "(c M) * k");
  // No motion: every motion mode draws a point and still steps over its state.
  for (FxQuadOrientBuilder builder :
       {&FxKindCOrientMotion, &FxKindCOrientMotionWorldXyz, &FxKindCOrientMotionWorld, &FxKindCOrientMotionFacing,
        &FxKindCOrientMotionFacingWorldXyz, &FxKindCOrientMotionFacingWorld}) {
    Quad still;
    still.Direction({5e-7f, -5e-7f, 0});
    builder(still(), nullptr);
    EXPECT_EQ(still.c.head.cursor, 24u);
    for (int i = 0; i < 4; ++i) ExpectVec(still.Corner(i), {0, 0, 0}, "still");
    for (int i = 0; i < 3; ++i) ExpectVec(still.BasisRow(i), {0, 0, 0}, "still basis");
  }
}

TEST(FxKindCOrientation, MotionFacingTurnsAboutTheMotionTowardTheCamera) {
  const float s = std::sqrt(0.5f);
  struct Case {
    FxVec3 d, eye, position;
  } cases[] = {
      {{1, 0, 0}, {0, 0, 0}, {0, 0, 5}},
      {{s, s, 0}, {3, -2, 7}, {1, 1, 1}},
      {{0, 0, -1}, {4, 1, 0}, {0, 0, 0}},
  };
  for (FxQuadOrientBuilder builder : {&FxKindCOrientMotionFacingWorldXyz, &FxKindCOrientMotionFacingWorld}) {
    for (const Case& k : cases) {
      Quad q;
      q.Direction(k.d);
      q.Eye(k.eye);
      FxPut(q.c.element_position, k.position);
      builder(q(), nullptr);
      // Y along the motion; Z, projected off it, toward the camera.
      ExpectVec(q.BasisRow(1), k.d, "Y row");
      const FxVec3 z = q.BasisRow(2);
      const FxVec3 toward = FxNormalise(k.eye - k.position);
      const FxVec3 want = FxNormalise(toward - k.d * FxDot(toward, k.d));
      ExpectVec(FxNormalise(z - k.d * FxDot(z, k.d)), want, "Z row");
    }
    // The camera on the line of motion: nothing to face, a quarter turn.
    Quad q;
    q.Direction({0, 1, 0});
    q.Eye({0, 10, 0});
    FxPut(q.c.element_position, {0, 0, 0});
    builder(q(), nullptr);
    ExpectVec(q.BasisRow(0), {0, 0, -1}, "X after a quarter turn");
    ExpectVec(q.BasisRow(2), {1, 0, 0}, "Z after a quarter turn");
  }
  // Mode 23 rebuilds X and Z from the view about the turned parent's up.
  Quad m;
  m.Direction({0, 1, 0});
  FxKindCOrientMotionFacing(m(), nullptr);
  ExpectVec(m.BasisRow(0), {-1, 0, 0}, "mode 23 X");
  ExpectVec(m.BasisRow(2), {0, 0, -1}, "mode 23 Z");
}

TEST(FxKindCOrientation, EveryBuilderStaysFiniteOnDegenerateInput) {
  for (std::uint32_t mode = 1; mode <= 25; ++mode) {
    const FxQuadOrientBuilder builder = FxKindCOrientationBuilder(mode);
    ASSERT_NE(builder, nullptr) << mode;
    for (int variant = 0; variant < 4; ++variant) {
      Quad q;
      FxPut(q.c.element_position, {0, 0, 0});  // at the camera and the point
      if (variant == 1) FxPut(q.c.scale, {0, 0, 0});
      if (variant == 2) std::memset(q.parent_basis, 0, sizeof q.parent_basis);
      if (variant == 3) std::memset(q.c.corners, 0, sizeof q.c.corners);
      q.Direction({0, -1, 0});
      builder(q(), nullptr);
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(q.c.corners[i][j])) << mode << " " << variant;
      for (float b : q.c.quad_basis) EXPECT_TRUE(std::isfinite(b)) << mode << " " << variant;
    }
  }
  EXPECT_EQ(FxKindCOrientationBuilder(0), nullptr);
  EXPECT_EQ(FxKindCOrientationBuilder(26), nullptr);
}

TEST(FxKindCOrientation, MotionStateStartsAtTheWorldStartAndFollowsEachMove) {
  std::uint8_t stream[24];
  std::memset(stream, 0xCD, sizeof stream);
  const float s = std::sqrt(0.5f);
  const float rotation[4] = {0, 0, s, s};  // a quarter turn about Z
  const float scale[3] = {2, 2, 2}, translate[3] = {0, 0, 5};
  FxBirthContext b{};
  b.head.stream = stream;
  b.parent_rotation = rotation;
  b.parent_scale = scale;
  b.parent_translate = translate;
  FxPut(b.start_translate, {1, 0, 0});
  FxInitMotionDirection(&b);
  EXPECT_EQ(b.head.cursor, 24u);
  ExpectVec(FxLoadV(stream), {0, -2, 5}, "(t * s) G + T0");
  ExpectVec(FxLoadV(stream + 12), {0, 0, 0}, "no direction yet");

  FxElementContext u{};
  u.head.stream = stream;
  FxPut(u.element_position, {0, -2, 8});
  FxUpdateMotionDirection(&u);
  EXPECT_EQ(u.head.cursor, 24u);
  ExpectVec(FxLoadV(stream + 12), {0, 0, 1}, "unit direction of the move");
  ExpectVec(FxLoadV(stream), {0, -2, 8}, "position kept");
  u.head.cursor = 0;
  FxUpdateMotionDirection(&u);
  ExpectVec(FxLoadV(stream + 12), {0, 0, 0}, "a frame without a move");
}

}  // namespace

// The expression morph with its gaze bulge, the warp of points by the deformed
// face grid, and the eye bands and drawn eyes laid out from the eye contours.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "portrait/facerig/facerig_anim.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"
#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::WriteFaceModel;

constexpr FaceFrame kStandard = {{0.6f, 0.53f}, {0.4f, 0.53f}, {0.58f, 0.31f}, {0.42f, 0.31f}};

// The demo rig on a uniform 10 x 10 grid, its own frame the standard one, with
// two expressions of one entry each, centred on grid vertices. Eye 0's contour
// centres on the vertex (0.6, 0.5); eye 1's lies far off.
FaceModelSource MorphSource() {
  FaceModelSource s = DemoSource();
  s.meshRecords = {GridRecord(10, 10)};
  s.reference = kStandard;
  FacePointList& landmarks = s.rig.lists[10];
  landmarks.points[0] = kStandard.eye1;
  landmarks.points[1] = kStandard.eye0;
  landmarks.points[4] = kStandard.mouth1;
  landmarks.points[5] = kStandard.mouth0;
  s.expressions.assign(2, FaceExpression{});
  s.poses.resize(2);
  s.expressions[0].entries[0] = {1, 0.3f, 0.3f, 0.02f, 0.01f, 0.1f, 0.1f, 0.0f};
  s.expressions[1].entries[0] = {1, 0.5f, 0.5f, -0.01f, 0.03f, 0.1f, 0.1f, 0.0f};
  s.expressions[1].entries[1] = {2, 0.5f, 0.5f, 5.0f, 5.0f, 0.1f, 0.1f, 0.0f};  // another group
  const FacePoint eye0[6] = {{0.55f, 0.5f}, {0.58f, 0.5f}, {0.62f, 0.5f}, {0.65f, 0.5f}, {0.62f, 0.5f}, {0.58f, 0.5f}};
  for (int i = 0; i < 6; ++i) {
    s.rig.lists[1].points[i] = eye0[i];
    s.rig.lists[2].points[i] = {0.2f, 0.95f};
  }
  s.rig.tail[12] = s.rig.tail[13] = 0.05f;  // bulge radius 1.3, reach 0.13
  s.presets.clear();
  s.byteBlocks.clear();
  return s;
}

class FaceMorphTest : public FaceRigFixture {
 protected:
  void TearDown() override {
    FreeFaceRigModel(model_);
    FaceRigFixture::TearDown();
  }
  void Build(const FaceModelSource& source) {
    model_ = Load(WriteFaceModel(source));
    ASSERT_NE(model_, nullptr);
    FaceRigSetMainTexture(model_, &box_);
    ASSERT_EQ(FaceRigSetup(model_), 1) << FaceRigGetError();
  }
  // Vertex k of the 11 x 11 grid: row i from the top, column j from the left.
  static int Vertex(int j, int i) { return i * 11 + j; }
  FacePoint Morphed(int v) const {
    const float* p = GetMorphedPositions(model_, 0, nullptr);
    return {p[3 * v], p[3 * v + 1]};
  }
  FacePoint Base(int v) const { return model_->meshRecords[0].vertices[v]; }
  FacePoint Delta(int v, int k) const { return FaceLayerDeltas(model_, 0, nullptr)[v * model_->expressionCount + k]; }
  // Position of vertex k of a mesh, back in picture coordinates.
  static FacePoint At(HostMesh* mesh, int k) {
    int stride = 0;
    const std::uint8_t* v = HostGetMeshVertices(nullptr, mesh, &stride);
    const float* xyz = reinterpret_cast<const float*>(v + k * stride);
    return {(xyz[0] + 2.0f) / 4.0f, (xyz[1] + 2.0f) / 4.0f};
  }
  TextureBox box_{};
  FaceRigModel* model_ = nullptr;
};

TEST_F(FaceMorphTest, DeltasFollowTheFalloffOfTheirGroupAndSpareTheBorder) {
  Build(MorphSource());
  const FaceExpressionEntry& e0 = model_->expressions[0].entries[0];
  const FaceExpressionEntry& e1 = model_->expressions[1].entries[0];
  struct Case {
    int j, i;
  };
  for (const Case& c : std::vector<Case>{{3, 7}, {5, 5}, {4, 5}, {6, 4}, {9, 9}}) {
    const int v = Vertex(c.j, c.i);
    const FacePoint p = Base(v);
    const float w0 = ExpressionFalloff(model_->ownFrame, model_->referenceFrame, e0, p.x, p.y, 1.0f);
    const float w1 = ExpressionFalloff(model_->ownFrame, model_->referenceFrame, e1, p.x, p.y, 1.0f);
    // Group 0 (the face of a model without parts) only: the group-1 entry adds nothing.
    EXPECT_NEAR(Delta(v, 0).x, 0.02f * w0, 1e-7f) << c.j << "," << c.i;
    EXPECT_NEAR(Delta(v, 0).y, 0.01f * w0, 1e-7f);
    EXPECT_NEAR(Delta(v, 1).x, -0.01f * w1, 1e-7f);
    EXPECT_NEAR(Delta(v, 1).y, 0.03f * w1, 1e-7f);
  }
  // Centred on a vertex, in the same frame: the full displacement there.
  EXPECT_FLOAT_EQ(Delta(Vertex(3, 7), 0).x, 0.02f);
  EXPECT_FLOAT_EQ(Delta(Vertex(5, 5), 1).y, 0.03f);
  for (int v : {Vertex(0, 5), Vertex(10, 5), Vertex(5, 0), Vertex(5, 10)})
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(Delta(v, k).x, 0.0f) << v;
      EXPECT_EQ(Delta(v, k).y, 0.0f) << v;
    }
}

TEST_F(FaceMorphTest, OnlyWeightsFromOneHundredthMoveAndTheGazeBulgesAroundTheEye) {
  Build(MorphSource());
  const int centre = Vertex(5, 5), eye = Vertex(6, 5), near = Vertex(7, 5), far = Vertex(8, 5);
  const float below[2] = {0.0099f, 0.0099f};
  MorphFixedMeshes(below, model_);
  for (int v = 0; v < 121; ++v) {
    EXPECT_EQ(Morphed(v).x, Base(v).x) << v;
    EXPECT_EQ(Morphed(v).y, Base(v).y) << v;
  }
  const float weights[2] = {0.0099f, 0.01f};
  MorphFixedMeshes(weights, model_);
  EXPECT_FLOAT_EQ(Morphed(centre).y, Base(centre).y + 0.01f * 0.03f);
  EXPECT_FLOAT_EQ(Morphed(Vertex(3, 7)).x, Base(Vertex(3, 7)).x + 0.01f * Delta(Vertex(3, 7), 1).x);

  // The gaze of eye 0: 0.12 x the gaze at the contour's centre, nothing from
  // 0.1 x the radius (0.13) on.
  FaceRigSetGaze(model_, 0, 0.1f, 0.05f);
  const float none[2] = {0, 0};
  MorphFixedMeshes(none, model_);
  EXPECT_NEAR(Morphed(eye).x - Base(eye).x, 0.012f, 1e-6f);
  EXPECT_NEAR(Morphed(eye).y - Base(eye).y, 0.006f, 1e-6f);
  const float f = 10.0f * 0.1f / 1.3f;
  const float bulge = 0.4f * (0.5f * std::sqrt(1 - f * f) + 0.5f * SineEase(1 - f));
  EXPECT_NEAR(Morphed(near).x - Base(near).x, 0.03f * bulge, 1e-6f);
  EXPECT_EQ(Morphed(far).x, Base(far).x);
  // Without parts the mouth and hair buffers bulge as well.
  const float* hair = GetMorphedPositions(model_, 2, nullptr);
  ASSERT_NE(hair, nullptr);
  EXPECT_NEAR(hair[3 * eye] - Base(eye).x, 0.012f, 1e-6f);
}

TEST_F(FaceMorphTest, PointsOutsideThePictureWarpWithTheBorderCell) {
  Build(MorphSource());
  float* morphed = GetMorphedPositions(model_, 0, nullptr);
  // Column 0 moved right by 0.01; every depth 0.5.
  for (int v = 0; v < 121; ++v) {
    morphed[3 * v + 2] = 0.5f;
    if (v % 11 == 0) morphed[3 * v] += 0.01f;
  }
  struct Case {
    float x, y, moved;
  };
  // Fractions from the unclamped point: at x = -0.2 the border cell's column-0
  // weight is 3.
  for (const Case& c : std::vector<Case>{{0.05f, 0.55f, 0.005f}, {-0.2f, 0.55f, 0.03f}, {0.5f, 0.5f, 0.0f}}) {
    float p[3] = {c.x, c.y, 0.0f};
    WarpPointsByFace(model_, p, 1);
    EXPECT_NEAR(p[0], c.x + c.moved, 1e-6f) << c.x;
    EXPECT_NEAR(p[1], c.y, 1e-6f) << c.x;
    EXPECT_NEAR(p[2], 0.5f, 1e-6f) << c.x;
  }
}

TEST_F(FaceMorphTest, GridCellWeightsLocateAPoint) {
  Build(MorphSource());
  int column = -1, row = -1;
  float w[4];
  ASSERT_TRUE(GridCellWeights(0, 0, model_, 0.33f, 0.58f, &column, &row, w));
  EXPECT_EQ(column, 3);
  EXPECT_EQ(row, 4);  // rows count from the top: row 4 spans y 0.6 down to 0.5
  EXPECT_NEAR(w[0], 0.7f * 0.8f, 1e-5f);
  EXPECT_NEAR(w[1], 0.3f * 0.8f, 1e-5f);
  EXPECT_NEAR(w[2], 0.7f * 0.2f, 1e-5f);
  EXPECT_NEAR(w[3], 0.3f * 0.2f, 1e-5f);
  EXPECT_FALSE(GridCellWeights(1, 0, model_, 0.5f, 0.5f, &column, &row, w));
}

TEST_F(FaceMorphTest, TheMeshOptionDrawsTheLidInFourPassesWithItsBlur) {
  // The engine again, with the mesh option set.
  FaceRigShutdown();
  const FaceRigConfig config{10, 10, 1};
  ASSERT_EQ(FaceRigInit(nullptr, &config), 1);
  FaceModelSource s = MorphSource();
  s.flags = 1;
  Build(s);
  model_->anim.lidOpacity[0][3] = 0.343f;
  ASSERT_EQ(DrawFaceRigModel(model_, 0, 0, 100, 100), 1);
  for (int slot : {11, 13, 24, 25}) EXPECT_EQ(FaceRigGetSlotDrawn(model_, slot), 1) << slot;
  // The blur band's alpha is that of the last pass: 0.9 x its opacity.
  EXPECT_NEAR(model_->setupMeshes[kFaceMeshBlur0]->tint[3], 0.9f * 0.343f, 1e-6f);
}

TEST_F(FaceMorphTest, EyelidBandsCloseBetweenTheContourRows) {
  Build(DemoSource());
  HostMesh* band = model_->setupMeshes[kFaceMeshEyelid0];
  const FaceEyeRecord& eye = model_->rig.eyes[0];
  const int k = eye.count / 2;
  ASSERT_EQ(band->vertexCount, 8 * k);
  const int j = k / 2;
  const FacePoint u = eye.points[j], l = eye.points[k + j];
  auto along = [&](int row) { return (At(band, row * k + j).y - u.y) / (l.y - u.y); };
  struct Case {
    float closure, offset;
    float rows[8];  // the fraction of the way from the upper to the lower row
  };
  const float r4 = (0.0f - 0.1f + 0.12f) * 4.0f / 6.0f - 0.12f;
  for (const Case& c : std::vector<Case>{
           {0.0f, 0.0f, {-0.12f, 0, 0, 0, r4, 0.0f, 1.0f, 1.4f}},
           {1.0f, 0.0f, {-0.12f, 0, 0, 0, (0.95f - 0.1f + 0.12f) * 4 / 6 - 0.12f, 0.95f, 0.95f, 1.4f}},
           // A lid offset of 0.3 closes the lid by 0.3 already.
           {0.0f, 0.3f, {-0.12f, 0, 0, 0, (0.285f - 0.1f + 0.12f) * 4 / 6 - 0.12f, 0.285f, 0.985f, 1.4f}},
       }) {
    DrawEyelidBand(0, model_, &box_, c.closure, 1.0f, c.offset, 1.0f, 2, 0, 11);
    for (int row : {0, 4, 5, 6, 7}) EXPECT_NEAR(along(row), c.rows[row], 1e-4f) << c.closure << " row " << row;
    EXPECT_EQ(FaceRigGetSlotDrawn(model_, 11), 1);
  }
  // A later pass with closure 0 keeps the previous pass's positions.
  DrawEyelidBand(0, model_, &box_, 1.0f, 1.0f, 0.0f, 1.0f, 1, 0, 11);
  DrawEyelidBand(0, model_, &box_, 0.0f, 1.0f, 0.0f, 1.0f, 1, 2, 11);
  EXPECT_NEAR(along(5), 0.95f, 1e-4f);
  // No texture: nothing is drawn.
  model_->slotDrawn[13] = 0;
  DrawEyelidBand(1, model_, nullptr, 1.0f, 1.0f, 0.0f, 1.0f, 2, 0, 13);
  EXPECT_EQ(FaceRigGetSlotDrawn(model_, 13), 0);
}

TEST_F(FaceMorphTest, ShadowBandsDeepenAsTheLidCloses) {
  Build(DemoSource());
  HostMesh* shadow = model_->setupMeshes[kFaceMeshShadow0];
  for (float closure : {0.0f, 0.5f, 1.0f}) {
    DrawEyeShadow(model_, 0, &box_, closure, 1.0f, 0.0f, 1.0f);
    EXPECT_NEAR(shadow->tint[3], SineEase(0.95f * closure) * 0.8f, 1e-6f) << closure;
  }
}

TEST_F(FaceMorphTest, EyesOfTooFewContourPointsGetNoBands) {
  struct Case {
    int eyeStyle, count;
    std::vector<int> unseen;  // slots of eye 1 left undrawn
  };
  // Fewer than 4 points give no band at all; the eye style's rows need 22.
  for (const Case& c : std::vector<Case>{{0, 3, {13, 14, 23}}, {1, 20, {13, 14}}}) {
    FaceModelSource s = DemoSource();
    s.eyeStyle = c.eyeStyle;
    s.rig.eyes[1].count = c.count;
    Build(s);
    for (int slot : {13, 14, 23}) model_->slotDrawn[slot] = 0;
    DrawEyelidBand(1, model_, &box_, 1.0f, 1.0f, 0.0f, 1.0f, 2, 0, 13);
    DrawEyelidBand(1, model_, &box_, 1.0f, 1.0f, 0.0f, 1.0f, 0, 0, 14);
    DrawEyeShadow(model_, 1, &box_, 1.0f, 1.0f, 0.0f, 1.0f);
    for (int slot : c.unseen) EXPECT_EQ(FaceRigGetSlotDrawn(model_, slot), 0) << c.eyeStyle << " " << slot;
    FreeFaceRigModel(model_);
    model_ = nullptr;
  }
}

TEST_F(FaceMorphTest, DrawnEyesTakeTheirColoursAndFollowTheGaze) {
  FaceModelSource s = DemoSource();
  s.flags = 1;
  s.rig.eyes[0].colour1[0] = 0.2f;
  s.rig.eyes[0].colour1[1] = 0.4f;
  s.rig.eyes[0].colour1[2] = 0.6f;
  s.rig.eyes[0].valueF = 0.5f;
  Build(s);
  ASSERT_EQ(model_->flags & 1, 1);
  const float gaze[3] = {0.1f, -0.05f, 0.0f}, head[3] = {0, 0, 0};
  float identity[16];
  SetIdentityMatrix44(identity);
  SetFaceMatrix(identity);
  DrawDrawnEye(model_, 0, gaze, head, 0.5f);
  const float size = model_->rig.tail[12], white = model_->rig.tail[10];
  // White, rim (colour 2 defaults to brown when black), iris, pupil, highlight.
  HostMesh* white0 = FaceRigGetMesh(model_, 1);
  EXPECT_NEAR(white0->tint[0], 105 * white / 12750, 1e-6f);
  EXPECT_FLOAT_EQ(white0->tint[3], 0.5f);
  EXPECT_NEAR(FaceRigGetMesh(model_, 2)->tint[0], 0.31372f * 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(FaceRigGetMesh(model_, 3)->tint[1], 0.4f);
  EXPECT_NEAR(FaceRigGetMesh(model_, 4)->tint[2], 0.03921f * 0.3f, 1e-6f);
  // The iris sits at the eye centre moved by the whole gaze; the highlight by a tenth.
  const float cx = 4 * model_->rig.tail[0] - 2, cy = 4 * model_->rig.tail[1] - 2;
  const float* iris = FaceRigGetSlotMatrix(model_, 3);
  const float* shine = FaceRigGetSlotMatrix(model_, 5);
  EXPECT_NEAR(iris[12], cx + 0.1f, 1e-5f);
  EXPECT_NEAR(iris[13], cy - 0.05f, 1e-5f);
  EXPECT_NEAR(shine[12], cx + 0.01f, 1e-5f);
  float after[16];
  GetFaceMatrix(after);
  EXPECT_EQ(std::vector<float>(after, after + 16), std::vector<float>(identity, identity + 16));
  // Quads: the iris of half size 8 x the eye size, the pupil f times that; the
  // white spans the eye corners on the face whatever the gaze.
  EXPECT_NEAR(At(FaceRigGetMesh(model_, 3), 1).x * 4 - 2, 8 * size, 1e-6f);
  EXPECT_NEAR(At(FaceRigGetMesh(model_, 4), 1).x * 4 - 2, 4 * size, 1e-6f);
  const FacePointList& corners = model_->rig.lists[1];
  EXPECT_NEAR(At(white0, 0).x * 4 - 2 + iris[12], 4 * (corners.points[0].x - 0.01f) - 2, 1e-5f);
  EXPECT_NEAR(At(white0, 0).y * 4 - 2, 10 * size, 1e-6f);
}

}  // namespace

// Hair and beard overlays: their point-list texts and maps, the fit of the
// guide onto the measured face, colours, the beard following the face, and
// their lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lib/facerig_attachment_writer.h"
#include "portrait/facerig/facerig_draw.h"
#include "portrait/facerig/facerig_overlay.h"
#include "portrait/portrait_host.h"
#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::WriteFaceModel;
using facerig_tools::WritePointListText;

class FaceOverlayTest : public FaceRigFixture {
 protected:
  // The base part must come first because loading a model allocates through its hooks. map_ holds
  // only a pointer into depth_, so depth_ has to stay in place for as long as map_ is in use.
  void SetUp() override {
    FaceRigFixture::SetUp();
    depth_ = facerig_tools::WriteDomeMap(kHairMapSize, kHairMapSize, 0.5f, 0.6f, 0.5f, 200, 100);
    map_ = {kHairMapSize, kHairMapSize, depth_.data()};
    model_ = Load(WriteFaceModel(DemoSource()));
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(FaceRigSetup(model_), 1);
  }
  // The model goes first: the base part shuts the engine down and then counts the blocks still
  // live, so a model freed later would be reported as left over.
  void TearDown() override {
    FreeFaceRigModel(model_);
    FaceRigFixture::TearDown();
  }
  HairOverlay* Hair(const std::vector<FacePoint>& points) {
    const std::string text = WritePointListText(points);
    return CreateHairOverlay(text.c_str(), text.size(), &map_);
  }
  // A guide that coincides with the face's measure: the fit is the identity
  // below the eyes.
  std::vector<FacePoint> MatchingGuide() {
    // The points run from the top to eye and mouth height on the side of larger x, then the chin,
    // then mouth and eye height on the other side. Only the top's 0.9 is not measured; it comes
    // back as part of the divisor in the stretch above the eyes.
    OverlayFaceMeasure m;
    MeasureFaceForOverlay(model_, &m);
    return {{m.centre, 0.9f}, {m.s, m.eyes}, {m.q, m.mouth}, {m.centre, m.chin}, {m.p, m.mouth}, {m.r, m.eyes}};
  }
  std::vector<std::uint8_t> depth_;
  GreyMap map_{};
  FaceRigModel* model_ = nullptr;
};

TEST_F(FaceOverlayTest, PointListsNeedExactlySixPointsAndTheHairMapItsSize) {
  const std::string six = WritePointListText(facerig_tools::DemoHairGuide());
  struct Case {
    std::string text;
    bool ok;
  };
  std::vector<FacePoint> seven = facerig_tools::DemoHairGuide();
  seven.push_back({0.1f, 0.1f});
  for (const Case& c : std::vector<Case>{{six, true},
                                         {six + "0.5 0.5\n", true},               // lines past the count are not read
                                         {six.substr(0, six.size() - 1), false},  // the last line has no line feed
                                         {"6\n0.5 0.9\n0.6 0.5\n", false},
                                         {WritePointListText(seven), false},
                                         {"5\n0 0\n0 0\n0 0\n0 0\n0 0\n", false},
                                         {"33\n", false},
                                         {"six\n", false}}) {
    HairOverlay* hair = CreateHairOverlay(c.text.c_str(), c.text.size(), &map_);
    EXPECT_EQ(hair != nullptr, c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(FaceRigGetError(), kFaceRigBadData) << c.text;
    }
    BeardOverlay* beard = CreateBeardOverlay(c.text.c_str(), c.text.size());
    EXPECT_EQ(beard != nullptr, c.ok) << c.text;
    FreeHairOverlay(hair);
    FreeBeardOverlay(beard);
  }
  HairOverlay* hair = Hair(facerig_tools::DemoHairGuide());
  ASSERT_NE(hair, nullptr);
  EXPECT_FLOAT_EQ(hair->guide.hx, 0.5f);
  EXPECT_FLOAT_EQ(hair->guide.yb, 0.31f);
  EXPECT_FLOAT_EQ(hair->guide.yc, 0.53f);
  EXPECT_FLOAT_EQ(hair->guide.x5, 0.28f);
  FreeHairOverlay(hair);
  // The hair depth map is 512 x 512.
  const GreyMap small{256, 512, depth_.data()};
  // The buffer is still the full-size one, so only the stated width of 256 can cause the refusal.
  EXPECT_EQ(CreateHairOverlay(six.c_str(), six.size(), &small), nullptr);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadData);
  // Memory running out at any step leaves nothing behind.
  for (long k = 0; k < 8; ++k) {
    // With k = 0 the first allocation is refused, with k = 2 the third. The loop ends at the first
    // k that lets creation finish, and blocks left by a refused try would show up in the fixture's
    // count at TearDown.
    Hooks().failAfter = Hooks().allocations + k;
    HairOverlay* h = CreateHairOverlay(six.c_str(), six.size(), &map_);
    Hooks().failAfter = -1;
    if (h) {
      FreeHairOverlay(h);
      break;
    }
    EXPECT_EQ(FaceRigGetError(), kFaceRigNoMemory) << k;
  }
}

TEST_F(FaceOverlayTest, AGuideOnTheFaceMeasureFitsAsTheIdentityBelowTheEyes) {
  OverlayFaceMeasure m;
  MeasureFaceForOverlay(model_, &m);
  // The demo outline crosses the eye and mouth heights on both sides.
  EXPECT_GT(m.s, m.centre);
  EXPECT_GT(m.q, m.centre);
  EXPECT_LT(m.p, m.centre);
  EXPECT_LT(m.r, m.centre);
  EXPECT_FLOAT_EQ(m.chin, 0.22f);
  HairOverlay* hair = Hair(MatchingGuide());
  ASSERT_NE(hair, nullptr);
  ASSERT_EQ(AttachHairOverlay(model_, hair), 1);
  ASSERT_EQ(SetHairOverlayFit(model_, hair, 1.0f, 1.0f, 0.0f, 0.0f), 1);
  const FaceGrid& grid = GetFaceGrid();
  int checked = 0;
  for (int i = 0; i <= grid.rows; ++i)
    for (int j = 0; j <= grid.columns; ++j) {
      const float x = grid.columnLines[j], y = grid.rowLines[i];
      // Above the eyes the map depends on the guide's top point at 0.9 and stretches differently,
      // so only nodes below them are held to the identity.
      if (y >= m.eyes) continue;
      // Nodes are stored row by row, with one more node than columns: on the 10 x 10 grid a row
      // has 11, so row 2, column 3 is node 25.
      const int k = i * (grid.columns + 1) + j;
      EXPECT_NEAR(hair->mapX[k], x, 1e-5f) << x << "," << y;
      EXPECT_NEAR(hair->mapY[k], y, 1e-5f) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 30);
  // Above the eyes the height stretches by the fit's second value.
  ASSERT_EQ(SetHairOverlayFit(model_, hair, 1.0f, 2.0f, 0.0f, 0.0f), 1);
  // Node 0 lies on the top row at y = 1. With eyes at 0.5 and chin at 0.22, for example, it maps
  // to 0.5 + 0.5 x 0.28 x 2 / 0.4 = 1.2, so map heights can pass 1 and the colour ramp has to cope
  // with that.
  EXPECT_NEAR(hair->mapY[0], m.eyes + (1.0f - m.eyes) * (m.eyes - m.chin) * 2.0f / (0.9f - m.eyes), 1e-5f);
  DetachHairOverlay(model_, hair);
  FreeHairOverlay(hair);
}

TEST_F(FaceOverlayTest, ColoursBlendTheRampByHeightAndSideAndSurviveAFitChange) {
  HairOverlay* hair = Hair(MatchingGuide());
  ASSERT_NE(hair, nullptr);
  // Each stop holds two colours: the first three values count with weight 1 - A, the last three
  // with A. Stop s gets 10s and 200 + s, so a wrong stop or a swapped side changes the result.
  std::int32_t stops[kHairRampStops][6];
  for (int s = 0; s < kHairRampStops; ++s)
    for (int c = 0; c < 6; ++c) stops[s][c] = c < 3 ? 10 * s : 200 + s;
  SetHairOverlayColourRamp(hair, stops);
  ASSERT_EQ(AttachHairOverlay(model_, hair), 1);
  const FaceGrid& grid = GetFaceGrid();
  const int count = (grid.columns + 1) * (grid.rows + 1);
  for (int k = 0; k < count; ++k) {
    const float A = hair->mapX[k], B = hair->mapY[k];
    if (B >= 1.0f) {  // stop 8 alone
      EXPECT_NEAR(hair->colours[4 * k], (A * 208 + (1 - A) * 80) / 255.0f, 1e-5f) << k;
    } else if (B < 0.0f) {  // stop 0 alone
      EXPECT_NEAR(hair->colours[4 * k], A * 200 / 255.0f, 1e-5f) << k;
    } else {
      // B is below 1 here, so c is at most 7 and c + 1 stays within the stops. With B = 0.3 and A
      // = 0.5, 8B = 2.4 mixes 0.6 of stop 2 (111) with 0.4 of stop 3 (116.5), which gives 113.2 /
      // 255 = 0.444.
      const int c = static_cast<int>(8 * B);
      const float d = 8 * B - c;
      auto stop = [&](int s) { return A * (200 + s) + (1 - A) * (10 * s); };
      EXPECT_NEAR(hair->colours[4 * k], (d * stop(c + 1) + (1 - d) * stop(c)) / 255.0f, 1e-4f) << k;
    }
    EXPECT_FLOAT_EQ(hair->colours[4 * k + 3], 1.0f);
  }
  const std::vector<float> colours(hair->colours, hair->colours + 4 * count);
  const std::vector<float> before(hair->mapX, hair->mapX + count);
  ASSERT_EQ(SetHairOverlayFit(model_, hair, 1.3f, 1.1f, 0.05f, 0.0f), 1);
  // Shows that the fit did move the map; without this, unchanged colours would prove nothing.
  EXPECT_NE(std::vector<float>(hair->mapX, hair->mapX + count), before);
  EXPECT_EQ(std::vector<float>(hair->colours, hair->colours + 4 * count), colours);
  DetachHairOverlay(model_, hair);
  FreeHairOverlay(hair);
}

// The beard takes its vertices from the face's morphed positions at draw time, so the test edits
// those positions directly and reads the mesh after the draw.
TEST_F(FaceOverlayTest, ABeardWithoutMapsMovesWithTheFace) {
  const std::string text = WritePointListText(MatchingGuide());
  BeardOverlay* beard = CreateBeardOverlay(text.c_str(), text.size());
  ASSERT_NE(beard, nullptr);
  ASSERT_EQ(AttachBeardOverlay(model_, beard), 1);
  EXPECT_EQ(FaceRigHasHairOverlays(model_), 0);
  float* face = GetMorphedPositions(model_, 0, nullptr);
  for (int k = 0; k < beard->mesh->vertexCount; ++k) {
    face[3 * k] += 0.01f;
    face[3 * k + 2] = 0.25f;
  }
  float identity[16];
  SetIdentityMatrix44(identity);
  SetFaceMatrix(identity);
  DrawBeardOverlays(model_);
  int stride = 0;
  const std::uint8_t* v = HostGetMeshVertices(nullptr, beard->mesh, &stride);
  for (int k : {0, 17, 60, beard->mesh->vertexCount - 1}) {
    float p[3];
    // The position is the first 12 bytes of a vertex, copied out because the data is a byte
    // pointer with its own stride.
    std::memcpy(p, v + k * stride, 12);
    // Face coordinates from 0 to 1 become -2 to 2: 0.5 lands on 0 and 0.75 on 1.
    EXPECT_NEAR(p[0], 4 * face[3 * k] - 2, 1e-5f) << k;
    EXPECT_NEAR(p[1], 4 * face[3 * k + 1] - 2, 1e-5f) << k;
    EXPECT_NEAR(p[2], 0.25f + kFaceZShift, 1e-5f) << k;  // no torso map: it does not follow the head
  }
  // With a depth map its values replace the face's depths.
  std::vector<std::uint8_t> full(4 * 4, 255);
  // A byte of 255 stands for the whole range, so with range 0.5 the depth becomes 0.5 instead of
  // the 0.25 written above.
  ASSERT_EQ(SetBeardOverlayMap(beard, 0, 4, 4, full.data(), 0.5f), 1);
  EXPECT_EQ(SetBeardOverlayMap(beard, 3, 4, 4, full.data(), 0.5f), 0);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadArgument);
  ASSERT_EQ(SetBeardOverlayFit(model_, beard, 1.0f, 1.1f, 0.0f, 0.0f), 1);
  DrawBeardOverlays(model_);
  float p[3];
  std::memcpy(p, v, 12);
  EXPECT_NEAR(p[2], 0.5f + kFaceZShift, 1e-5f);
  DetachBeardOverlay(model_, beard);
  FreeBeardOverlay(beard);
}

TEST_F(FaceOverlayTest, ListsAndUnusableFits) {
  HairOverlay* a = Hair(MatchingGuide());
  HairOverlay* b = Hair(MatchingGuide());
  HairOverlay* loose = Hair(MatchingGuide());
  ASSERT_TRUE(a && b && loose);
  ASSERT_EQ(AttachHairOverlay(model_, a), 1);
  ASSERT_EQ(AttachHairOverlay(model_, b), 1);
  ASSERT_EQ(AttachHairOverlay(model_, b), 1);  // once in the list
  EXPECT_EQ(model_->hairOverlays, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->next, nullptr);
  // Detaching an overlay that is not in the list must leave the list as it was.
  DetachHairOverlay(model_, loose);
  EXPECT_EQ(model_->hairOverlays, b);
  EXPECT_EQ(b->next, a);
  DetachHairOverlay(model_, b);
  EXPECT_EQ(model_->hairOverlays, a);

  // Guide points on one height give the fit nothing to divide by.
  std::vector<FacePoint> flat = MatchingGuide();
  // Eyes and chin then share a height, so their distance is 0. The text itself is still well
  // formed, which is why creation succeeds and only attaching refuses.
  for (FacePoint& p : flat) p.y = 0.5f;
  HairOverlay* bad = Hair(flat);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(AttachHairOverlay(model_, bad), 0);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadData);
  // An overlay made for another grid is neither attached nor drawn.
  loose->columns += 1;
  EXPECT_EQ(AttachHairOverlay(model_, loose), 0);
  EXPECT_EQ(model_->hairOverlays, a);
  // Only a is still in the list; b was detached and the other two never got in, so all four can be
  // freed next.
  DetachHairOverlay(model_, a);
  for (HairOverlay* o : {a, b, loose, bad}) FreeHairOverlay(o);
}

}  // namespace

// The lounge's preview without a character to build: its load steps still
// end loaded (the setup screen waits for that), nothing is offered to the
// accessory editor, a release goes back to idle, and its camera looks from
// (0, height, 500 + distance) at (side, height, 0).
#include "net/lounge_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math.h"
#include "gamedata/game_record.h"

namespace {

class LoungeViewTest : public ::testing::Test {
 protected:
  void SetUp() override { StartLoungeView(); }
  void TearDown() override { StopLoungeView(); }
};

TEST_F(LoungeViewTest, ACharacterWithoutAKeyLoadsAsNobodyAndReleasesToIdle) {
  EXPECT_TRUE(IsLoungeViewStarted());
  EXPECT_EQ(GetLoungePreviewState(), kLoungePreviewIdle);
  EXPECT_FALSE(IsLoungeCharaActive());
  EXPECT_FALSE(IsLoungeCharaReady());
  // Stepping an idle preview starts nothing.
  LoungeCharaStep(1.0f);
  EXPECT_EQ(GetLoungePreviewState(), kLoungePreviewIdle);

  LoungeCharaApplySetup(-1, FormHalf{}, 1, 0, 0, false);
  LoungeCharaStartLoad(false, 1);
  EXPECT_EQ(GetLoungePreviewState(), kLoungePreviewRequested);
  EXPECT_TRUE(IsLoungeCharaActive());
  EXPECT_FALSE(IsLoungeCharaReady());
  for (int i = 0; i < 4 && !IsLoungeCharaReady(); ++i) LoungeCharaStep(1.0f);
  EXPECT_TRUE(IsLoungeCharaReady()) << "a preview with no one to show must not hold the setup screen";

  EXPECT_EQ(PreviewModelCat(), nullptr);
  Mat44 joint;
  EXPECT_FALSE(PreviewJointMatrix(0, &joint));
  EXPECT_FALSE(PreviewJointMatrix(-1, &joint));
  EXPECT_FALSE(LoungeCharaPlayPose("pl_n00_room_00", "pl_n00_room_hr_00"));
  DrawLoungeChara(true);  // nothing to draw, and nothing breaks

  LoungeCharaRelease();
  EXPECT_EQ(GetLoungePreviewState(), kLoungePreviewIdle);
  EXPECT_FALSE(IsLoungeCharaActive());
}

TEST_F(LoungeViewTest, TheCameraLooksAtItsTargetFromItsEye) {
  struct Case {
    float side, height, distance;
  };
  for (const Case c : {Case{0.0f, 75.0f, 0.0f}, Case{-40.0f, 98.0f, 20.0f}, Case{25.0f, 10.0f, -100.0f}}) {
    SCOPED_TRACE(c.height);
    PreviewCamSetSide(c.side);
    PreviewCamSetHeight(c.height);
    PreviewCamSetDistance(c.distance);
    Mat44 view, proj;
    GetLoungeCameraMatrices(view, proj);
    const Vec4 eye = PreviewCamEye();
    EXPECT_FLOAT_EQ(eye.y, c.height);
    EXPECT_FLOAT_EQ(eye.z, 500.0f + c.distance);
    // The eye sits at the view's origin and the target straight ahead.
    Vec4 at_eye, at_target;
    Vec3TransformPoint(at_eye, eye, view);
    Vec3TransformPoint(at_target, Vec4(c.side, c.height, 0.0f, 1.0f), view);
    EXPECT_NEAR(at_eye.x, 0.0f, 1e-2f);
    EXPECT_NEAR(at_eye.y, 0.0f, 1e-2f);
    EXPECT_NEAR(at_eye.z, 0.0f, 1e-2f);
    EXPECT_NEAR(at_target.x, 0.0f, 1e-2f);
    EXPECT_NEAR(at_target.y, 0.0f, 1e-2f);
    EXPECT_NEAR(std::fabs(at_target.z), std::sqrt(c.side * c.side + (500.0f + c.distance) * (500.0f + c.distance)),
                1e-1f);
  }
  PreviewCamReset();
  EXPECT_EQ(PreviewCamGetSide(), 0.0f);
  EXPECT_EQ(PreviewCamGetHeight(), 75.0f);
  EXPECT_EQ(PreviewCamGetDistance(), 0.0f);
  SetLoungePreviewCamera(98.0f, 20.0f);
  EXPECT_EQ(PreviewCamGetHeight(), 98.0f);
  EXPECT_EQ(PreviewCamGetDistance(), 20.0f);
}

}  // namespace

// The UI camera in the running game: start-up builds it and hands it to the
// camera manager as the layout camera, and the system overlay's main update
// rebuilds its matrices every frame.
#include <gtest/gtest.h>

#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "ui/ui_camera.h"

namespace {

float ScreenXOfOrigin() {
  float x = -1, y = -1;
  EXPECT_TRUE(UiPosToScreen(Vec4(0, 0, 0, 1), &x, &y));
  EXPECT_NEAR(y, 272.0f, 0.01f);
  return x;
}

TEST(UiCameraGame, StartUpSetsItUpAndTheOverlayUpdatesItEveryFrame) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  ASSERT_EQ(game.Start(), 0);
  EXPECT_EQ(GetLayoutCamera(), GetUiCamera());
  EXPECT_NEAR(ScreenXOfOrigin(), 480.0f, 0.01f);

  // The eye moved without an update: only the overlay's pass rebuilds the
  // matrices, after which UI point 0 sits 100 pixels to the left.
  CCamera* camera = GetUiCamera();
  camera->SetEye(Vec4(100, 0, 1000, 1));
  camera->SetTarget(Vec4(100, 0, 0, 1));
  EXPECT_NEAR(ScreenXOfOrigin(), 480.0f, 0.01f);
  ASSERT_TRUE(game.RunUntil("the overlay updated the UI camera", [] {
    Mat44 view;
    GetUiCamera()->GetViewMatrix(view);
    return view.r[3].x < -50.0f;
  }));
  EXPECT_NEAR(ScreenXOfOrigin(), 380.0f, 0.01f);
  for (int pass = 0; pass < 3; ++pass) {
    camera->SetEye(Vec4(pass * 10.0f, 0, 1000, 1));
    camera->SetTarget(Vec4(pass * 10.0f, 0, 0, 1));
    const float expected = 480.0f - pass * 10.0f;
    ASSERT_TRUE(game.RunUntil("the next update", [expected] {
      float x = -1, y = -1;
      return UiPosToScreen(Vec4(0, 0, 0, 1), &x, &y) && x > expected - 0.01f && x < expected + 0.01f;
    }));
  }
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace

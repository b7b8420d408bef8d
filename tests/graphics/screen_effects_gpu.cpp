// Screen effects drawn on OpenGL (EGL surfaceless) with the game's programs:
// a fade half way, a captured cross-fade, a wipe and a blur at mid-duration.
#include <gtest/gtest.h>

#include "gfx/golden_support.h"
#include "graphics/ctexture.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/draw2d.h"
#include "graphics/immediate_draw.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_blur.h"
#include "graphics/screen_fade.h"
#include "graphics/screen_wipe.h"
#include "system/cvsync.h"

namespace {

constexpr int kW = 64, kH = 48;

class ScreenEffectsGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(kW, kH);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(GetRenderDevice()->BackendDescription());
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
    ResetFrameWords();
    SetFixedFrameStep(true);
    FrameBegin();
    GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF202020u, 1.0f, 0);
  }
  void TearDown() override {
    SetFixedFrameStep(false);
    ReleaseDemoShaderBank();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
  }
  // Red, green, blue and yellow quadrants.
  static void DrawQuadrants() {
    Set2DDrawState(kBlend2DColor);
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
      const Rect2DRecord q{0.5f * (i % 2), 0.5f * (i / 2), 0, 0.5f, 0.5f, colours[i][0],
                           colours[i][1],  colours[i][2],  1};
      ASSERT_TRUE(DrawRect2D(&q, 0));
    }
  }
  std::vector<std::uint32_t> Target() {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(GetRenderDevice()->ReadSurface(GetGameColorSurface(), &px), gfx::kOk);
    FrameEndScene();
    FramePresent();
    return px;
  }
  static std::uint32_t At(const std::vector<std::uint32_t>& px, int x, int y) { return px[y * kW + x]; }
  static bool Near(std::uint32_t a, std::uint32_t b, int tol = 4) {
    for (int s = 0; s < 32; s += 8) {
      const int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
      if (d > tol || d < -tol) return false;
    }
    return true;
  }
};

TEST_F(ScreenEffectsGpu, FadeHalfWay) {
  InitScreenFade();
  DrawQuadrants();
  StartFadeOut(10, 1.0f);
  UpdateScreenFade(5);
  DrawScreenFade();
  const auto px = Target();
  ReleaseScreenFade();
  EXPECT_TRUE(Near(At(px, 8, 8), 0xFF800000u)) << std::hex << At(px, 8, 8);
  EXPECT_TRUE(Near(At(px, 56, 40), 0xFF808000u)) << std::hex << At(px, 56, 40);
  EXPECT_EQ(golden::Check("screen_fade_half", px, kW, kH), "");
}

TEST_F(ScreenEffectsGpu, CrossFadeShowsTheCapturedFrame) {
  InitScreenFade();
  DrawQuadrants();
  StartCrossFade(10, 1.0f);
  RestoreFrameTarget(true);
  DrawCrossFade();  // captures
  ASSERT_EQ(GetScreenFadeState().captured, 1);
  // The next scene: plain grey, with the old frame half faded over it.
  GetRenderDevice()->Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
  UpdateScreenFade(5);
  DrawCrossFade();
  DrawScreenFade();  // nothing during a cross-fade
  const auto px = Target();
  ReleaseScreenFade();
  EXPECT_TRUE(Near(At(px, 8, 8), 0xFF800000u)) << std::hex << At(px, 8, 8);
  EXPECT_TRUE(Near(At(px, 40, 8), 0xFF008000u)) << std::hex << At(px, 40, 8);
  EXPECT_EQ(golden::Check("screen_cross_fade", px, kW, kH), "");
}

TEST_F(ScreenEffectsGpu, WipeCoversWhatItHasClosedOver) {
  DrawQuadrants();
  CWipe wipe;
  wipe.Set(0, kWipeClosing, -1.0f, 0.0f, 0.25f);  // the left half covered
  wipe.SetColor(0xFF00FFFFu);
  wipe.Draw();
  const auto px = Target();
  EXPECT_TRUE(Near(At(px, 8, 8), 0xFF00FFFFu)) << std::hex << At(px, 8, 8);
  EXPECT_TRUE(Near(At(px, 8, 40), 0xFF00FFFFu)) << std::hex << At(px, 8, 40);
  EXPECT_TRUE(Near(At(px, 40, 8), 0xFF00FF00u)) << std::hex << At(px, 40, 8);
  EXPECT_EQ(golden::Check("screen_wipe", px, kW, kH), "");
}

TEST_F(ScreenEffectsGpu, BlurAtMidDuration) {
  CBlur blur;
  blur.Init();
  // A dark picture with a white square right of the centre: the scaled copies
  // carry the square outwards.
  Set2DDrawState(kBlend2DColor);
  const Rect2DRecord dark{0, 0, 0, 1, 1, 0.1f, 0.1f, 0.3f, 1};
  const Rect2DRecord square{0.5f, 0.375f, 0, 0.125f, 0.25f, 1, 1, 1, 1};
  ASSERT_TRUE(DrawRect2D(&dark, 0));
  ASSERT_TRUE(DrawRect2D(&square, 0));
  ASSERT_EQ(blur.Start(10, 0.5f, 1.0f, 1.0f, 4, 0), 1);
  blur.Update(5);
  RestoreFrameTarget(true);
  SetDrawPrimitiveKind(1);
  blur.Draw();
  const auto px = Target();
  blur.Release();
  // The square (x 32-39) is drawn over itself and smeared to the right, up to
  // 1.375 times as far from the centre; nothing reaches the left half.
  const auto red = [](std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
  EXPECT_GT(red(At(px, 36, 24)), 200) << std::hex << At(px, 36, 24);
  EXPECT_GT(red(At(px, 42, 24)), 60) << std::hex << At(px, 42, 24);
  EXPECT_LT(red(At(px, 50, 24)), 40) << std::hex << At(px, 50, 24);
  EXPECT_LT(red(At(px, 20, 24)), 40) << std::hex << At(px, 20, 24);
  EXPECT_EQ(golden::Check("screen_blur_mid", px, kW, kH), "");
}

}  // namespace

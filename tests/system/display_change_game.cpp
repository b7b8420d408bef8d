// The whole game on OpenGL through display-mode changes: every switch of the
// window size or the screen type rebuilds the device, and the frames drawn
// afterwards still reach the window, fitted by the fit rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/asset_groups.h"
#include "asset/load_queue.h"
#include "core/config.h"
#include "core/scene.h"
#include "core/task.h"
#include "cwindow.h"
#include "graphics/screen_fade.h"
#include "graphics/ctexture.h"
#include "platform/gfx/device.h"
#include "platform/window/window.h"
#include "support/game_harness.h"
#include "system/csystem.h"

namespace {

constexpr std::uint32_t kPicture = 0xFF3060A0u;

// The painted scene's last draw pass: the frame is one colour.
int32_t PaintFrame(CTask*) {
  GetRenderDevice()->Clear(gfx::kClearTarget, kPicture, 1.0f, 0);
  return 0;
}

struct BackBuffer {
  std::vector<std::uint32_t> px;
  int width = 0, height = 0;
  // The presentation writes colour only; the window may keep no alpha.
  std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x] | 0xFF000000u; }
};

// The scene the boot hands over to: nothing but the painter, registered at a
// number the game leaves free. The title would draw every frame of its
// loading, add-on notice and fade-in in software at 1920 by 1080 only for the
// painter to cover them; here the frames after the boot are the painter's.
constexpr int32_t kPaintedScene = kSceneTableSize - 2;

void StartPaintedScene(CTask* manager, void*) {
  CTask* task = StartTask(
      manager, [](CTask*) { return 0; }, nullptr);
  if (task) task->SetPostDraw(PaintFrame);
}

struct PaintedSceneRegistration {
  PaintedSceneRegistration() { RegisterScene(kPaintedScene, StartPaintedScene); }
  ~PaintedSceneRegistration() { RegisterScene(kPaintedScene, nullptr); }
};

// The offscreen window's back buffer keeps the last presented frame.
BackBuffer ReadBackBuffer() {
  BackBuffer b;
  gfx::Device* dev = GetRenderDevice();
  gfx::Surface* back = nullptr;
  if (!dev || dev->GetRenderTarget(0, &back) != gfx::kOk) return b;
  dev->Finish();
  dev->ReadSurface(back, &b.px);
  back->Release();
  b.width = GetScreenWidth();
  b.height = GetScreenHeight();
  if (b.px.size() != static_cast<std::size_t>(b.width) * b.height) b.px.clear();
  return b;
}

}  // namespace

TEST(DisplayChangeGame, FramesKeepReachingTheWindowAcrossSizeAndScreenTypeChanges) {
  GameHarness game;
  game.UseWindowDevice();
  // The offscreen driver keeps the window's first drawable size, so the game
  // starts in its largest window and every later mode fits inside it.
  game.WriteConfig("[screen_param]\nscreen_size=9\nscreen_type=0\n");  // 1920 by 1080
  // The demo data: the boot loads the shader pack that the presentation draws with.
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  const PaintedSceneRegistration painted;
  game.StartAt(kPaintedScene);
  ASSERT_EQ(game.Start(), 0) << "no OpenGL 3.3 context on the offscreen window";
  // The boot loads the programs, then the painted scene runs. Every frame of
  // the boot is drawn in software at 1920 by 1080: on a busy machine this
  // start takes long, hence the longer bound than other game tests need.
  ASSERT_TRUE(game.RunUntil(
      "the painted scene", [] { return GetCurrentScene() == kPaintedScene && LoaderIdle() && IsScreenFadeClear(); }, {},
      2 * GameHarness::kWaitSeconds));

  int desktop_w = 0, desktop_h = 0;
  ASSERT_TRUE(PlatformGetDesktopSize(&desktop_w, &desktop_h));
  struct Step {
    const char* name;
    int width, height, screen_type;
  };
  const Step steps[] = {
      {"start-up window", 0, 0, -1},
      {"smaller window", 1024, 576, kScreenTypeWindow},
      {"borderless", 0, 0, kScreenTypeBorderless},
      {"full screen", 0, 0, kScreenTypeFullScreen},
      {"small window", 640, 360, kScreenTypeWindow},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.screen_type >= 0) {
      DisplayModeRequest request{};
      request.width = s.width;
      request.height = s.height;
      request.screen_type = s.screen_type;
      ASSERT_TRUE(RequestDisplayModeChange(request));
    }
    ASSERT_TRUE(game.RunFrames(6));
    ASSERT_FALSE(IsDisplayModeChanging());
    // Full screen takes the probed mode, borderless the desktop size.
    const int want_w = s.screen_type == kScreenTypeFullScreen   ? GetProbedWidth()
                       : s.screen_type == kScreenTypeBorderless ? desktop_w
                       : s.width                                ? s.width
                                                                : 1920;
    const int want_h = s.screen_type == kScreenTypeFullScreen   ? GetProbedHeight()
                       : s.screen_type == kScreenTypeBorderless ? desktop_h
                       : s.height                               ? s.height
                                                                : 1080;
    EXPECT_EQ(GetScreenWidth(), want_w);
    EXPECT_EQ(GetScreenHeight(), want_h);
    EXPECT_EQ(IsPresentFullScreen(), s.screen_type == kScreenTypeFullScreen);
    // The game system's render targets follow the back buffer.
    for (const CTexture* set : {GetResolveTarget(), GetAaTarget()}) {
      EXPECT_EQ(set->GetEntryWidth(0), want_w) << (set == GetAaTarget() ? "aa" : "resolve");
      EXPECT_EQ(set->GetEntryHeight(0), want_h) << (set == GetAaTarget() ? "aa" : "resolve");
    }
    const BackBuffer b = ReadBackBuffer();
    ASSERT_FALSE(b.px.empty()) << "back buffer of " << GetScreenWidth() << "x" << GetScreenHeight();
    const int w = b.width, h = b.height;
    EXPECT_EQ(b.At(w / 2, h / 2), kPicture);
    EXPECT_EQ(b.At(w / 2, h / 4), kPicture);
    // A window is filled; a popup on a desktop that is not 16:9 gets bars
    // (top and bottom on a narrower one, left and right on a wider one).
    const bool fit = GetScreenFitFlag() != 0;
    EXPECT_EQ(fit, s.screen_type > 0 && desktop_h * 16 != desktop_w * 9);
    const bool narrower = desktop_w * 9 < desktop_h * 16;
    const std::uint32_t edge_top = b.At(w / 2, 1), edge_left = b.At(1, h / 2);
    EXPECT_EQ(edge_top, fit && narrower ? 0xFF000000u : kPicture);
    EXPECT_EQ(edge_left, fit && !narrower ? 0xFF000000u : kPicture);
  }
  EXPECT_EQ(game.Finish(), 0);
  EXPECT_TRUE(game.message_boxes().empty());
}

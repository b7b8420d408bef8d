// The device on a real window's OpenGL context (the SDL offscreen driver in
// headless runs, X11 under a display): frames reach the window's back buffer,
// also after the window and the device change size.
#include <gtest/gtest.h>

#include "gfx/frame_readback.h"
#include "gfx/golden_support.h"
#include "graphics/demo_shader_bank.h"
#include "platform/window/window.h"
#include "system/recording_device.h"

// SDL's window set-up keeps small allocations (its EGL display, the session
// bus under X11) that are not ours to free. Video and the window stay up to the
// end of the process, as in the program, so that the driver behind them stays
// loaded.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\nleak:libdbus-1\n"; }

namespace {}  // namespace

TEST(WindowDevice, FramesReachTheWindowAcrossASizeChange) {
  PlatformWindowLayout layout;
  layout.title = "device test";
  layout.width = 160;
  layout.height = 90;
  if (!PlatformCreateMainWindow(layout, DefaultWindowProc)) GTEST_SKIP() << "no window system";
  ClearRenderBackendForTest();
  SetBackBufferSize(160, 90);
  SetFixedFrameStep(true);
  SetScreenFitForTest(true, false, 160, 90);
  ASSERT_EQ(CreateRenderDevice(), 0) << "no OpenGL 3.3 context on the window";
  EXPECT_EQ(GetRenderDevice()->BackendDescription().empty(), false);
  std::string error;
  ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
  ResetFrameWords();
  ResetRenderStates();

  auto px = ClearedFrame(0xFF2080C0u);
  ASSERT_EQ(px.size(), 160u * 90u);
  EXPECT_EQ(px[45 * 160 + 80], 0xFF2080C0u);
  EXPECT_EQ(px[0], 0xFF2080C0u);

  // Borderless on a 4:3 area: the window changes, then the device follows.
  layout.width = 120;
  layout.height = 90;
  layout.style = WindowStyle::Popup;
  PlatformApplyWindowLayout(layout);
  DisplayModeRecord rec;
  ReadDisplayMode(&rec);
  rec.width = 120;
  rec.height = 90;
  rec.screen_type = 2;
  ResetRenderDevice(rec);
  SetScreenFitForTest(true, true, 120, 90);
  px = ClearedFrame(0xFF2080C0u);
  ASSERT_EQ(px.size(), 120u * 90u);
  EXPECT_EQ(px[45 * 120 + 60], 0xFF2080C0u);
  EXPECT_EQ(px[2 * 120 + 60] & 0xFFFFFFu, 0u) << "black bar at the top (the window may have no alpha)";

  SetScreenFitForTest(false, false, 0, 0);
  SetFixedFrameStep(false);
  ReleaseDemoShaderBank();
  ReleaseRenderDevice();
  // The window stays, as in the program, until the process ends.
}

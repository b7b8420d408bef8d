// The desktop turning against the game: no display to reach, and a window
// destroyed by another program. The game must say so and end in order,
// never run on unseen or crash in its exit-time teardown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/config.h"
#include "platform/window/instance_lock.h"
#include "platform/window/window.h"
#include "support/game_harness.h"
#include "support/log_capture.h"
#include "support/private_x_server.h"
#include "support/scoped_env.h"
#include "support/x_client.h"

TEST(DesktopFaults, WithNoDisplayTheStartEndsWithALogLineAndFreesTheLock) {
  GameHarness game;  // chooses the offscreen driver; undone below
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr), display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
  LogCapture log;
  EXPECT_EQ(game.Start(), 1);
  EXPECT_TRUE(log.Has(LogLevel::Error, {"no display could be reached"})) << log.All();
  EXPECT_FALSE(PlatformHasMainWindow());
  EXPECT_FALSE(InstanceLockHeld());
}

TEST(DesktopFaultsDeathTest, AWindowDestroyedByAnotherClientEndsTheGameInOrder) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        PrivateXServer server;
        if (server.display().empty()) std::_Exit(2);
        int code = 3;
        {
          GameHarness game;
          game.UseWindowDevice();
          setenv("DISPLAY", server.display().c_str(), 1);
          setenv("SDL_VIDEODRIVER", "x11", 1);
          if (game.Start() != 0) std::_Exit(4);
          game.RunFrames(3);
          if (DestroyAllTopLevelWindows(server.display()) <= 0) std::_Exit(5);
          if (!game.RunUntilLoopEnds("the game ends once its window is gone", {}, 60.0)) std::_Exit(6);
          code = game.Finish();
        }
        server.Stop();
        // Every thread has ended: the exit-time teardown may run, and must not crash.
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "display error: .*the game ends");
}

TEST(DesktopFaults, AWindowSizeLargerThanTheDesktopTakesTheLargestSizeThatFits) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  PrivateXServer server("1280x720x24");
  ASSERT_FALSE(server.display().empty());
  struct Case {
    const char* ini;
    int width, height;
    const char* written;
  };
  const Case cases[] = {
      {"[screen_param]\nscreen_size=99\nscreen_type=0\n", 1280, 720, "screen_size=5\r\n"},
      {"[screen_param]\nscreen_size=8\nscreen_type=0\n", 1280, 720, "screen_size=5\r\n"},
      {"[screen_param]\nscreen_size=3\nscreen_type=0\n", 1024, 576, "screen_size=3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    GameHarness game;
    ScopedEnv driver("SDL_VIDEODRIVER", "x11"), display("DISPLAY", server.display().c_str());
    game.WriteConfig(c.ini);
    ASSERT_EQ(game.Start(), 0);
    int w = 0, h = 0;
    PlatformGetClientSize(&w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_NE(game.ReadFile("config.ini").find(c.written), std::string::npos) << game.ReadFile("config.ini");
    EXPECT_EQ(game.Finish(), 0);
  }
}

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

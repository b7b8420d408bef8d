// Losing the X display while the program runs: the program must end at once,
// with exit code 1 and without the exit-time teardown of its static objects,
// which its other threads may still be using.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/window/window.h"
#include "support/private_x_server.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\nleak:libdbus-1\nleak:libX11\n"; }

TEST(DisplayLossDeathTest, LostDisplayEndsTheProgramWithoutExitTimeTeardown) {
  if (!HaveXvfb()) GTEST_SKIP() << "no Xvfb";
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        PrivateXServer server;
        if (server.display().empty()) std::_Exit(2);
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        PlatformWindowLayout layout;
        layout.title = "display loss";
        layout.width = 64;
        layout.height = 36;
        if (!PlatformCreateMainWindow(layout, DefaultWindowProc)) std::_Exit(2);
        // Exit-time teardown would run this first: it marks that exit() ran.
        std::atexit([] { _exit(3); });
        server.Stop();
        for (int i = 0; i < 500; ++i) {
          PlatformPumpMessages(nullptr, nullptr);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::_Exit(4);  // the loss was never noticed
      },
      ::testing::ExitedWithCode(1), "connection to the display was lost");
}

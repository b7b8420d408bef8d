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

extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\nleak:libdbus-1\nleak:libX11\n"; }

namespace {

// A private X server on a free display; stopped with the object.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes the number and the line end separately, and dies when
    // the line end finds the pipe closed: read up to it.
    std::string number;
    char c = 0;
    while (pid_ > 0 && number.size() < 16) {
      const ssize_t n = read(fds[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (c == '\n' && !number.empty()) display_ = ":" + number;
  }
  ~PrivateXServer() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool HaveXvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

}  // namespace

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

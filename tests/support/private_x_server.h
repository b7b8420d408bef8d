#pragma once
// A private X server (Xvfb) on a free display for tests that need a real
// window system; stopped with the object.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

class PrivateXServer {
 public:
  // `screen`: the desktop's width x height x depth.
  explicit PrivateXServer(const char* screen = "320x240x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // The server must not outlive the test, nor hold the test's own pipes
      // (a death test waits for its pipe to close).
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (int other = 3; other < 1024; ++other)
        if (other != fds[1]) close(other);
      const std::string fd = std::to_string(fds[1]);
      // -noreset: by default the server resets once its last client leaves,
      // and refuses connections while it does; a test that starts one game
      // after another would meet that gap on a busy machine.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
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

inline bool HaveXvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

// Two copies of the real program in two profile folders, and a third in one
// of them: profiles run side by side, one folder runs one copy, and one
// ending leaves the other running.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/deadline.h"
#include "support/demo_data.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ProgramPath() {
  // The test programs are built beside the game.
  return (fs::read_symlink("/proc/self/exe").parent_path() / "vusle").string();
}

pid_t StartGame(const std::string& folder) {
  const std::string program = ProgramPath();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The exit code, or -1 when the process did not end in time (it is then killed).
int WaitExit(pid_t pid, double seconds) {
  const Deadline deadline(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (deadline.Passed()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The profile's user id once the program has written it, "" until then.
std::string UserIdOf(const fs::path& folder) {
  const std::string text = ReadText(folder / "config.ini");
  const std::size_t at = text.find("user_id=");
  return at == std::string::npos ? "" : text.substr(at + 8, 16);
}

// A started copy; one still running when the test ends (a failed check) is killed.
struct Child {
  explicit Child(pid_t p) : pid(p) {}
  ~Child() {
    if (pid > 0) WaitExit(pid, 0);
  }
  pid_t pid;
};

// Whether the process handles SIGTERM yet (the window library installs that
// handler during start-up; before it, the signal would kill the process).
bool CatchesStopSignal(pid_t pid) {
  std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

}  // namespace

TEST(Profiles, TwoFoldersRunSideBySideAndOneFolderRunsOneCopy) {
  std::string error;
  const fs::path shared = DemoDataRoot(&error);
  ASSERT_FALSE(shared.empty()) << error;
  ScopedTempDir dir;
  const fs::path first = fs::path(dir.path()) / "first", second = fs::path(dir.path()) / "second";
  for (const fs::path& folder : {first, second}) {
    fs::create_directories(folder);
    fs::create_directory_symlink(shared / "data", folder / "data");
  }

  Child first_copy(StartGame(first.string())), second_copy(StartGame(second.string()));
  const pid_t a = first_copy.pid, b = second_copy.pid;
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // Both sign in: each profile gets its user id and its statistics store.
  const Deadline deadline(120);
  auto signed_in = [](const fs::path& f) {
    return !UserIdOf(f).empty() && fs::exists(f / "savedata" / "online_stats.db");
  };
  auto running = [&] { return signed_in(first) && signed_in(second) && CatchesStopSignal(a) && CatchesStopSignal(b); };
  while (!running() && !deadline.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(running()) << "both copies signed in and running within the bound";
  EXPECT_NE(UserIdOf(first), UserIdOf(second));

  // A second copy in the first folder ends at once with 1.
  EXPECT_EQ(WaitExit(StartGame(first.string()), 120), 1);

  // The second copy ends in order; the first runs on through that (its loop
  // still answers a stop request afterwards), then ends in order too.
  kill(b, SIGTERM);
  EXPECT_EQ(WaitExit(b, 120), 0);
  second_copy.pid = 0;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  int status = 0;
  EXPECT_EQ(waitpid(a, &status, WNOHANG), 0) << "the first copy ended when the second did";
  kill(a, SIGTERM);
  EXPECT_EQ(WaitExit(a, 120), 0);
  first_copy.pid = 0;
}

// Hostile files around a whole game: FIFOs where the settings file, a data
// file and the system save belong, temporaries an interrupted save left, and
// a missing boot font table. The game must never hang, and must say what it
// refused or lacks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "asset/load_queue.h"
#include "core/scene.h"
#include "support/game_harness.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

// A FIFO blocks whoever opens it until the other end opens too. Should the
// game block on one, this opens the other ends after a while, so the test
// fails with a message instead of hanging.
class FifoUnblocker {
 public:
  FifoUnblocker(std::vector<std::string> paths, std::chrono::seconds after)
      : paths_(std::move(paths)), thread_([this, after] { Run(after); }) {}
  ~FifoUnblocker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  bool had_to_unblock() const { return unblocked_.load(); }

 private:
  void Run(std::chrono::seconds after) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_for(lock, after, [this] { return done_; })) return;
    unblocked_.store(true);
    while (!changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
      for (const std::string& p : paths_) {
        const int fd = open(p.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
      }
    }
  }
  std::vector<std::string> paths_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::atomic<bool> unblocked_{false};
  std::thread thread_;
};

bool MakeFifo(const std::string& path) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  fs::remove(path, ec);
  return mkfifo(path.c_str(), 0600) == 0;
}

bool AtTheTitle() { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }

}  // namespace

TEST(HostileFilesGame, FifosInPlaceOfFilesAreRefusedByNameAndNothingHangs) {
  GameHarness game;
  std::string error;
  // Files of the data are replaced: the test's own copy.
  ASSERT_TRUE(game.CopyDemoData(&error)) << error;
  const std::string dir = game.work_dir();
  const std::vector<std::string> fifos = {dir + "/config.ini", dir + "/data/logo/logo.cat",
                                          dir + "/savedata/qlo_sys01.dat"};
  for (const std::string& f : fifos) ASSERT_TRUE(MakeFifo(f)) << f;
  LogCapture log;
  int code = -1;
  {
    FifoUnblocker unblocker(fifos, std::chrono::seconds(90));
    if (game.Start() == 0) {
      EXPECT_TRUE(game.RunUntil("the title", AtTheTitle, {}, 120.0));
      code = game.Finish();
    }
    EXPECT_FALSE(unblocker.had_to_unblock()) << "the game blocked on a FIFO";
  }
  EXPECT_EQ(code, 0);
  for (const std::string& f : fifos) {
    const std::string name = fs::path(f).filename().string();
    EXPECT_TRUE(log.Has(LogLevel::Error, {name.c_str(), "FIFO", "not a regular file"})) << name << "\n" << log.All();
  }
}

TEST(HostileFilesGame, TemporariesOfAnInterruptedSaveAreRemovedAtStart) {
  GameHarness game;
  const std::string saves = game.work_dir() + "/savedata";
  fs::create_directories(saves);
  const char* ours[] = {"qlo_story02.dat.tmp", "qlo_sys01.dat.tmp"};
  const char* theirs[] = {"notes.tmp", "qlo_story02.dat.bak"};
  for (const char* n : ours) std::ofstream(saves + "/" + n) << "half a save";
  for (const char* n : theirs) std::ofstream(saves + "/" + n) << "not ours";
  ASSERT_EQ(game.Start(), 0);
  for (const char* n : ours) EXPECT_FALSE(fs::exists(saves + "/" + n)) << n;
  for (const char* n : theirs) EXPECT_TRUE(fs::exists(saves + "/" + n)) << n;
  EXPECT_EQ(game.Finish(), 0);
}

TEST(HostileFilesGame, AMissingBootFontTableIsNamedInAWarning) {
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.CopyDemoData(&error)) << error;
  ASSERT_TRUE(fs::remove(game.work_dir() + "/data/Fnames/font.fnm"));
  LogCapture log;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  EXPECT_TRUE(game.RunUntil("the title", AtTheTitle, {}, 120.0));
  EXPECT_EQ(game.Finish(), 0);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"boot font", "texts are not shown"})) << log.All();
}

// Without what the title needs the game would rest at a black window: it
// names the missing or refused file in the error box and ends with 1.
TEST(HostileFilesGame, MissingTitleDataEndsTheGameWithTheErrorBoxNamingIt) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& dir);
    const char* named;
  };
  const Case cases[] = {
      {"no data folder", [](const std::string& dir) { fs::remove_all(dir + "/data"); }, "(SHADER, MAIN)"},
      {"the title archive removed", [](const std::string& dir) { fs::remove(dir + "/data/ui/title.cat"); },
       "ui/title.cat\" (the title pictures) is missing"},
      {"a folder in its place",
       [](const std::string& dir) {
         fs::remove(dir + "/data/ui/title.cat");
         fs::create_directory(dir + "/data/ui/title.cat");
       },
       "ui/title.cat\" (the title pictures) is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameHarness game;
    std::string error;
    // The data is spoiled: the test's own copy.
    ASSERT_TRUE(game.CopyDemoData(&error)) << error;
    c.spoil(game.work_dir());
    ASSERT_EQ(game.Start(), 0);
    EXPECT_TRUE(game.RunUntilLoopEnds("the game ending on its own"));
    EXPECT_NE(GetCurrentScene(), kSceneTitle);
    EXPECT_EQ(game.Finish(), 1);
    ASSERT_EQ(game.message_boxes().size(), 1u);
    EXPECT_EQ(game.message_boxes()[0].caption, "GameError");
    EXPECT_NE(game.message_boxes()[0].text.find(c.named), std::string::npos) << game.message_boxes()[0].text;
  }
}

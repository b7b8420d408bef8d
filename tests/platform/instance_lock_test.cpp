/*
 * Exercises the single-instance lock against real files in temporary folders, using flock on
 * separately opened descriptors to stand in for other processes. Each test points the lock at a
 * path, acquires it, then compares two answers: whether the game may run, and whether the lock is
 * really held. The path is process-wide state, so every test ends by passing null to put the
 * default back for the next one.
 */
#include "platform/window/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/temp_dir.h"

TEST(InstanceLock, OneHolderAtATime) {
  ScopedTempDir dir;
  const std::string path = dir.path() + "/game.lock";
  SetInstanceLockPath(path.c_str());
  EXPECT_EQ(std::string(InstanceLockPath()), path);

  // Another process's lock (a separate open file) keeps us out.
  const int other = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(InstanceLockAcquire());
  EXPECT_FALSE(InstanceLockHeld());
  // This is the only descriptor for that open file, so closing it drops its flock and the next
  // acquire can succeed.
  close(other);

  ASSERT_TRUE(InstanceLockAcquire());
  EXPECT_TRUE(InstanceLockHeld());
  const int second = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(second, 0);
  EXPECT_NE(flock(second, LOCK_EX | LOCK_NB), 0) << "the held lock must keep others out";
  InstanceLockRelease();
  // The same descriptor that was refused a moment ago now gets the lock, which shows that the
  // release really unlocked the file.
  EXPECT_EQ(flock(second, LOCK_EX | LOCK_NB), 0);
  close(second);
  SetInstanceLockPath(nullptr);
  EXPECT_NE(std::string(InstanceLockPath()), path);
}

TEST(InstanceLock, UnopenableLockFileDoesNotStopTheGame) {
  SetInstanceLockPath("/nonexistent-folder/game.lock");
  // True means only that the game may go on; the missing folder leaves no file to lock, so held
  // stays false.
  EXPECT_TRUE(InstanceLockAcquire());
  EXPECT_FALSE(InstanceLockHeld());
  SetInstanceLockPath(nullptr);
}

TEST(InstanceLock, TheDefaultLockIsTheProfileFoldersOwn) {
  SetInstanceLockPath(nullptr);
  EXPECT_STREQ(InstanceLockPath(), kProfileLockName);
}

TEST(InstanceLock, ALockFileSomeoneElseControlsIsNotUsed) {
  struct Case {
    const char* what;
    // Puts the file in place; false when this machine cannot make the case.
    std::function<bool(const std::string& lock, const std::string& dir)> plant;  // null: nothing planted
    // Whether the lock is expected to be held after acquiring; acquiring itself must return true
    // in every case.
    bool used;
  };
  const Case cases[] = {
      {"nothing there", nullptr, true},
      {"a link to another file",
       [](const std::string& lock, const std::string& dir) {
         std::ofstream(dir + "/victim") << "keep";
         return symlink((dir + "/victim").c_str(), lock.c_str()) == 0;
       },
       false},
      {"a file of another user",
       [](const std::string& lock, const std::string&) {
         std::ofstream(lock) << "";
         // Only possible with the right to give files away.
         return chmod(lock.c_str(), 0600) == 0 && chown(lock.c_str(), getuid() + 4242, static_cast<gid_t>(-1)) == 0;
       },
       false},
      {"a file anyone may write",
       [](const std::string& lock, const std::string&) {
         std::ofstream(lock) << "";
         // An explicit chmod is needed because the umask usually strips write bits from a newly
         // created file.
         return chmod(lock.c_str(), 0666) == 0;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const std::string lock = dir.path() + "/" + kProfileLockName;
    SetInstanceLockPath(lock.c_str());
    // A null plant makes an empty std::function, which tests false, so that case goes straight to
    // acquiring.
    if (c.plant && !c.plant(lock, dir.path())) {
      ASSERT_NE(std::string(c.what), "a link to another file");
      continue;  // giving a file away needs a right this user lacks
    }
    // A lock that cannot be trusted does not stop the game; it runs unchecked.
    ASSERT_TRUE(InstanceLockAcquire());
    EXPECT_EQ(InstanceLockHeld(), c.used);
    if (c.used) {
      const int probe = open(lock.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(probe, 0);
      EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "the held lock must keep others out";
      close(probe);
    }
    if (std::filesystem::exists(dir.path() + "/victim")) {
      const int victim = open((dir.path() + "/victim").c_str(), O_RDWR | O_CLOEXEC);
      // flock belongs to the file reached, so a lock taken through the link would make this
      // attempt fail.
      EXPECT_EQ(flock(victim, LOCK_EX | LOCK_NB), 0) << "the link was followed";
      close(victim);
    }
    InstanceLockRelease();
  }
  SetInstanceLockPath(nullptr);
}

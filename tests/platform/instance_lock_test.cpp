#include "platform/window/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
  close(other);

  ASSERT_TRUE(InstanceLockAcquire());
  EXPECT_TRUE(InstanceLockHeld());
  const int second = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(second, 0);
  EXPECT_NE(flock(second, LOCK_EX | LOCK_NB), 0) << "the held lock must keep others out";
  InstanceLockRelease();
  EXPECT_EQ(flock(second, LOCK_EX | LOCK_NB), 0);
  close(second);
  SetInstanceLockPath(nullptr);
  EXPECT_NE(std::string(InstanceLockPath()), path);
}

TEST(InstanceLock, UnopenableLockFileDoesNotStopTheGame) {
  SetInstanceLockPath("/nonexistent-folder/game.lock");
  EXPECT_TRUE(InstanceLockAcquire());
  EXPECT_FALSE(InstanceLockHeld());
  SetInstanceLockPath(nullptr);
}

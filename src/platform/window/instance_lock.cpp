#include "platform/window/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/log.h"

namespace {

std::string g_custom_path;
std::string g_default_path;
int g_fd = -1;

// Opens the lock file without following a link, and keeps it only when it is
// a regular file of ours that nobody else may write: a file someone else put
// there (or a link to one) must not decide whether the game starts.
int OpenOwnLockFile(const char* path) {
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    LOG_ERROR("instance", "%s: cannot be opened (%s)", path, std::strerror(errno));
    return -1;
  }
  struct stat st;
  const char* why = nullptr;
  if (fstat(fd, &st) != 0)
    why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    why = "not a regular file";
  else if (st.st_uid != getuid())
    why = "owned by another user";
  else if (st.st_mode & (S_IWGRP | S_IWOTH))
    why = "writable by others";
  if (why) {
    LOG_ERROR("instance", "%s: %s; not used as the lock", path, why);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

const char* InstanceLockPath() {
  if (!g_custom_path.empty()) return g_custom_path.c_str();
  // Taken at start-up, before anything changes the working folder, so it
  // names the lock of the profile the game was started in.
  g_default_path = kProfileLockName;
  return g_default_path.c_str();
}

void SetInstanceLockPath(const char* path) { g_custom_path = path ? path : ""; }

bool InstanceLockAcquire() {
  if (g_fd >= 0) return true;
  const std::string path = InstanceLockPath();
  const int fd = OpenOwnLockFile(path.c_str());
  if (fd < 0) {
    LOG_ERROR("instance", "%s: running without the single-instance check", path.c_str());
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return false;
    LOG_ERROR("instance", "%s: cannot be locked (%s); running without the single-instance check", path.c_str(),
              std::strerror(err));
    return true;
  }
  g_fd = fd;
  return true;
}

void InstanceLockRelease() {
  if (g_fd < 0) return;
  flock(g_fd, LOCK_UN);
  close(g_fd);
  g_fd = -1;
}

bool InstanceLockHeld() { return g_fd >= 0; }

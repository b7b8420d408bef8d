#include "platform/window/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"

namespace {

std::string g_custom_path;
std::string g_default_path;
int g_fd = -1;

// The lock file in the shared temp folder, where anyone can create files.
std::string SharedTempLockPath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/vusle-palorina-" + std::to_string(getuid()) + ".lock";
}

// A folder only this user can write: "$HOME/.cache" (made when missing).
std::string PerUserLockPath() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  const std::string folder = std::string(home) + "/.cache";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return folder + "/vusle-palorina.lock";
}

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
  if (g_default_path.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
      g_default_path = std::string(runtime) + "/vusle-palorina.lock";
    else
      g_default_path = SharedTempLockPath();
  }
  return g_default_path.c_str();
}

void SetInstanceLockPath(const char* path) {
  g_custom_path = path ? path : "";
  g_default_path.clear();  // the environment is read again
}

bool InstanceLockAcquire() {
  if (g_fd >= 0) return true;
  std::string path = InstanceLockPath();
  int fd = OpenOwnLockFile(path.c_str());
  if (fd < 0 && g_custom_path.empty() && path == SharedTempLockPath()) {
    const std::string own = PerUserLockPath();
    if (!own.empty()) {
      LOG_WARN("instance", "%s cannot be used; the lock is taken in %s instead", path.c_str(), own.c_str());
      path = own;
      fd = OpenOwnLockFile(path.c_str());
    }
  }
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

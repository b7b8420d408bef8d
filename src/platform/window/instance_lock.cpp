#include "platform/window/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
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
  const char* path = InstanceLockPath();
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    LOG_ERROR("instance", "%s: cannot be opened (%s); running without the single-instance check", path,
              std::strerror(errno));
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return false;
    LOG_ERROR("instance", "%s: cannot be locked (%s); running without the single-instance check", path,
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

/*
 * Opens a path without blocking, judges the opened descriptor rather than the name, and returns it
 * only when it is a regular file.
 */
#include "platform/system/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/log.h"

namespace {

const char* KindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

}  // namespace

int OpenRegularFile(const char* path, int flags, const char* tag, mode_t mode) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Opening a folder for writing fails by itself; say what it is all the same.
    const int err = errno;
    struct stat st;
    // With O_NONBLOCK, opening a FIFO for writing only fails with ENXIO when nobody reads it, so
    // stat separates that case from other ENXIO failures.
    if (err == EISDIR || (err == ENXIO && stat(path, &st) == 0 && !S_ISREG(st.st_mode))) {
      LOG_ERROR(tag ? tag : "file", "%s: %s, not a regular file; refused", path,
                err == EISDIR ? "a folder" : "a FIFO or device");
    }
    errno = err;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // close may overwrite errno, so the fstat error is saved across it.
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  // A read-only open of a folder or FIFO succeeds, so those are caught here.
  if (!S_ISREG(st.st_mode)) {
    LOG_ERROR(tag ? tag : "file", "%s: %s, not a regular file; refused", path, KindName(st.st_mode));
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  const int fl = fcntl(fd, F_GETFL);
  // O_NONBLOCK was needed only for the open.
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

#include "core/async_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "core/thread.h"
#include "platform/system/regular_file.h"

namespace {

enum State : int {
  kClosed = 0,
  kOpening = 1,
  kWaitOpen = 2,
  kOpen = 3,
  kReady = 4,
  kWaitRead = 5,
  kCloseRequested = 7,
  kWaitClose = 8,
};

struct Reader {
  int fd = -1;
  std::uint32_t fileSize = 0;
  int state = kClosed;
  int jobSlot = -1;
  char path[kAsyncPathCapacity] = {};
  std::int32_t readOffset = 0;
  std::int32_t readLength = 0;
  void* readBuffer = nullptr;
};
Reader g_reader;
std::atomic<void (*)()> g_read_hook{nullptr};

void ResetRecord(Reader& r) {
  r.fd = -1;
  r.fileSize = 0;
  r.path[0] = 0;
  r.readOffset = r.readLength = 0;
  r.readBuffer = nullptr;
}

std::int32_t OpenJob(void* arg) {
  auto& r = *static_cast<Reader*>(arg);
  if (r.fd >= 0) return -1;
  // A FIFO in place of a data file would hold this worker in open() for good.
  const int fd = OpenRegularFile(r.path, O_RDONLY, "file");
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size > 0x7fffffff) {
    close(fd);
    return -1;
  }
  r.fd = fd;
  r.fileSize = static_cast<std::uint32_t>(st.st_size);
  return 0;
}

std::int32_t ReadJob(void* arg) {
  if (auto hook = g_read_hook.load(std::memory_order_acquire)) hook();
  auto& r = *static_cast<Reader*>(arg);
  auto* out = static_cast<std::uint8_t*>(r.readBuffer);
  std::int64_t done = 0;
  while (done < r.readLength) {
    const ssize_t n = pread(r.fd, out + done, static_cast<std::size_t>(r.readLength - done), r.readOffset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  if (done == r.readLength) return 0;
  // A failed read gives the file up at once, so the reader is really closed and the
  // next open does not find a stale handle.
  close(r.fd);
  ResetRecord(r);
  return -1;
}

std::int32_t CloseJob(void* arg) {
  auto& r = *static_cast<Reader*>(arg);
  if (r.fd < 0) return -1;
  const int rc = close(r.fd);
  ResetRecord(r);
  return rc == 0 ? 0 : -1;
}

// Starts a job; false when no job could be had.
bool StartJob(ThreadEntry job, const char* name) {
  g_reader.jobSlot = ThreadCreateDefault(kThreadKindPoolJob, job, &g_reader, name);
  if (g_reader.jobSlot < 0) {
    LOG_ERROR("file", "no worker job free for %s: %s", name, g_reader.path);
    return false;
  }
  return true;
}

// 0 running, 1 finished with success, -1 finished with failure.
int PollJob() {
  std::int32_t result = 0;
  const int joined = ThreadJoin(g_reader.jobSlot, &result, 0);
  if (joined == 0) return 0;
  g_reader.jobSlot = -1;
  return (joined < 0 || result < 0) ? -1 : 1;
}

}  // namespace

void AsyncReaderInit() { g_reader = Reader{}; }

int AsyncOpen(const char* path) {
  Reader& r = g_reader;
  switch (r.state) {
    case kClosed: r.state = kOpening; [[fallthrough]];
    case kOpening:
      if (!path || std::strlen(path) >= sizeof r.path) {
        LOG_ERROR("file", "path too long to open: %.64s...", path ? path : "(null)");
        r.state = kClosed;
        return -1;
      }
      std::memset(r.path, 0, sizeof r.path);
      std::memcpy(r.path, path, std::strlen(path));
      if (!StartJob(&OpenJob, "FileOpen")) {
        r.state = kClosed;
        return -1;
      }
      r.state = kWaitOpen;
      [[fallthrough]];
    case kWaitOpen: {
      const int done = PollJob();
      if (done == 0) return 0;
      if (done < 0) {
        r.state = kClosed;
        return -1;
      }
      r.state = kOpen;
      return 1;
    }
    default: return 1;  // a file is already open
  }
}

int AsyncReadAt(const char* path, void* buffer, int length, int offset) {
  Reader& r = g_reader;
  switch (r.state) {
    case kOpening:
    case kWaitOpen:
      if (AsyncOpen(path) < 0) return -1;
      return 0;
    case kOpen: r.state = kReady; return 0;
    case kReady:
      if (!buffer || length < 0 || offset < 0) return -1;
      r.readOffset = offset;
      r.readLength = length;
      r.readBuffer = buffer;
      if (!StartJob(&ReadJob, "FileRead")) return -1;  // still open: the close step closes it
      r.state = kWaitRead;
      [[fallthrough]];
    case kWaitRead: {
      const int done = PollJob();
      if (done == 0) return 0;
      if (done < 0) {
        r.state = kClosed;
        return -1;
      }
      r.state = kReady;
      return 1;
    }
    case kCloseRequested:
    case kWaitClose: return -1;
    default: return 0;
  }
}

int AsyncRead(const char* path, void* buffer, int length) { return AsyncReadAt(path, buffer, length, 0); }

int AsyncClose(const char* path) {
  Reader& r = g_reader;
  switch (r.state) {
    case kClosed: return 1;
    case kOpen:
    case kReady: r.state = kCloseRequested; return 0;
    case kWaitRead:
      // Finish the pending read first; its request stays in the record (and is not
      // read here while the job may still use it).
      AsyncReadAt(path, nullptr, 0, 0);
      return 0;
    case kCloseRequested:
      if (!StartJob(&CloseJob, "FileClose")) {
        // Close here rather than keep a handle that nothing would ever close.
        CloseJob(&r);
        r.state = kClosed;
        return 1;
      }
      r.state = kWaitClose;
      [[fallthrough]];
    case kWaitClose: {
      const int done = PollJob();
      if (done == 0) return 0;
      r.state = kClosed;
      return done < 0 ? -1 : 1;
    }
    case kOpening:
    case kWaitOpen: AsyncOpen(path); return 0;
    default: return 0;
  }
}

void AsyncReaderAbandon() {
  Reader& r = g_reader;
  if (r.jobSlot >= 0) {
    LOG_WARN("file", "waiting for the file job under way: %s", r.path);
    const bool ended = ThreadJoinAtShutdown(r.jobSlot, "a file job");
    r.jobSlot = -1;
    // A job left running still owns the record; it is given up, not reset.
    if (!ended) {
      r = Reader{};
      return;
    }
  }
  if (r.fd >= 0) close(r.fd);
  ResetRecord(r);
  r.state = kClosed;
}

std::uint32_t AsyncFileSize() { return g_reader.fileSize; }
int AsyncReaderState() { return g_reader.state; }

void SetAsyncReadHookForTest(void (*hook)()) { g_read_hook.store(hook, std::memory_order_release); }

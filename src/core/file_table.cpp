/*
 * Keeps a few files open as numbered slots and builds whole save images on top of them. Open
 * claims a free entry, and the slot number goes back into the read, write, size and close calls,
 * which look the entry up again under the shared lock. A save is assembled in memory, written to a
 * temporary, synced, closed and renamed over its target; a load takes the header block first and
 * then the payload behind it. SaveImageWrite and SaveImageRead hold the lock across slot calls
 * that take it again, so the mutex must let its own thread re-enter.
 */
#include "core/file_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/heap.h"
#include "base/log.h"
#include "core/thread.h"
#include "platform/system/regular_file.h"

namespace {

// Only kFree steers the code; kOpen and kUsed merely tell whether a read or write has been asked
// for since the open.
enum EntryState : std::int32_t { kFree = -1, kOpen = 0, kUsed = 3 };

struct FileEntry {
  std::FILE* stream = nullptr;
  std::int32_t requestLength = 0;
  std::int32_t requestOffset = 0;
  void* requestBuffer = nullptr;
  std::int32_t fileSize = -1;
  std::int32_t state = kFree;
  char path[kFileTablePathCapacity] = {};
};

FileEntry g_entries[kFileTableEntries];
CMutex g_mutex;

struct TableLock {
  TableLock() { g_mutex.Lock(); }
  ~TableLock() { g_mutex.Unlock(); }
};

// The pointer is good only while the caller holds the lock, since a close on another thread resets
// the entry.
FileEntry* Entry(FileSlot slot) {
  if (slot < 0 || slot >= kFileTableEntries) return nullptr;
  FileEntry* e = &g_entries[slot];
  return e->state == kFree || !e->stream ? nullptr : e;
}

// Resets the fields without closing the stream, so callers close it first.
void FreeEntry(FileEntry& e) { e = FileEntry{}; }

FileSlot Open(const char* path, bool write) {
  if (!path) return -1;
  // Refusing 128 characters and more here means the copy into e.path below always fits with its
  // NUL.
  if (std::strlen(path) >= kFileTablePathCapacity) {
    LOG_ERROR("file", "path too long for the file table (%zu characters): %.64s...", std::strlen(path), path);
    errno = ENAMETOOLONG;
    return -1;
  }
  TableLock lock;
  for (int i = 0; i < kFileTableEntries; ++i) {
    // A free entry is found before the file is touched, so a full table cannot truncate a file
    // that was to be written.
    FileEntry& e = g_entries[i];
    if (e.state != kFree) continue;
    // Never blocks on a FIFO, and refuses a folder or a device by name.
    const int fd = OpenRegularFile(path, write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY, "file");
    if (fd < 0) {
      // errno is saved because logging may change it, and callers read it to learn why there is no
      // slot.
      const int err = errno;
      // A missing file is an everyday answer (an empty slot); the caller decides.
      if (err != ENOENT && err != EISDIR && err != EINVAL)
        LOG_ERROR("file", "%s: cannot be opened (%s)", path, std::strerror(err));
      errno = err;
      return -1;
    }
    struct stat st;
    // Sizes are kept in 32 bits, so 0x7fffffff bytes is the largest file accepted.
    if (fstat(fd, &st) != 0 || st.st_size > 0x7fffffff) {
      LOG_ERROR("file", "%s: larger than the file table can hold", path);
      close(fd);
      errno = EFBIG;
      return -1;
    }
    std::FILE* f = fdopen(fd, write ? "wb" : "rb");
    if (!f) {
      const int err = errno;
      close(fd);
      errno = err;
      return -1;
    }
    e.stream = f;
    // The size is taken once at opening; later writes do not update it.
    e.fileSize = static_cast<std::int32_t>(st.st_size);
    e.state = kOpen;
    std::snprintf(e.path, sizeof e.path, "%s", path);
    return i;
  }
  LOG_WARN("file", "all %d file table entries are in use: %s", kFileTableEntries, path);
  errno = EMFILE;
  return -1;
}

// Pushes the stream's data to the disk; false when any of it could not be written.
bool SyncSlot(FileSlot slot) {
  TableLock lock;
  FileEntry* e = Entry(slot);
  if (!e) return false;
  // The order matters: fflush hands the stream's buffer to the system, and fsync can push to disk
  // only what the system already has.
  if (std::fflush(e->stream) != 0) return false;
  return fsync(fileno(e->stream)) == 0;
}

}  // namespace

// Open streams are forgotten, not closed, so this belongs before the first open; FileTableShutdown
// is the one that closes.
void FileTableInit() {
  TableLock lock;
  for (auto& e : g_entries) FreeEntry(e);
}

void FileTableShutdown() {
  TableLock lock;
  for (auto& e : g_entries) {
    if (e.stream) std::fclose(e.stream);
    FreeEntry(e);
  }
}

bool FileExists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

FileSlot FileTableOpenRead(const char* path) { return Open(path, false); }
FileSlot FileTableOpenWrite(const char* path) { return Open(path, true); }

int FileTableSize(FileSlot slot) {
  TableLock lock;
  FileEntry* e = Entry(slot);
  return e ? e->fileSize : -1;
}

int FileTableRead(FileSlot slot, void* buffer, int length) {
  TableLock lock;
  FileEntry* e = Entry(slot);
  if (!e || !buffer || length < 0) return -1;
  e->state = kUsed;
  e->requestBuffer = buffer;
  e->requestLength = length;
  std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(length), e->stream);
  // A short read still counts as success: 600 bytes got of 1000 asked gives 0. Getting nothing
  // gives -1, unless nothing was asked for.
  return (n == 0 && length > 0) ? -1 : 0;
}

int FileTableReadAt(FileSlot slot, void* buffer, int length, int offset) {
  TableLock lock;
  FileEntry* e = Entry(slot);
  if (!e || offset < 0) return -1;
  if (std::fseek(e->stream, offset, SEEK_SET) != 0) return -1;
  e->requestOffset = offset;
  return FileTableRead(slot, buffer, length);
}

int FileTableWrite(FileSlot slot, const void* data, int length) {
  TableLock lock;
  FileEntry* e = Entry(slot);
  if (!e || (!data && length > 0) || length < 0) return -1;
  e->state = kUsed;
  std::size_t n = std::fwrite(data, 1, static_cast<std::size_t>(length), e->stream);
  if (n != static_cast<std::size_t>(length)) {
    LOG_ERROR("file", "write failed (%d of %d bytes): %s", static_cast<int>(n), length, e->path);
    return -1;
  }
  return 0;
}

int FileTableClose(FileSlot slot) {
  TableLock lock;
  FileEntry* e = Entry(slot);
  if (!e) return -1;
  int rc = std::fclose(e->stream);
  if (rc != 0) LOG_ERROR("file", "closing failed: %s", e->path);
  // The entry is freed even when fclose reports an error, because the stream may not be used again
  // after fclose either way.
  FreeEntry(*e);
  return rc == 0 ? 0 : -1;
}

int SaveImageWrite(SaveRequest* request) {
  if (!request || !request->path || !request->payload || request->payloadLength <= 0) return -1;
  char temp[kFileTablePathCapacity];
  int n = std::snprintf(temp, sizeof temp, "%s.tmp", request->path);
  // With ".tmp" added, a target of 123 characters just fits (127 plus the NUL) and one of 124 is
  // refused.
  if (n < 0 || n >= static_cast<int>(sizeof temp)) {
    LOG_ERROR("file", "save path too long: %.64s...", request->path);
    return -1;
  }
  const std::size_t total = static_cast<std::size_t>(request->payloadLength) + kSaveImageHeaderBlock;
  auto* image = static_cast<std::uint8_t*>(AlignedAlloc(total, 16));
  if (!image) return -1;
  // Zeroing gives the gap between the header and the payload, and the header itself when none is
  // passed, defined contents.
  std::memset(image, 0, total);
  if (request->header) std::memcpy(image, request->header, sizeof(SaveFileHeader));

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Nine words laid out like the end of SaveFileHeader: 1024 + 8192 puts them at 9216, and 36
  // bytes more reach 9252. They overwrite whatever the caller's header held there.
  const std::int32_t stamp[9] = {
      request->payloadLength, 1, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
      local.tm_sec,           0};
  std::memcpy(image + kSaveStampOffset, stamp, sizeof stamp);
  std::memcpy(image + kSaveImageHeaderBlock, request->payload, static_cast<std::size_t>(request->payloadLength));

  TableLock lock;  // one writer of the table for the whole image
  int result = -1;
  FileSlot slot = FileTableOpenWrite(temp);
  if (slot >= 0) {
    bool ok = FileTableWrite(slot, image, static_cast<int>(total)) == 0 && SyncSlot(slot);
    // The close comes first in the expression so that the slot is released even after a failed
    // write. It must also precede the rename, as closing can still report a write error.
    ok = FileTableClose(slot) == 0 && ok;
    if (ok && std::rename(temp, request->path) == 0) {
      result = 0;
      // The caller gets the stamped header back only once the new file is in place.
      if (request->header) std::memcpy(request->header, image, sizeof(SaveFileHeader));
    } else {
      LOG_ERROR("file", "save image not written (%s): %s", std::strerror(errno), request->path);
      std::remove(temp);
    }
  } else {
    LOG_ERROR("file", "cannot create the save image %s (%s)", temp, std::strerror(errno));
  }
  AlignedFree(image);
  return result;
}

int SaveImageRead(SaveRequest* request) {
  if (!request || !request->path) return -1;
  const bool headerOnly = (request->flags & kSaveImageHeaderOnly) != 0;
  if (!headerOnly) {
    if (request->payloadLength <= 0 || !request->payload) return -1;
    // Cleared up front so that a shorter file leaves zeros at the end: with 1000 bytes asked and
    // 600 stored, the last 400 stay 0. The buffer is cleared even if the open then fails.
    std::memset(request->payload, 0, static_cast<std::size_t>(request->payloadLength));
  }
  TableLock lock;
  FileSlot slot = FileTableOpenRead(request->path);
  if (slot < 0) return -1;
  int result = -1;
  const int size = FileTableSize(slot);
  if (size < kSaveImageHeaderBlock) {
    LOG_ERROR("file", "save image shorter than its header (%d bytes): %s", size, request->path);
  } else {
    auto* block = static_cast<std::uint8_t*>(AlignedAlloc(kSaveImageHeaderBlock, 16));
    if (block && FileTableReadAt(slot, block, kSaveImageHeaderBlock, 0) == 0) {
      if (request->header) std::memcpy(request->header, block, sizeof(SaveFileHeader));
      result = 0;
      const int rest = size - kSaveImageHeaderBlock;
      if (!headerOnly && rest > 0) {
        const int want = rest < request->payloadLength ? rest : request->payloadLength;
        if (FileTableReadAt(slot, request->payload, want, kSaveImageHeaderBlock) != 0) result = -1;
      }
    }
    AlignedFree(block);
  }
  FileTableClose(slot);
  return result;
}

int SaveImageReadBatch(SaveBatchRequest* batch) {
  if (!batch || !batch->paths || batch->count <= 0) return -1;
  for (int i = 0; i < batch->count; ++i) {
    // A header-only request needs no payload buffer. Each image takes the lock separately, so
    // other threads can get in between two of them.
    SaveRequest r{batch->paths[i], nullptr, 0, batch->headers ? &batch->headers[i] : nullptr, kSaveImageHeaderOnly};
    int rc = SaveImageRead(&r);
    if (batch->results) batch->results[i] = rc;
  }
  // The batch answers 0 once it has run; failures of single images show up only in results.
  return 0;
}

int SaveImageDelete(SaveRequest* request) {
  if (!request || !request->path) return -1;
  TableLock lock;
  // The lock keeps the test and the removal together with respect to other users of the table.
  if (!FileExists(request->path)) return -1;
  return std::remove(request->path) == 0 ? 0 : -1;
}

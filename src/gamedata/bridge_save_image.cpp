/*
 * Stores save images as whole files and keeps a table of eight streams open for reading. Both
 * halves take the same lock, so a read here cannot overlap a rename or delete made here. An image
 * is assembled in memory as header record, stamp and payload, written to a temporary file and
 * renamed; reading takes it apart in the same order. Failures come back as -1 or false.
 */
#include "gamedata/bridge_save_image.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/log.h"

namespace {
std::recursive_mutex g_fileMutex;
struct Entry {
  FILE* stream = nullptr;
  int size = -1;
};
Entry g_entries[8];

// -1 covers a null path, a missing file, something that is not a regular file and a failed size
// query. The error_code overloads report these without throwing a filesystem error.
int64_t SizeOf(const char* path) {
  if (!path) return -1;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return -1;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}
}  // namespace

// Closes whatever is still open, so slot numbers handed out earlier are no longer valid
// afterwards.
void FileTableInit() {
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  for (Entry& e : g_entries) {
    if (e.stream) std::fclose(e.stream);
    e = Entry{};
  }
}

FileSlot FileTableOpenRead(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  const int64_t size = SizeOf(path);
  // The first entry without a stream is taken. A missing file returns before anything is stored,
  // so it uses up no slot; with all eight in use the result is -1.
  for (int i = 0; i < 8; ++i) {
    if (g_entries[i].stream) continue;
    if (size < 0) return -1;
    g_entries[i].stream = std::fopen(path, "rb");
    if (!g_entries[i].stream) return -1;
    g_entries[i].size = static_cast<int>(size);
    return i;
  }
  return -1;
}

int FileTableSize(FileSlot slot) {
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  return (slot >= 0 && slot < 8 && g_entries[slot].stream) ? g_entries[slot].size : -1;
}

int FileTableClose(FileSlot slot) {
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  if (slot < 0 || slot >= 8 || !g_entries[slot].stream) return -1;
  const int rc = std::fclose(g_entries[slot].stream);
  // The entry is cleared even when fclose reports an error, because the stream may not be used
  // again either way.
  g_entries[slot] = Entry{};
  return rc == 0 ? 0 : -1;
}

int SaveImageWrite(SaveRequest* req) {
  if (!req || !req->path || req->payloadLength <= 0 || !req->payload) return -1;
  const size_t total = kSaveImageHeaderBlock + static_cast<size_t>(req->payloadLength);
  // The buffer starts zeroed, so header bytes that nothing below fills are written as 0. A
  // 100-byte payload makes a file of 32768 + 100 = 32868 bytes.
  std::unique_ptr<uint8_t[]> image(new uint8_t[total]());
  if (req->header) std::memcpy(image.get(), req->header, kSaveHeaderRecordSize);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int32_t stamp[9] = {req->payloadLength, 1, local.tm_year + 1900, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
  // The nine values take 36 bytes, from 9216 up to the record's end at 9252. Copying them after
  // the caller's header makes the fresh length, version and time replace whatever it held there.
  std::memcpy(image.get() + kSaveStampOffset, stamp, sizeof stamp);
  std::memcpy(image.get() + kSaveImageHeaderBlock, req->payload, static_cast<size_t>(req->payloadLength));

  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  char temp[600];
  std::snprintf(temp, sizeof temp, "%s.tmp", req->path);
  FILE* f = std::fopen(temp, "wb");
  if (!f) {
    LOG_ERROR("file", "cannot open %s for writing", temp);
    return -1;
  }
  const bool wrote = std::fwrite(image.get(), 1, total, f) == total;
  const bool flushed = std::fflush(f) == 0;
  const bool closed = std::fclose(f) == 0;
  // Buffered data can still fail to reach the file at flush or close, so both count. The rename is
  // tried only after all three succeed; until then the old save is untouched.
  if (!wrote || !flushed || !closed || std::rename(temp, req->path) != 0) {
    LOG_ERROR("file", "writing %s failed", req->path);
    std::remove(temp);
    return -1;
  }
  // The caller's header receives the new stamp only once the image is in place.
  if (req->header) std::memcpy(req->header, image.get(), kSaveHeaderRecordSize);
  return 0;
}

int SaveImageRead(SaveRequest* req) {
  if (!req || !req->path) return -1;
  const bool headerOnly = (req->flags & kSaveHeaderOnly) != 0;
  if (!headerOnly) {
    if (req->payloadLength <= 0 || !req->payload) return -1;
    // Cleared before the file is opened, so a missing or short image leaves zeros instead of old
    // data.
    std::memset(req->payload, 0, static_cast<size_t>(req->payloadLength));
  }
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  const int64_t size = SizeOf(req->path);
  FILE* f = size < 0 ? nullptr : std::fopen(req->path, "rb");
  if (!f) return -1;
  int result = -1;
  if (size >= kSaveImageHeaderBlock) {
    std::unique_ptr<uint8_t[]> head(new uint8_t[kSaveImageHeaderBlock]());
    if (std::fread(head.get(), 1, kSaveImageHeaderBlock, f) == kSaveImageHeaderBlock) {
      if (req->header) std::memcpy(req->header, head.get(), kSaveHeaderRecordSize);
      result = 0;
      if (!headerOnly) {
        // The shorter of file and buffer decides. A 33000-byte file holds 232 payload bytes: a
        // 200-byte buffer gets 200, a 300-byte one gets 232 with the rest zero, and both succeed.
        int64_t rest = size - kSaveImageHeaderBlock;
        if (rest > req->payloadLength) rest = req->payloadLength;
        if (rest > 0 && std::fread(req->payload, 1, static_cast<size_t>(rest), f) != static_cast<size_t>(rest))
          result = -1;
      }
    }
  }
  std::fclose(f);
  return result;
}

int SaveImageReadBatch(SaveBatchRequest* batch) {
  if (!batch || !batch->paths || batch->count <= 0) return -1;
  for (int i = 0; i < batch->count; ++i) {
    // Header-only requests need no payload buffer. An image that fails is recorded in results
    // alone; the batch still returns 0.
    SaveRequest r{batch->paths[i], nullptr, 0, batch->headers ? &batch->headers[i] : nullptr, kSaveHeaderOnly};
    const int result = SaveImageRead(&r);
    if (batch->results) batch->results[i] = result;
  }
  return 0;
}

int SaveImageDelete(SaveRequest* req) {
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  if (!req || SizeOf(req->path) < 0) return -1;
  return std::remove(req->path) == 0 ? 0 : -1;
}

bool SaveImageExists(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  return SizeOf(path) >= 0;
}

#include "gamedata/bridge_save_image.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <filesystem>
#include <system_error>

#include "core/log.h"

namespace {
std::recursive_mutex g_fileMutex;

int64_t SizeOf(const char* path) {
  if (!path) return -1;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return -1;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}
}  // namespace

int SaveImageWrite(SaveImageRequest* req) {
  if (!req || !req->path || req->payloadLength <= 0 || !req->payload) return -1;
  const size_t total = kSaveImageHeaderArea + static_cast<size_t>(req->payloadLength);
  std::unique_ptr<uint8_t[]> image(new uint8_t[total]());
  if (req->header) std::memcpy(image.get(), req->header, sizeof(SaveFileHeader));
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int32_t stamp[8] = {req->payloadLength, 1, local.tm_year + 1900, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  std::memcpy(image.get() + 9216, stamp, sizeof stamp);
  std::memset(image.get() + 9248, 0, 4);
  std::memcpy(image.get() + kSaveImageHeaderArea, req->payload, static_cast<size_t>(req->payloadLength));

  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  FILE* f = std::fopen(req->path, "wb");
  if (!f) {
    LOG_ERROR("file", "cannot open %s for writing", req->path);
    return -1;
  }
  const bool wrote = std::fwrite(image.get(), 1, total, f) == total;
  const bool flushed = std::fflush(f) == 0;
  const bool closed = std::fclose(f) == 0;
  if (!wrote || !flushed || !closed) {
    LOG_ERROR("file", "writing %s failed", req->path);
    return -1;
  }
  if (req->header) std::memcpy(req->header, image.get(), sizeof(SaveFileHeader));
  return 0;
}

int SaveImageRead(SaveImageRequest* req) {
  if (!req || !req->path) return -1;
  const bool headerOnly = (req->flags & kSaveHeaderOnly) != 0;
  if (!headerOnly) {
    if (req->payloadLength <= 0 || !req->payload) return -1;
    std::memset(req->payload, 0, static_cast<size_t>(req->payloadLength));
  }
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  const int64_t size = SizeOf(req->path);
  FILE* f = size < 0 ? nullptr : std::fopen(req->path, "rb");
  if (!f) return -1;
  if (size >= kSaveImageHeaderArea) {
    std::unique_ptr<uint8_t[]> head(new uint8_t[kSaveImageHeaderArea]());
    const size_t got = std::fread(head.get(), 1, kSaveImageHeaderArea, f);
    if (got > 0 && req->header) std::memcpy(req->header, head.get(), sizeof(SaveFileHeader));
    if (!headerOnly) {
      int64_t rest = size - kSaveImageHeaderArea;
      if (rest > req->payloadLength) rest = req->payloadLength;
      if (rest > 0) std::fread(req->payload, 1, static_cast<size_t>(rest), f);
    }
  }
  std::fclose(f);
  return 0;
}

int SaveImageReadBatch(SaveImageBatch* batch) {
  if (!batch || !batch->paths || batch->count <= 0) return -1;
  for (int i = 0; i < batch->count; ++i) {
    SaveImageRequest r{batch->paths[i], nullptr, 0, batch->headers ? &batch->headers[i] : nullptr,
                       kSaveHeaderOnly};
    const int result = SaveImageRead(&r);
    if (batch->results) batch->results[i] = result;
  }
  return 0;
}

int SaveImageDelete(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  if (SizeOf(path) < 0) return -1;
  return std::remove(path) == 0 ? 0 : -1;
}

bool SaveImageExists(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  return SizeOf(path) >= 0;
}

int64_t SaveImageFileSize(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(g_fileMutex);
  return SizeOf(path);
}

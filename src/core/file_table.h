#pragma once
// A small table of open files guarded by one mutex, and the save images written and
// read through it: a fixed 0x8000-byte header block in front of the caller's payload.
#include <cstdint>

using FileSlot = int;  // 0-7, or -1

constexpr int kFileTableEntries = 8;
constexpr int kFileTablePathCapacity = 128;  // paths hold at most 127 characters

void FileTableInit();
void FileTableShutdown();

bool FileExists(const char* path);
// A slot, or -1 with errno telling why. Only regular files are opened (a FIFO
// never blocks the opener); a refusal or failure other than a missing file is
// logged with the path.
FileSlot FileTableOpenRead(const char* path);
FileSlot FileTableOpenWrite(const char* path);
int FileTableSize(FileSlot slot);
int FileTableRead(FileSlot slot, void* buffer, int length);
int FileTableReadAt(FileSlot slot, void* buffer, int length, int offset);
int FileTableWrite(FileSlot slot, const void* data, int length);
int FileTableClose(FileSlot slot);

// The first 9252 bytes of a save image, as callers pass them in and get them back.
struct SaveFileHeader {
  char title[1024];
  char description[8192];
  std::int32_t payloadLength;
  std::int32_t one;          // always 1
  std::int32_t dateTime[6];  // year, month 1-12, day, hour, minute, second
  std::int32_t zero;
};
static_assert(sizeof(SaveFileHeader) == 9252);
constexpr int kSaveImageHeaderBlock = 0x8000;
constexpr int kSaveStampOffset = 9216;

constexpr std::uint32_t kSaveImageHeaderOnly = 1u;

struct SaveRequest {
  const char* path;
  void* payload;
  std::int32_t payloadLength;
  SaveFileHeader* header;  // may be null
  std::uint32_t flags;
};

struct SaveBatchRequest {
  const char* const* paths;
  SaveFileHeader* headers;  // count records, may be null
  std::int32_t* results;    // may be null
  int count;
};

// Writes a temporary file beside the target, flushes it to disk and renames it over
// the old file, so a failed or interrupted write never loses the previous save.
int SaveImageWrite(SaveRequest* request);
int SaveImageRead(SaveRequest* request);
int SaveImageReadBatch(SaveBatchRequest* batch);
int SaveImageDelete(SaveRequest* request);
bool SaveImageExists(const char* path);

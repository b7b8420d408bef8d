#pragma once
// Temporary bridge: save images through a guarded table of open files, until
// the engine's file table lands (same names and records). A save image is a
// 0x8000-byte header block followed by the payload.
#include <cstdint>

using FileSlot = int;

struct SaveFileHeader {
  char title[1024];
  char description[8192];
  std::int32_t payloadLength;
  std::int32_t version;      // always 1
  std::int32_t dateTime[6];  // year, month 1-12, day, hour, minute, second
};
static_assert(sizeof(SaveFileHeader) == 9248);
constexpr int kSaveHeaderRecordSize = 9252;
constexpr int kSaveImageHeaderBlock = 0x8000;
constexpr int kSaveStampOffset = 9216;

struct SaveHeaderRecord {
  SaveFileHeader header;
  std::int32_t reserved;
};
static_assert(sizeof(SaveHeaderRecord) == kSaveHeaderRecordSize);

enum : std::uint32_t { kSaveHeaderOnly = 1u };

struct SaveRequest {
  const char* path;
  void* payload;
  std::int32_t payloadLength;
  SaveHeaderRecord* header;  // may be null
  std::uint32_t flags;
};

struct SaveBatchRequest {
  const char* const* paths;
  SaveHeaderRecord* headers;  // count records, may be null
  std::int32_t* results;      // may be null
  int count;
};

void FileTableInit();
FileSlot FileTableOpenRead(const char* path);
int FileTableSize(FileSlot slot);
int FileTableClose(FileSlot slot);
// Writes a temporary file beside the target and renames it over the old file
// only when every byte was written.
int SaveImageWrite(SaveRequest* request);
int SaveImageRead(SaveRequest* request);
int SaveImageReadBatch(SaveBatchRequest* batch);
int SaveImageDelete(SaveRequest* request);
bool SaveImageExists(const char* path);

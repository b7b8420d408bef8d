#pragma once
// Temporary bridge: save images through a guarded table of open files, until
// the engine's file table lands. A save image is a 0x8000-byte header block
// followed by the payload.
#include <cstdint>

struct SaveFileHeader {          // 9,252 bytes at the start of a save image
  char title[1024];
  char description[8192];
  int32_t payloadLength;
  int32_t one;
  int32_t dateTime[6];           // year, month, day, hour, minute, second
  int32_t zero;
};
static_assert(sizeof(SaveFileHeader) == 9252);

constexpr int kSaveImageHeaderArea = 0x8000;
constexpr int kSaveHeaderOnly = 1;

struct SaveImageRequest {
  const char* path;
  void* payload;
  int32_t payloadLength;
  SaveFileHeader* header;
  int32_t flags;
};

struct SaveImageBatch {
  const char* const* paths;
  SaveFileHeader* headers;
  int32_t* results;
  int count;
};

int SaveImageWrite(SaveImageRequest* request);
int SaveImageRead(SaveImageRequest* request);
int SaveImageReadBatch(SaveImageBatch* batch);
int SaveImageDelete(const char* path);
bool SaveImageExists(const char* path);
int64_t SaveImageFileSize(const char* path);  // -1 when it cannot be read

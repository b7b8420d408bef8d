#pragma once
// Byte layout of add-on information files (".ifo"), shared with the writer in tools/.
// Little-endian: V variable records of SV bytes, then T notice records of ST bytes;
// each record begins with a NUL-terminated text.
#include <cstdint>

struct IfoHeader {
  std::uint32_t variableCount;  // V
  std::uint32_t variableSize;   // SV
  std::uint32_t noticeCount;    // T
  std::uint32_t noticeSize;     // ST
};
static_assert(sizeof(IfoHeader) == 16);

#pragma once
// Byte layout of ".fnm" name tables, shared by the reader and the writer in tools/.
// Little-endian: header, then group blocks {name (L bytes), entry count, entries}.
#include <cstddef>
#include <cstdint>

struct FnmHeader {
  std::uint32_t groupCount;  // G
  std::uint32_t reserved;
  std::uint32_t nameWidth;   // L: every name field, NUL-padded, at most 32
  std::uint32_t extraWidth;  // E: skipped bytes in each entry
};
static_assert(sizeof(FnmHeader) == 16);

constexpr int kFnmMaxNameWidth = 32;
constexpr int kFnmPathWidth = 128;
constexpr std::uint32_t kFnmFlagIgnored = 1u;   // cleared when stored
constexpr std::uint32_t kFnmFlagDisabled = 2u;  // entry skipped

// Bytes of one entry: sub-keys 1-3 and the file name (L each), the relative path,
// the extra bytes, the flag word.
constexpr std::size_t FnmEntrySize(std::size_t nameWidth, std::size_t extraWidth) {
  return nameWidth * 4 + kFnmPathWidth + extraWidth + 4;
}

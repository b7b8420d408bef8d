#pragma once
// Byte layout of cat archives, shared by the reader and the writer in tools/.
// Little-endian. Header: three words (the second is the section count N), then
// four columns of N words: section offset, section size, section type, file count.
#include <cstddef>
#include <cstdint>

constexpr int kCatMaxSections = 12;
constexpr int kCatTypeCount = 12;
constexpr int kCatPreambleSize = 12;

enum CatSectionType : int {
  kCatModels = 0,
  kCatTextures = 1,
  kCatMotions = 2,
  kCatCameraMotions = 3,
  kCatPlainFiles = 4,
  kCatTextFiles = 5,
  kCatRawData = 6,
  kCatPlainFiles7 = 7,
  kCatPlainFiles8 = 8,
  kCatParamTables = 9,
  kCatIgnored = 10,
  kCatNameTable = 11,
};

struct CatPreamble {
  std::uint32_t reserved0;
  std::uint32_t sectionCount;
  std::uint32_t reserved8;
};
static_assert(sizeof(CatPreamble) == kCatPreambleSize);

constexpr std::size_t CatHeaderSize(std::size_t sections) { return 12 + 16 * sections; }

// Section body head (types 0 to 9 and the name table): flag word, file count and
// three unused words, followed by the offset, size and (flag bit 0) name columns.
struct CatSectionHead {
  std::uint32_t flags;
  std::uint32_t fileCount;
  std::uint32_t reserved[3];
};
static_assert(sizeof(CatSectionHead) == 20);
constexpr std::uint32_t kCatSectionHasNames = 1u;

// File 0 of the name-table section.
struct CatNameTableHead {
  std::uint32_t nameCount;
  std::uint32_t reserved;
  std::uint32_t nameStride;
  std::uint32_t extraStride;
};
static_assert(sizeof(CatNameTableHead) == 16);

// Memory kind of a section's data: models and textures 5, the rest 1.
constexpr int CatSectionMemoryKind(int type) { return (type == kCatModels || type == kCatTextures) ? 5 : 1; }
// Types whose files are numbered in the slot's file tables.
constexpr bool CatTypeHasFiles(int type) { return type >= 0 && type <= kCatParamTables; }

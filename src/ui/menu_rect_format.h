#pragma once
// Byte layout of the named hit-rectangle file, shared by the reader and the
// writer in tools/. Little-endian. The file is a cat archive image whose first
// section of type 0 holds one file per screen (a screen block; an offset of 0
// means the screen has none). A screen block is a record count followed by the
// records; each record names its rectangle by an offset, from the block's
// start, to a NUL-terminated string.
#include <cstdint>

inline constexpr int kMenuRectScreenCount = 18;               // ids 0 to 17
inline constexpr int kMenuRectMaxNames = 32;                  // a hit test looks at most at this many names
inline constexpr std::uint32_t kMenuRectBlockSize = 0x10000;  // the largest file read
// Pointer space of the rectangles: the visible game picture, x right, y down.
inline constexpr float kMenuRectSpaceWidth = 1920.0f;
inline constexpr float kMenuRectSpaceHeight = 1080.0f;

enum MenuRectAnchor : std::uint8_t {
  kMenuRectAnchorStart = 0,   // x is the left edge, y the top edge
  kMenuRectAnchorCentre = 1,  // x is the centre, y the middle
  kMenuRectAnchorEnd = 2,     // x is the right edge, y the bottom edge
};

// The part of a record a hit test copies.
struct MenuRect {
  float x;
  float y;
  float width;
  float height;
  std::uint8_t anchorX;
  std::uint8_t anchorY;
  std::uint8_t unused[2];
};
static_assert(sizeof(MenuRect) == 20);

struct MenuRectRecord {
  std::uint32_t nameOffset;  // from the start of the screen block
  MenuRect rect;
};
static_assert(sizeof(MenuRectRecord) == 24);

// Screen block head: the record count, then the records.
inline constexpr std::uint32_t kMenuRectBlockHead = 4;
// Screen section (cat section head): flag word, screen count, three unused
// words, then one block offset per screen from the start of the section.
inline constexpr std::uint32_t kMenuRectSectionCountOffset = 4;
inline constexpr std::uint32_t kMenuRectSectionOffsets = 20;

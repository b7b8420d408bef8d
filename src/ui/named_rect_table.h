#pragma once
// The named hit rectangles: every clickable area of the menus, authored in one
// file of named rectangles grouped by screen. A screen asks which of its names
// lies under the pointer when the pointer moved, when the left button was
// released, or while it is held, and gets the index of the name in its own
// list. One static table holds the attached file and the pointer positions of
// the last two frames; the boot loads and attaches the file once, and the
// system overlay task records the pointer after the scenes every frame.
//
// The hit tests share one scratch area: they are not re-entrant and run on the
// frame threads only.
#include <cstddef>
#include <cstdint>

#include "ui/menu_rect_format.h"

// Per-name result of a hit test: the hit flag and the pointer's position
// across the rectangle as fractions of its width (twice) and height (twice).
struct MenuRectHit {
  std::int32_t hit;
  float fractionX[2];
  float fractionY[2];
};
static_assert(sizeof(MenuRectHit) == 20);

// Whether a rectangle image holds together: the screen section, every screen
// block's record count, every name offset and name end lie inside `size`
// bytes, and the section and blocks are 4-byte aligned. A refused image is
// logged with `name`.
bool CheckMenuRectImage(const void* image, std::size_t size, const char* name);

class MenuRectTable {
 public:
  enum PointerMode : int { kPointerNow = 0, kPointerMove = 1, kPointerClick = 2, kPointerHold = 3 };

  // Clears the table: no image, positions 0, no block.
  void Init();
  bool IsInitialised() const { return initialised_; }

  // Makes a checked image the table's file (the bytes must outlive the
  // table's use of them); an image that does not hold is refused, logged,
  // and leaves the table without a file.
  bool Attach(const void* image, std::size_t size, const char* name);
  void Detach();
  bool HasImage() const { return image_ != nullptr; }

  // Once a frame after the scenes: the previous position takes the current
  // one and the current takes the pointer's. -1 without a file, else 0.
  std::int32_t TrackPointer();

  int GetRectCount(int screen) const;
  // The first record of the screen, in file order, whose name contains the
  // pattern; null when none.
  const MenuRectRecord* FindRect(int screen, const char* pattern) const;
  const MenuRect* FindRectArea(int screen, const char* pattern) const;
  const char* RectName(int screen, const MenuRectRecord* record) const;

  // Whether a pointer event of the mode happened this frame, and where (x, y
  // into `out` when not null).
  bool PointerEvent(int mode, float* out) const;

  // Index in `names` of the first name whose rectangle holds the pointer when
  // it moved, the left button was released, or it is pressed or held; -1
  // otherwise. At most 32 names are looked at; `results`, when not null,
  // receives `count` records.
  int HitOnMove(int screen, const char* const* names, int count, MenuRectHit* results = nullptr);
  int HitOnClick(int screen, const char* const* names, int count, MenuRectHit* results = nullptr);
  int HitOnHold(int screen, const char* const* names, int count, MenuRectHit* results = nullptr);

  // The block the file is read into (64 KB, memory region 0) and its counts.
  void* block() const { return block_; }
  std::int32_t blockCapacity() const { return blockCapacity_; }
  std::int32_t* bytesReadOut() { return &bytesRead_; }
  std::int32_t bytesRead() const { return bytesRead_; }
  void SetBlock(void* block, std::int32_t capacity);

 private:
  const std::uint8_t* Block(int screen, std::uint32_t* count) const;
  int HitTest(int mode, int screen, const char* const* names, int count, MenuRectHit* results);

  const std::uint8_t* image_ = nullptr;
  std::size_t imageSize_ = 0;
  float current_[2] = {};
  float previous_[2] = {};
  void* block_ = nullptr;
  std::int32_t blockCapacity_ = 0;
  std::int32_t bytesRead_ = 0;
  bool initialised_ = false;
};

using NamedRectTable = MenuRectTable;
NamedRectTable* GetNamedRectTable();
void NamedRectTableInit(NamedRectTable* table);
// Overlay update pass 1: -1 while the table is not initialised, else 0.
int32_t NamedRectSamplePointer(NamedRectTable* table);
// Overlay update pass 2, after the scenes: TrackPointer.
int32_t NamedRectStep(NamedRectTable* table);
// Boot: allocates the block and queues the read of ("MENU", "RECT"); once the
// load queue is idle, AttachMenuRects checks and attaches what was read. Both
// give 0.
int32_t LoadMenuRects(NamedRectTable* table);
int32_t AttachMenuRects(NamedRectTable* table);

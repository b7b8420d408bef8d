/*
 * Checks a file of named hit rectangles grouped by screen and tells which name in a caller's list
 * lies under the pointer. LoadMenuRects obtains a block and queues the read; AttachMenuRects later
 * has the bytes checked and handed to the table, and lookups then walk that raw image in place.
 * Offsets and name ends are bounds-checked only in CheckMenuRectImage, so the readers rely on
 * Attach being the one way an image gets in. Move events compare the pointer with positions that
 * TrackPointer stored, so its place in the frame matters.
 */
#include "ui/named_rect_table.h"

#include <cstring>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/cat_format.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "core/region.h"
#include "input/mouse.h"

namespace {

constexpr const char* kTag = "ui";
const PointerTarget kPointerScreen{kMenuRectSpaceWidth, kMenuRectSpaceHeight, 1.0f, 0};

std::uint32_t U32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The screen section of an image: its offset, or -1 when there is none.
std::int64_t SectionOffset(const void* image, std::size_t size) {
  // Absence must be reported before the offset is asked for, because callers take a negative
  // result to mean there is no section.
  if (CatHeaderFindType(image, size, kCatModels) < 0) return -1;
  return CatHeaderOffsetOf(image, size, kCatModels);
}

// The result is false on every call, so a check can log and fail in one return statement; a and b
// carry the two numbers behind the reason and stay 0 when it has none.
bool Refuse(const char* name, const char* why, std::uint64_t a = 0, std::uint64_t b = 0) {
  LOG_ERROR(kTag, "rectangle file %s refused: %s (%llu, %llu)", name ? name : "?", why,
            static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
  return false;
}

// HitTest zeroes this again before it fills it, so nothing carries over from one test to the next.
MenuRect g_scratch[kMenuRectMaxNames];

}  // namespace

bool CheckMenuRectImage(const void* image, std::size_t size, const char* name) {
  if (!image || size == 0) return Refuse(name, "empty");
  if (size > kMenuRectBlockSize) return Refuse(name, "larger than the rectangle block", size, kMenuRectBlockSize);
  // Image base, section and block offsets must all be multiples of 4, because FindRect reads the
  // records in place through a struct pointer instead of going through U32.
  if (reinterpret_cast<std::uintptr_t>(image) % 4 != 0) return Refuse(name, "image not 4-byte aligned");
  const auto* base = static_cast<const std::uint8_t*>(image);
  const std::int64_t section = SectionOffset(image, size);
  if (section < 0) return Refuse(name, "no screen section", size);
  const std::uint64_t sec = static_cast<std::uint64_t>(section);
  if (sec % 4 != 0 || sec + kMenuRectSectionOffsets > size) return Refuse(name, "screen section outside", sec, size);
  // Counts are widened to 64 bits so that the size sums cannot wrap: a count of 0xFFFFFFFF gives 4
  // * count = 17179869180, which is still seen as larger than the file, where 32-bit arithmetic
  // would give a small number.
  const std::uint64_t screens = U32(base + sec + kMenuRectSectionCountOffset);
  if (sec + kMenuRectSectionOffsets + 4 * screens > size) return Refuse(name, "screen count", screens, size);
  for (std::uint64_t s = 0; s < screens; ++s) {
    const std::uint64_t offset = U32(base + sec + kMenuRectSectionOffsets + 4 * s);
    // An offset of 0 marks a screen without rectangles. That is valid here, and Block answers null
    // for it later.
    if (offset == 0) continue;
    const std::uint64_t block = sec + offset;
    if (offset % 4 != 0 || block + kMenuRectBlockHead > size) return Refuse(name, "screen block outside", s, offset);
    const std::uint64_t records = U32(base + block);
    if (block + kMenuRectBlockHead + sizeof(MenuRectRecord) * records > size)
      return Refuse(name, "record count", s, records);
    for (std::uint64_t r = 0; r < records; ++r) {
      // The first four bytes of a record are its name offset, counted from the start of the
      // screen's block and not from the section or the image.
      const std::uint64_t nameAt = block + U32(base + block + kMenuRectBlockHead + sizeof(MenuRectRecord) * r);
      // The range test has to come first, or size - nameAt would wrap. Requiring a zero byte
      // before the end of the image lets FindRect run strstr on the name without a length.
      if (nameAt >= size || !std::memchr(base + nameAt, 0, size - nameAt))
        return Refuse(name, "rectangle name outside or unterminated", s, r);
    }
  }
  return true;
}

// The block pointer is forgotten, not freed, so this belongs before LoadMenuRects; after a later
// call the next load would allocate another block.
void MenuRectTable::Init() {
  image_ = nullptr;
  imageSize_ = 0;
  current_[0] = current_[1] = previous_[0] = previous_[1] = 0.0f;
  block_ = nullptr;
  blockCapacity_ = 0;
  bytesRead_ = 0;
  initialised_ = true;
}

void MenuRectTable::SetBlock(void* block, std::int32_t capacity) {
  block_ = block;
  blockCapacity_ = block ? capacity : 0;
  // A zero count keeps AttachMenuRects from attaching anything until a read into the new block has
  // reported its size.
  bytesRead_ = 0;
}

bool MenuRectTable::Attach(const void* image, std::size_t size, const char* name) {
  Detach();
  if (!CheckMenuRectImage(image, size, name)) return false;
  image_ = static_cast<const std::uint8_t*>(image);
  imageSize_ = size;
  return true;
}

// Block, byte count and pointer history stay, so AttachMenuRects can attach the same bytes again.
void MenuRectTable::Detach() {
  image_ = nullptr;
  imageSize_ = 0;
}

std::int32_t MenuRectTable::TrackPointer() {
  if (!image_) return -1;
  float p[3];
  // When the pointer has no mapped position, both stored positions stay as they are and the result
  // is still 0.
  if (!MapPointerToTarget(p, 1, kPointerScreen)) return 0;
  // Suppose x rests at 100 and jumps to 120 in frame N. Scenes of frame N compare 120 with 100 and
  // see a move. The track after them leaves previous at 100, so frame N+1 sees the move too; after
  // its track previous is 120, and frame N+2 sees none.
  previous_[0] = current_[0];
  previous_[1] = current_[1];
  current_[0] = p[0];
  current_[1] = p[1];
  return 0;
}

// The image was checked when attached, so only the screen id is tested here.
const std::uint8_t* MenuRectTable::Block(int screen, std::uint32_t* count) const {
  *count = 0;
  if (!image_ || screen < 0 || screen >= kMenuRectScreenCount) return nullptr;
  const auto sec = static_cast<std::size_t>(SectionOffset(image_, imageSize_));
  // The file may list fewer screens than kMenuRectScreenCount, so the id has to pass the file's
  // own count as well.
  if (static_cast<std::uint32_t>(screen) >= U32(image_ + sec + kMenuRectSectionCountOffset)) return nullptr;
  const std::uint32_t offset = U32(image_ + sec + kMenuRectSectionOffsets + 4 * static_cast<std::size_t>(screen));
  if (offset == 0) return nullptr;
  const std::uint8_t* block = image_ + sec + offset;
  *count = U32(block);
  return block;
}

int MenuRectTable::GetRectCount(int screen) const {
  std::uint32_t count = 0;
  // The returned pointer can be ignored because Block sets the count to 0 before its tests: no
  // file, a bad id and an empty screen all give 0.
  Block(screen, &count);
  return static_cast<int>(count);
}

const MenuRectRecord* MenuRectTable::FindRect(int screen, const char* pattern) const {
  std::uint32_t count = 0;
  const std::uint8_t* block = Block(screen, &count);
  if (!block || !pattern) return nullptr;
  const auto* records = reinterpret_cast<const MenuRectRecord*>(block + kMenuRectBlockHead);
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(block + records[i].nameOffset);
    // A substring match, so file order matters when one name contains another: the pattern
    // "sel_ok" would also accept a record named "sel_ok_2" if that came first.
    if (std::strstr(name, pattern)) return &records[i];
  }
  return nullptr;
}

const MenuRect* MenuRectTable::FindRectArea(int screen, const char* pattern) const {
  const MenuRectRecord* record = FindRect(screen, pattern);
  // The result points into the attached image and is good only as long as those bytes stay in
  // place.
  return record ? &record->rect : nullptr;
}

// The record must come from the same screen, as its name offset is added to that screen's block;
// this is not checked.
const char* MenuRectTable::RectName(int screen, const MenuRectRecord* record) const {
  std::uint32_t count = 0;
  const std::uint8_t* block = Block(screen, &count);
  if (!block || !record) return nullptr;
  return reinterpret_cast<const char*>(block + record->nameOffset);
}

bool MenuRectTable::PointerEvent(int mode, float* out) const {
  if (mode < kPointerNow || mode > kPointerHold || IsMouseOff()) return false;
  float p[3] = {};
  switch (mode) {
    case kPointerNow:
      if (!MapPointerToTarget(p, 1, kPointerScreen)) return false;
      break;
    case kPointerMove:
      if (!MapPointerToTarget(p, 1, kPointerScreen)) return false;
      // Against the position of the next-to-last track: the track runs after
      // the scenes, so this is the frame before the last one seen.
      if (p[0] == previous_[0] && p[1] == previous_[1]) return false;
      break;
    case kPointerClick: {
      TouchReport report{};
      if (MapPointerToScreenEx(0, &report, 1, kPointerScreen) == 0) return false;
      // A click takes its position from the report itself: words 3 and 4 hold x and y as floats.
      p[0] = report.w[3].f;
      p[1] = report.w[4].f;
      break;
    }
    // Only kPointerHold arrives here, since the range test at the top turned away values outside
    // the four modes.
    default: {
      const std::int32_t state = MouseLeftState();
      if (state != kMousePressed && state != kMouseHeld) return false;
      if (!MapPointerToTarget(p, 1, kPointerScreen)) return false;
      break;
    }
  }
  if (out) {
    out[0] = p[0];
    out[1] = p[1];
  }
  return true;
}

int MenuRectTable::HitTest(int mode, int screen, const char* const* names, int count, MenuRectHit* results) {
  float point[2];
  // This exit and the one for an empty list leave results untouched, so a caller should look at
  // the return value before reading them.
  if (!PointerEvent(mode, point)) return -1;
  // The count bounds each loop over g_scratch, so it is cut first; result records beyond the limit
  // are not written.
  if (count > kMenuRectMaxNames) count = kMenuRectMaxNames;
  if (count <= 0 || !names) return -1;
  std::memset(g_scratch, 0, sizeof g_scratch);
  for (int i = 0; i < count; ++i)
    if (const MenuRect* rect = FindRectArea(screen, names[i])) g_scratch[i] = *rect;
  if (results)
    for (int i = 0; i < count; ++i) results[i] = MenuRectHit{};
  int first = -1;
  for (int i = 0; i < count; ++i) {
    // The stored x and y are an anchor point, turned here into the left and top edges on a copy.
    // With x 100 and width 40 the rectangle spans 80 to 120 when anchored at the centre, 60 to 100
    // at the end, and 100 to 140 otherwise.
    MenuRect r = g_scratch[i];
    if (r.anchorX == kMenuRectAnchorCentre) r.x -= r.width / 2.0f;
    if (r.anchorX == kMenuRectAnchorEnd) r.x -= r.width;
    if (r.anchorY == kMenuRectAnchorCentre) r.y -= r.height / 2.0f;
    if (r.anchorY == kMenuRectAnchorEnd) r.y -= r.height;
    // Strict on all four edges: a zero rectangle (a name not found) holds nothing.
    if (!(r.x < point[0] && point[0] < r.x + r.width && r.y < point[1] && point[1] < r.y + r.height)) continue;
    // When rectangles overlap, the caller's list order decides which index is returned.
    if (first < 0) first = i;
    // Without results the first hit settles the answer; with them the loop goes on, so that later
    // names under the pointer are marked too.
    if (!results) break;
    // The strict test above cannot pass with a width or height of 0, so neither division is by
    // zero. A point at 90 in a rectangle from 80 to 120 gives 0.25.
    const float fx = (point[0] - r.x) / r.width, fy = (point[1] - r.y) / r.height;
    results[i] = MenuRectHit{1, {fx, fx}, {fy, fy}};
  }
  return first;
}

int MenuRectTable::HitOnMove(int screen, const char* const* names, int count, MenuRectHit* results) {
  return HitTest(kPointerMove, screen, names, count, results);
}
int MenuRectTable::HitOnClick(int screen, const char* const* names, int count, MenuRectHit* results) {
  return HitTest(kPointerClick, screen, names, count, results);
}
int MenuRectTable::HitOnHold(int screen, const char* const* names, int count, MenuRectHit* results) {
  return HitTest(kPointerHold, screen, names, count, results);
}

NamedRectTable* GetNamedRectTable() {
  static NamedRectTable table;
  return &table;
}

void NamedRectTableInit(NamedRectTable* table) {
  if (table) table->Init();
}

// No position is sampled here; NamedRectStep does the recording.
int32_t NamedRectSamplePointer(NamedRectTable* table) { return table && table->IsInitialised() ? 0 : -1; }

int32_t NamedRectStep(NamedRectTable* table) { return table && table->IsInitialised() ? table->TrackPointer() : -1; }

// The queued read writes into the table's block and byte count later, so the table must stay in
// place until the queue is idle. Since failures also return 0, they show only in the log and in a
// byte count that stays 0.
int32_t LoadMenuRects(NamedRectTable* table) {
  if (!table) return 0;
  // A second call reuses the block already held instead of allocating another.
  if (!table->block()) {
    void* block = RegionAlloc(0, static_cast<std::int32_t>(kMenuRectBlockSize), 16);
    if (!block) {
      LOG_ERROR(kTag, "no memory for the rectangle file; menus answer keys and pads only");
      return 0;
    }
    table->SetBlock(block, static_cast<std::int32_t>(kMenuRectBlockSize));
  }
  const AssetDirEntry* entry = FindAssetEntryStr("MENU", "RECT", nullptr, nullptr, 0);
  if (!entry) {
    LOG_WARN(kTag, "no rectangle file (MENU, RECT); menus answer keys and pads only");
    return 0;
  }
  // The loader refuses a file larger than the block rather than cutting it;
  // the byte count then stays 0 and nothing is attached.
  QueueReadFile(entry->fullPath, table->block(), table->blockCapacity(), table->bytesReadOut());
  return 0;
}

int32_t AttachMenuRects(NamedRectTable* table) {
  if (!table || !table->block() || table->bytesRead() <= 0) return 0;
  const AssetDirEntry* entry = FindAssetEntryStr("MENU", "RECT", nullptr, nullptr, 0);
  // The directory entry only supplies a name for the log. A refused image needs no handling here:
  // the table is then without a file, and its lookups find nothing.
  table->Attach(table->block(), static_cast<std::size_t>(table->bytesRead()), entry ? entry->fullPath : "(MENU, RECT)");
  return 0;
}

/*
 * Hands an in-memory image to the slot calls in loader order, copying one section per pass until
 * CatNextSection reports the end.
 */
#include "lib/cat_memory_load.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/byte_reader.h"

bool CatLoadFromMemory(const char* path, CatSlot* slot, MemoryArea* area, const void* image, std::size_t size) {
  std::uint32_t n = 0;
  if (!ReadU32At(image, size, 4, n)) return false;
  // Capping the count at 1000 and the size at the image's keeps a corrupt count from claiming
  // header bytes past the buffer.
  const std::size_t headerSize = std::min<std::size_t>(CatHeaderSize(std::min<std::uint32_t>(n, 1000)), size);
  if (!CatInitSlot(path, slot, area, image, headerSize, size)) return false;
  int type = 0;
  for (;;) {
    std::uint32_t offset = 0, length = 0;
    void* target = CatSectionTarget(slot, type, &offset, &length);
    if (target) {
      std::memcpy(target, static_cast<const std::uint8_t*>(image) + offset, length);
      if (CatSetSection(slot, type, target) < 0) return false;
    } else if (length > 0) {
      return false;
    }
    if (CatNextSection(slot, &type)) return true;
  }
}

// Cat archives from arbitrary bytes: loaded into a slot section by section as the
// loader does, looked up, bound, shared and released.
#include <cstddef>
#include <cstdint>

#include "asset/cat_archive.h"
#include "core/heap.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "lib/cat_memory_load.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  CMemory::HeapInit();
  MemoryAreasInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CCatAsset pool;
  // The pool is static, so its two slots are made on the first input and reused: one takes the
  // load, the other the share.
  if (pool.SlotCount() == 0) pool.MakeBuffDefault(2);
  CatShareTableClear();
  MemoryArea* area = GetMemoryAreaManager().GetArea("FUZZ");
  CatSlot* slot = pool.GetCat("A");
  if (CatLoadFromMemory("fuzz.cat", slot, area, data, size)) {
    CatBind(slot);
    for (int type = 0; type < kCatTypeCount; ++type) {
      // With a null name the result serves as the number of files of this type, and the loop tries
      // at most 64 of them.
      const int count = CatFindFile(slot, type, nullptr);
      for (int i = 0; i < count && i < 64; ++i) {
        std::int32_t fileSize = 0;
        const char* name = nullptr;
        // Touching the first and the last byte makes a size that reaches past the archive show up
        // as a bad read.
        if (const auto* p = static_cast<const std::uint8_t*>(CatGetFile(slot, i, type, &fileSize, &name)))
          if (fileSize > 0) (void)(p[0] + p[fileSize - 1]);
        if (const char* n = CatEntryInSection(slot, type, i)) CatFindData(slot, n, 0, type, nullptr, nullptr);
        if (name) (void)name[0];
      }
    }
    CatSlot* other = pool.GetCat("B");
    // The second slot is released here only if the share succeeded; the first is left to
    // ReleaseCats.
    if (CatShare(slot, other)) CatRelease(other, false);
  }
  // Slots go before the area they were loaded with.
  pool.ReleaseCats();
  GetMemoryAreaManager().DestroyArea("FUZZ");
  // The same bytes through the readers of a whole image.
  for (int type = 0; type < kCatTypeCount; ++type) {
    // These readers take the raw bytes and no slot, so they run even when the load above was
    // refused.
    std::uint32_t n = CatHeaderFileCount(data, size, type);
    for (std::uint32_t i = 0; i < n && i < 64; ++i) {
      std::uint32_t fileSize = 0;
      if (const auto* p = static_cast<const std::uint8_t*>(
              CatHeaderFileData(data, size, type, static_cast<int>(i), &fileSize)))
        if (fileSize > 0) (void)(p[0] + p[fileSize - 1]);
    }
  }
  return 0;
}

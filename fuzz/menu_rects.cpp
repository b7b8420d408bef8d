// The named hit-rectangle file from arbitrary bytes: an accepted file answers
// every lookup of every screen with records and names inside its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "ui/named_rect_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The game reads the file into a 16-byte aligned block.
  std::vector<std::uint64_t> block((size + 7) / 8 + 1);
  std::memcpy(block.data(), data, size);
  const auto* begin = reinterpret_cast<const std::uint8_t*>(block.data());
  MenuRectTable table;
  table.Init();
  if (!table.Attach(block.data(), size, "fuzz")) {
    if (table.HasImage() || table.GetRectCount(0) != 0) std::abort();
    return 0;
  }
  auto inside = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return b >= begin && b + n <= begin + size;
  };
  for (int screen = -1; screen <= kMenuRectScreenCount; ++screen) {
    const int count = table.GetRectCount(screen);
    if (count < 0 || (count > 0 && (screen < 0 || screen >= kMenuRectScreenCount))) std::abort();
    const MenuRectRecord* first = table.FindRect(screen, "");
    if ((first != nullptr) != (count > 0)) std::abort();
    if (!first) continue;
    for (int i = 0; i < count; ++i) {
      const MenuRectRecord* record = first + i;
      if (!inside(record, sizeof *record)) std::abort();
      const char* name = table.RectName(screen, record);
      if (!name || !inside(name, std::strlen(name) + 1)) std::abort();
      if (table.FindRect(screen, name) == nullptr) std::abort();
    }
  }
  return 0;
}

// The common attack block from arbitrary bytes: every entry the reader counts
// lies whole inside the block, and nothing past the count is handed out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "chara/chara_resources.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<std::uint32_t> copy((size + 3) / 4 + 1);
  if (size) std::memcpy(copy.data(), data, size);
  const auto* block = reinterpret_cast<const std::uint8_t*>(copy.data());
  ReadCommonAttackTables(block, static_cast<int>(size));
  const int count = GetCommonAttackCount();
  for (int i = -1; i <= count; ++i) {
    const auto* entry = static_cast<const std::uint8_t*>(GetCommonAttackEntry(i));
    if ((i < 0 || i == count) != (entry == nullptr)) std::abort();
    if (entry && (entry < block || entry + kCommonAttackEntrySize > block + size)) std::abort();
  }
  ReadCommonAttackTables(nullptr, 0);
  return 0;
}

/*
 * Turns names into 32-bit keys with a table-driven CRC step, one byte at a time.
 */
#include "core/name_hash.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}

// Built at compile time, so hashing during static initialisation already finds it filled.
constexpr auto kTable = MakeTable();

}  // namespace

NameKey NameHashBytes(const void* bytes, int n) {
  if (n <= 0) return static_cast<NameKey>(n);  // the seed, unchanged
  const auto* p = static_cast<const unsigned char*>(bytes);
  // Seeding with the length makes the key depend on it from the first step.
  std::uint32_t h = static_cast<std::uint32_t>(n);
  for (int i = 0; i < n; ++i) h = (h >> 8) ^ kTable[(p[i] ^ h) & 0xFF];
  return h;
}

NameKey NameHash(const char* name) {
  if (!name) return 0;
  return NameHashBytes(name, static_cast<int>(std::strlen(name)));
}

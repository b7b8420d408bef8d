#pragma once
// Little-endian byte building for the format writers.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline void PutU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PokeU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutBytes(Bytes& b, const void* p, std::size_t n) {
  if (n == 0) return;
  const std::size_t at = b.size();
  b.resize(at + n);
  std::memcpy(b.data() + at, p, n);
}
inline void PadTo(Bytes& b, std::size_t alignment) {
  while (b.size() % alignment) b.push_back(0);
}
// A text in a NUL-padded field of `width` bytes; it must leave room for the NUL.
inline void PutFixedText(Bytes& b, const std::string& text, std::size_t width, const char* what) {
  if (text.size() >= width)
    throw std::runtime_error(std::string(what) + " \"" + text + "\" does not fit " + std::to_string(width) + " bytes");
  PutBytes(b, text.data(), text.size());
  b.insert(b.end(), width - text.size(), 0);
}

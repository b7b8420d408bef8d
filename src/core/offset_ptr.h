#pragma once
// Loaded images keep the 32-bit offsets of their files: code resolves an offset
// against the image base each time instead of writing a pointer back into the
// image (a 64-bit pointer does not fit a 32-bit field). Images that may be shared
// carry a mark word that records that the image was checked once.
#include <cstddef>
#include <cstdint>

#include "core/byte_reader.h"

// The object of `count` records of T at `offset` from base, or null when the
// records do not lie inside the image of `size` bytes.
template <class T>
T* ResolveOffset(void* base, std::size_t size, std::uint32_t offset, std::size_t count = 1) {
  if (!base || !ArrayInside(size, offset, count, sizeof(T))) return nullptr;
  return reinterpret_cast<T*>(static_cast<std::uint8_t*>(base) + offset);
}
template <class T>
const T* ResolveOffset(const void* base, std::size_t size, std::uint32_t offset, std::size_t count = 1) {
  if (!base || !ArrayInside(size, offset, count, sizeof(T))) return nullptr;
  return reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(base) + offset);
}

// A 32-bit offset field inside a file layout; 0 means "no object" in every layout
// that uses this type.
template <class T>
struct OffsetPtr {
  std::uint32_t offset;

  bool IsNull() const { return offset == 0; }
  T* Get(void* base, std::size_t size, std::size_t count = 1) const {
    return IsNull() ? nullptr : ResolveOffset<T>(base, size, offset, count);
  }
  const T* Get(const void* base, std::size_t size, std::size_t count = 1) const {
    return IsNull() ? nullptr : ResolveOffset<T>(base, size, offset, count);
  }
};
static_assert(sizeof(OffsetPtr<int>) == 4, "offset fields stay 32-bit");

// The "already relocated" mark of an image: a word inside the image itself.
// MarkRelocated answers false when the mark was already set, so the one-time
// preparation of a shared image runs exactly once.
inline bool IsMarkedRelocated(const std::uint32_t* markWord, std::uint32_t mark) {
  return markWord && *markWord == mark;
}
inline bool MarkRelocated(std::uint32_t* markWord, std::uint32_t mark) {
  if (!markWord || *markWord == mark) return false;
  *markWord = mark;
  return true;
}

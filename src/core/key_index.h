#pragma once
// An index from 32-bit name keys to the first position holding each key, built
// once when a table is installed. A lookup answers exactly what a search from
// the start of the table would, first match included, in constant time.
#include <cstdint>
#include <vector>

class FirstKeyIndex {
 public:
  // Indexes positions 0 .. count-1; key_at(i) gives the key at position i. The
  // lowest position of each key is kept.
  template <class KeyAt>
  void Build(int count, KeyAt key_at) {
    Clear();
    if (count <= 0) return;
    std::uint32_t capacity = 16;
    while (capacity < static_cast<std::uint32_t>(count) * 2u) capacity <<= 1;
    slots_.assign(capacity, Slot{0, -1});
    mask_ = capacity - 1;
    for (int i = 0; i < count; ++i) {
      const std::uint32_t key = key_at(i);
      for (std::uint32_t h = Mix(key) & mask_;; h = (h + 1) & mask_) {
        Slot& s = slots_[h];
        if (s.position < 0) {
          s = Slot{key, i};
          break;
        }
        if (s.key == key) break;  // an earlier position already holds the key
      }
    }
  }
  void Clear() {
    slots_.clear();
    mask_ = 0;
  }
  bool Built() const { return !slots_.empty(); }
  // The first position holding the key, or -1.
  int Find(std::uint32_t key) const {
    if (slots_.empty()) return -1;
    for (std::uint32_t h = Mix(key) & mask_;; h = (h + 1) & mask_) {
      const Slot& s = slots_[h];
      if (s.position < 0) return -1;
      if (s.key == key) return s.position;
    }
  }

 private:
  struct Slot {
    std::uint32_t key;
    std::int32_t position;  // -1: empty
  };
  // Keys are already hashes of names, but their low bits are not guaranteed to
  // spread; one multiply mixes the high bits down.
  static std::uint32_t Mix(std::uint32_t key) {
    const std::uint32_t m = key * 0x9E3779B1u;
    return m ^ (m >> 15);
  }
  std::vector<Slot> slots_;
  std::uint32_t mask_ = 0;
};

#pragma once
// Memory the effect pool hands to the effect runtime: an arena manages a block
// in 16-byte units with a fixed table of block records (no allocation of its
// own). Blocks are found best fit; freed blocks merge with free neighbours.
#include <cstddef>
#include <cstdint>

// One block record: links by record index, the block's first unit and its
// length in units. Sixteen bytes, so a table of n records takes n x 16 bytes.
struct EffectBlockRecord {
  std::uint32_t previous;
  std::uint32_t next;
  std::uint32_t first_unit;
  std::uint32_t unit_count;
};
static_assert(sizeof(EffectBlockRecord) == 16);

inline constexpr std::uint32_t kNoBlockRecord = 0xFFFFFFFFu;
inline constexpr std::uint32_t kArenaUnit = 16;

class EffectArena {
 public:
  // Manages `size` bytes at `block` with `records` (capacity entries). With a
  // null `records` the record table is carved from the start of the block and
  // the arena manages the rest. False (nothing attached) for a null block, an
  // arena that already has memory or a block too small for its records.
  bool Attach(void* block, std::uint32_t size, std::uint32_t capacity, EffectBlockRecord* records);
  void Detach();
  // Every record back to the spare list; one free block spans the arena.
  void Reset();
  bool has_memory() const { return base_ != nullptr; }

  // Null for size 0, no block that fits, or no spare record for a split.
  void* Alloc(std::uint32_t size, std::uint32_t alignment);
  // False when no handed-out block of this arena holds the address (null: true).
  bool Free(void* address);
  bool Holds(const void* address) const;

  std::uint32_t size() const { return size_; }
  std::uint32_t units() const { return units_; }
  std::uint32_t free_blocks() const { return free_blocks_; }
  std::uint32_t used_blocks() const { return used_blocks_; }
  std::uint32_t used_bytes() const { return used_bytes_; }
  std::uint32_t capacity() const { return capacity_; }
  // The free blocks in address order, as (first unit, unit count) pairs.
  int FreeBlocks(std::uint32_t* firsts, std::uint32_t* counts, int max) const;

 private:
  void Unlink(std::uint32_t& head, std::uint32_t r);
  void PushFront(std::uint32_t& head, std::uint32_t r);
  void InsertBefore(std::uint32_t at, std::uint32_t r);
  std::uint32_t TakeSpare();

  std::uint8_t* base_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
  std::uint32_t units_ = 0;
  std::uint32_t used_ = kNoBlockRecord;
  std::uint32_t free_ = kNoBlockRecord;
  std::uint32_t spare_ = kNoBlockRecord;
  EffectBlockRecord* records_ = nullptr;
  std::uint32_t free_blocks_ = 0;
  std::uint32_t used_blocks_ = 0;
  std::uint32_t used_bytes_ = 0;
};

// A fixed-size table from (key, name) to a pointer and a word. Names hold at
// most 31 characters; the key is the name hash of the name.
class EffectNameTable {
 public:
  static constexpr int kNameCapacity = 32;
  struct Entry {
    std::uint32_t key;
    char name[kNameCapacity];
    void* value;
    std::uint32_t word;
    Entry* next;
  };

  // Bytes of memory a table of n entries needs (bucket pointers, then the
  // entries from a 16-byte boundary).
  static std::size_t MemoryBytes(int n);
  // `memory` must hold MemoryBytes(n) bytes, 16-byte aligned.
  bool Init(int n, void* memory);
  void Clear();
  bool ready() const { return buckets_ != nullptr; }

  // False when the table is full or the name is longer than 31 characters.
  bool Insert(std::uint32_t key, const char* name, void* value, std::uint32_t word = 0);
  bool Remove(std::uint32_t key, const char* name);
  // Removes the entry of that key and name whose value is `value`.
  bool RemoveValue(std::uint32_t key, const char* name, const void* value);
  Entry* FindEntry(std::uint32_t key, const char* name) const;
  void* Find(std::uint32_t key, const char* name) const;
  std::uint32_t FindWord(std::uint32_t key, const char* name) const;

  int size() const { return size_; }
  int count() const { return count_; }
  // The entries in use, in no particular order.
  template <typename F>
  void ForEach(F f) const {
    for (int b = 0; b < size_; ++b)
      for (Entry* e = buckets_[b]; e; e = e->next) f(*e);
  }

 private:
  Entry** buckets_ = nullptr;
  Entry* entries_ = nullptr;
  Entry* free_ = nullptr;
  int size_ = 0;
  int count_ = 0;
};

// The key names are filed under: the name hash of the text over its length.
std::uint32_t EffectNameKey(const char* name);
// True for a name that fits a table: not null and at most 31 characters.
bool IsEffectNameStorable(const char* name);

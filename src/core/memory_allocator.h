#pragma once
// Sub-allocators that carve blocks out of one caller-given buffer (a heap
// block, a memory region, a pool's own buffer). Blocks are 16-byte aligned
// when the buffer is. Neither class takes a lock.
#include <cstdint>

// Stack-like cursor allocator: only the most recent block can be returned;
// everything else comes back with Rewind.
class SeekAllocator {
 public:
  SeekAllocator() = default;
  SeekAllocator(const SeekAllocator&) = delete;
  SeekAllocator& operator=(const SeekAllocator&) = delete;
  virtual ~SeekAllocator() = default;

  virtual void Rewind();
  // A block of `size` rounded up to 16 (16 for a size of 0 or less) at the
  // cursor rounded up to 16. Null, with an error logged, when the block would
  // pass the end of the buffer or no buffer is attached.
  virtual void* Alloc(std::int32_t size, std::int32_t unused = 0);
  // Returns the block only when it is the last one handed out.
  virtual void Free(void* address);
  // Called when a block table is full; does nothing.
  virtual void OnOverflow() {}

  void Attach(void* buffer, std::int32_t bytes);
  void Detach();
  // Rounds the cursor up to `alignment` (a power of two) and returns it.
  std::uint8_t* AlignCursor(std::uint32_t alignment);
  std::uint8_t* GetCursor() const { return cursor_; }
  // `n` bytes at the cursor without alignment; null when they would pass the end.
  void* Advance(std::int32_t n);
  // Zeroes the data fields in place.
  void ResetRecord();

  std::uint8_t* base() const { return base_; }
  std::uint8_t* end() const { return end_; }
  std::int32_t size() const { return size_; }
  std::int32_t free_bytes() const { return free_; }
  void* last_block() const { return last_; }
  bool attached() const { return base_ != nullptr; }

 protected:
  bool Fits(const std::uint8_t* p, std::int64_t n) const { return base_ && p >= base_ && n >= 0 && n <= end_ - p; }

  std::uint8_t* base_ = nullptr;
  std::uint8_t* end_ = nullptr;
  std::uint8_t* cursor_ = nullptr;
  std::int32_t size_ = 0;
  std::int32_t free_ = 0;
  void* last_ = nullptr;
};

void ResetSeekAllocatorRecord(SeekAllocator* allocator);

// One block of a BlockAllocatorRA. A null address marks an empty record.
struct BlockRecord {
  void* address;
  std::int32_t size;
  std::int32_t used;
};

// Cursor allocator plus a table of block records sorted by address, so that
// blocks can be freed in any order and their space reused (first fit, with
// neighbouring free records merged). With the table disabled it behaves as a
// SeekAllocator whose Free does nothing.
class BlockAllocatorRA : public SeekAllocator {
 public:
  BlockAllocatorRA() = default;

  void Rewind() override { Reset(); }
  void* Alloc(std::int32_t size, std::int32_t unused = 0) override;
  void Free(void* address) override;

  // Clears the table records, rewinds.
  void Reset();
  void SetBlockTable(BlockRecord* table, std::int32_t capacity);
  // Ignored when a buffer is already attached, `buffer` is null or `bytes` is 0.
  // The table is used only when asked for and one has been set.
  void Attach(void* buffer, std::int32_t bytes, bool table_enabled);
  void DisableTable() { enabled_ = 0; }

  const BlockRecord* table() const { return table_; }
  std::int32_t count() const { return count_; }
  std::int32_t capacity() const { return capacity_; }
  bool table_enabled() const { return enabled_ != 0; }

 private:
  void RemoveRecord(std::int32_t i);

  BlockRecord* table_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
  std::uint8_t enabled_ = 0;
};

// BlockAllocatorRA with a table of N records inside the object.
template <int N>
class BlockAllocator : public BlockAllocatorRA {
 public:
  static_assert(N > 0);
  BlockAllocator() { SetBlockTable(records_, N); }

 private:
  BlockRecord records_[N];
};

/*
 * Carves allocations out of one buffer supplied by the caller, which is never released here.
 * SeekAllocator moves a cursor forward and can take back only its latest allocation.
 * BlockAllocatorRA adds a caller-supplied table of records in address order, so blocks can be
 * freed in any order and reused; without the table it allocates by cursor alone. A buffer must be
 * attached before allocating, and a request that cannot be met is logged and answered with null.
 */
#include "core/memory_allocator.h"

#include <cstring>

#include "base/log.h"

namespace {

constexpr const char* kTag = "memory";

// Rounds up to a multiple of 16, with 16 as the minimum: 0 gives 16, 20 gives 32. The 64-bit
// result keeps sizes near the int32 limit from overflowing.
std::int64_t RoundBlock(std::int32_t size) {
  return size <= 0 ? 16 : (static_cast<std::int64_t>(size) + 15) & ~std::int64_t{15};
}

std::uint8_t* Align16(std::uint8_t* p) {
  return reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(p) + 15) & ~std::uintptr_t{15});
}

}  // namespace

// ---------------------------------------------------------------------------
// SeekAllocator

void SeekAllocator::Attach(void* buffer, std::int32_t bytes) {
  // A null buffer or a non-positive size leaves a capacity of zero. Any earlier buffer is simply
  // forgotten.
  base_ = static_cast<std::uint8_t*>(buffer);
  size_ = buffer && bytes > 0 ? bytes : 0;
  end_ = base_ ? base_ + size_ : nullptr;
  cursor_ = base_;
  free_ = size_;
  last_ = nullptr;
}

void SeekAllocator::Detach() {
  base_ = end_ = cursor_ = nullptr;
  size_ = free_ = 0;
  last_ = nullptr;
}

void SeekAllocator::ResetRecord() { Detach(); }

void ResetSeekAllocatorRecord(SeekAllocator* allocator) {
  if (allocator) allocator->ResetRecord();
}

// Makes the whole buffer available again, so pointers handed out earlier must no longer be used.
void SeekAllocator::Rewind() {
  cursor_ = base_;
  free_ = size_;
  last_ = nullptr;
}

// alignment must be a power of two for the mask to work. With 16, a cursor at 0x1009 moves to
// 0x1010 and free_ drops by 7.
std::uint8_t* SeekAllocator::AlignCursor(std::uint32_t alignment) {
  if (!cursor_ || !alignment) return cursor_;
  auto* p = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(cursor_) + alignment - 1) &
                                            ~std::uintptr_t{alignment - 1});
  // Padding that would pass the end stops there, leaving no room.
  if (p > end_) p = end_;
  free_ -= static_cast<std::int32_t>(p - cursor_);
  cursor_ = p;
  return cursor_;
}

// Takes exactly n bytes at the cursor, with neither the rounding nor the alignment of Alloc.
void* SeekAllocator::Advance(std::int32_t n) {
  if (!Fits(cursor_, n)) {
    LOG_ERROR(kTag, "allocator: %d bytes do not fit (%d of %d free)", n, free_, size_);
    return nullptr;
  }
  free_ -= n;
  last_ = cursor_;
  cursor_ += n;
  return last_;
}

void* SeekAllocator::Alloc(std::int32_t size, std::int32_t) {
  std::uint8_t* p = base_ ? Align16(cursor_) : nullptr;
  const std::int64_t n = RoundBlock(size);
  if (!Fits(p, n)) {
    LOG_ERROR(kTag, "allocator: %d bytes do not fit (%d of %d free)", size, free_, size_);
    return nullptr;
  }
  free_ -= static_cast<std::int32_t>(n);
  cursor_ = p + n;
  last_ = p;
  return p;
}

void SeekAllocator::Free(void* address) {
  // Only the latest allocation can be undone, and only once, as last_ is then cleared; other
  // addresses are ignored.
  if (!address || address != last_) return;
  free_ += static_cast<std::int32_t>(cursor_ - static_cast<std::uint8_t*>(last_));
  cursor_ = static_cast<std::uint8_t*>(last_);
  last_ = nullptr;
}

// ---------------------------------------------------------------------------
// BlockAllocatorRA

void BlockAllocatorRA::SetBlockTable(BlockRecord* table, std::int32_t capacity) {
  table_ = table;
  capacity_ = table && capacity > 0 ? capacity : 0;
  if (capacity_) std::memset(static_cast<void*>(table_), 0, sizeof(BlockRecord) * capacity_);
  count_ = 0;
  enabled_ = capacity_ ? 1 : 0;
}

void BlockAllocatorRA::Attach(void* buffer, std::int32_t bytes, bool table_enabled) {
  // A second buffer is ignored while one is attached; Detach first.
  if (base_ || !buffer || bytes == 0) return;
  SeekAllocator::Attach(buffer, bytes);
  enabled_ = table_enabled && table_ && capacity_ > 0 ? 1 : 0;
}

void BlockAllocatorRA::Reset() {
  if (enabled_) {
    std::memset(static_cast<void*>(table_), 0, sizeof(BlockRecord) * capacity_);
    count_ = 0;
  }
  SeekAllocator::Rewind();
}

void BlockAllocatorRA::RemoveRecord(std::int32_t i) {
  // Closes the gap so that records stay contiguous and in address order, which the merging in Free
  // relies on.
  std::memmove(static_cast<void*>(&table_[i]), &table_[i + 1], sizeof(BlockRecord) * (count_ - i - 1));
  table_[count_ - 1] = BlockRecord{};
  --count_;
}

void* BlockAllocatorRA::Alloc(std::int32_t size, std::int32_t unused) {
  if (!enabled_) return SeekAllocator::Alloc(size, unused);
  const std::int64_t a = RoundBlock(size);

  // First fit: the lowest free record that is large enough is reused before the cursor moves.
  for (std::int32_t i = 0; i < count_; ++i) {
    BlockRecord& r = table_[i];
    if (r.used || !r.address || r.size < a) continue;
    r.used = 1;
    // Splitting needs a spare record. Taking 32 from a free 96 leaves a free record of 64 right
    // after it; with a full table the caller gets all 96.
    if (r.size > a && count_ + 1 <= capacity_) {
      std::memmove(static_cast<void*>(&table_[i + 2]), &table_[i + 1], sizeof(BlockRecord) * (count_ - i - 1));
      table_[i + 1] = BlockRecord{static_cast<std::uint8_t*>(r.address) + a, r.size - static_cast<std::int32_t>(a), 0};
      r.size = static_cast<std::int32_t>(a);
      ++count_;
    }
    // Subtracts the record's final size, so an unsplit block is charged in full and Free can add
    // back the same amount.
    free_ -= r.size;
    return r.address;
  }

  if (count_ >= capacity_) {
    OnOverflow();
    LOG_ERROR(kTag, "allocator: block table of %d records is full", capacity_);
    return nullptr;
  }
  // A new block at the cursor lies above the recorded ones, so appending keeps the table in
  // address order.
  std::uint8_t* p = base_ ? Align16(cursor_) : nullptr;
  if (!Fits(p, a)) {
    LOG_ERROR(kTag, "allocator: %d bytes do not fit (%d of %d free)", size, free_, size_);
    return nullptr;
  }
  free_ -= static_cast<std::int32_t>(a);
  cursor_ = p + a;
  last_ = p;
  table_[count_++] = BlockRecord{p, static_cast<std::int32_t>(a), 1};
  return p;
}

void BlockAllocatorRA::Free(void* address) {
  if (!address || !enabled_ || count_ == 0) return;

  std::int32_t i = 0;
  while (i < count_ && table_[i].address != address) ++i;
  // A record that is already free is not counted twice.
  if (i < count_ && table_[i].used) {
    table_[i].used = 0;
    free_ += table_[i].size;
    // Neighbours merge only when their addresses meet. After merging backwards, i steps back to
    // the combined record so that the next test can join it with the following one.
    if (i > 0 && !table_[i - 1].used &&
        static_cast<std::uint8_t*>(table_[i - 1].address) + table_[i - 1].size == table_[i].address) {
      table_[i - 1].size += table_[i].size;
      RemoveRecord(i);
      --i;
    }
    if (i + 1 < count_ && !table_[i + 1].used &&
        static_cast<std::uint8_t*>(table_[i].address) + table_[i].size == table_[i + 1].address) {
      // The following record takes over the lower address and the summed size, then record i is
      // dropped.
      table_[i + 1].address = table_[i].address;
      table_[i + 1].size += table_[i].size;
      RemoveRecord(i);
    }
  }

  // Free space at the end of the table goes back to the cursor.
  while (count_ > 0 && !table_[count_ - 1].used) {
    table_[count_ - 1] = BlockRecord{};
    --count_;
  }
  // The cursor returns to the end of the last used block, or to the start of the buffer when none
  // remain.
  cursor_ = count_ ? static_cast<std::uint8_t*>(table_[count_ - 1].address) + table_[count_ - 1].size : base_;
  last_ = nullptr;
}

/*
 * Two structures that live in memory handed to them and allocate nothing of their own. The arena
 * keeps each block record in one of three circular lists, spare, free or used: Alloc moves space
 * from free to used and takes a spare record when it splits a block, and Free puts the block back
 * in address order, merges it and returns the records left over. The name table chains its entries
 * from hash buckets and keeps the unused ones in a list through the same link. Attach and Init
 * must come first.
 */
#include "graphics/effect_arena.h"

#include <cstring>

#include "base/log.h"
#include "core/name_hash.h"

// The block stays the caller's; the arena only keeps pointers into it. `capacity` limits the free
// and used blocks together, since each takes one record.
bool EffectArena::Attach(void* block, std::uint32_t size, std::uint32_t capacity, EffectBlockRecord* records) {
  if (!block || base_ || capacity == 0) return false;
  auto* bytes = static_cast<std::uint8_t*>(block);
  if (!records) {
    // Computed in 64 bits because capacity times 16 can pass 32 bits; the check also demands one
    // whole unit beyond the table.
    const std::uint64_t table = static_cast<std::uint64_t>(capacity) * sizeof(EffectBlockRecord);
    if (table + kArenaUnit > size) {
      LOG_ERROR("effect", "arena of %u bytes cannot hold %u block records", size, capacity);
      return false;
    }
    records = reinterpret_cast<EffectBlockRecord*>(bytes);
    bytes += table;
    size -= static_cast<std::uint32_t>(table);
  }
  base_ = bytes;
  size_ = size;
  capacity_ = capacity;
  // A tail shorter than a unit is never handed out: 100 bytes give 6 units and leave 4 bytes.
  units_ = size / kArenaUnit;
  records_ = records;
  Reset();
  return true;
}

void EffectArena::Detach() {
  base_ = nullptr;
  records_ = nullptr;
  size_ = capacity_ = units_ = 0;
  used_ = free_ = spare_ = kNoBlockRecord;
  free_blocks_ = used_blocks_ = used_bytes_ = 0;
}

// Addresses handed out before this call become invalid. Attach refuses a capacity of 0, so the
// TakeSpare below always finds a record.
void EffectArena::Reset() {
  if (!base_) return;
  std::memset(records_, 0, static_cast<std::size_t>(capacity_) * sizeof(EffectBlockRecord));
  used_ = free_ = spare_ = kNoBlockRecord;
  for (std::uint32_t i = capacity_; i-- > 0;) PushFront(spare_, i);
  const std::uint32_t whole = TakeSpare();
  records_[whole].first_unit = 0;
  records_[whole].unit_count = units_;
  PushFront(free_, whole);
  free_blocks_ = 1;
  used_blocks_ = 0;
  used_bytes_ = 0;
}

// A circle of one record links to itself, so removing it must empty the head; otherwise a removed
// head passes to its successor, which keeps the free list starting at its lowest block.
void EffectArena::Unlink(std::uint32_t& head, std::uint32_t r) {
  EffectBlockRecord& rec = records_[r];
  if (rec.next == r) {
    head = kNoBlockRecord;
  } else {
    records_[rec.previous].next = rec.next;
    records_[rec.next].previous = rec.previous;
    if (head == r) head = rec.next;
  }
  rec.previous = rec.next = kNoBlockRecord;
}

void EffectArena::PushFront(std::uint32_t& head, std::uint32_t r) {
  EffectBlockRecord& rec = records_[r];
  if (head == kNoBlockRecord) {
    rec.previous = rec.next = r;
  } else {
    const std::uint32_t tail = records_[head].previous;
    rec.next = head;
    rec.previous = tail;
    records_[tail].next = r;
    records_[head].previous = r;
  }
  head = r;
}

// Never moves a head: before the head means the tail of the circle, and a caller that wants `r`
// first must set the head itself.
void EffectArena::InsertBefore(std::uint32_t at, std::uint32_t r) {
  const std::uint32_t prev = records_[at].previous;
  records_[r].next = at;
  records_[r].previous = prev;
  records_[prev].next = r;
  records_[at].previous = r;
}

std::uint32_t EffectArena::TakeSpare() {
  const std::uint32_t r = spare_;
  if (r != kNoBlockRecord) Unlink(spare_, r);
  return r;
}

// Walks the free list for the block that leaves the fewest units over; on a tie the lower address
// wins. In a block at address 0x1010, 20 bytes aligned to 64 need 2 units plus 3 of padding, so 5
// units are taken and 0x1040 is returned.
void* EffectArena::Alloc(std::uint32_t size, std::uint32_t alignment) {
  if (!base_ || size == 0) return nullptr;
  const std::uint32_t units = static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + kArenaUnit - 1) /
                                                         kArenaUnit);
  const auto base_address = reinterpret_cast<std::uintptr_t>(base_);
  std::uint32_t best = kNoBlockRecord, best_need = 0, best_excess = 0;
  std::uint32_t r = free_;
  for (std::uint32_t step = 0; step < free_blocks_ && r != kNoBlockRecord; ++step, r = records_[r].next) {
    const EffectBlockRecord& rec = records_[r];
    if (rec.unit_count < units) continue;
    std::uint32_t need = units;
    if (alignment > 0) {
      const std::uintptr_t start = base_address + static_cast<std::uintptr_t>(rec.first_unit) * kArenaUnit;
      // Division rather than a mask, so the alignment need not be a power of two.
      const std::uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
      need += static_cast<std::uint32_t>((aligned - start + kArenaUnit - 1) / kArenaUnit);
    }
    // The padding can make a block that held the size too short for it.
    if (rec.unit_count < need) continue;
    const std::uint32_t excess = rec.unit_count - need;
    if (best == kNoBlockRecord || excess < best_excess) {
      best = r;
      best_need = need;
      best_excess = excess;
      if (excess == 0) break;
    }
  }
  if (best == kNoBlockRecord) return nullptr;

  std::uint32_t taken;
  if (best_excess > 0) {
    // The used part comes off the front with a new record; the remainder keeps its record and so
    // its place in address order. Nothing is changed before the spare record is in hand, so a
    // failure leaves the arena as it was.
    taken = TakeSpare();
    if (taken == kNoBlockRecord) {
      LOG_ERROR("effect", "arena out of block records (%u)", capacity_);
      return nullptr;
    }
    records_[taken].first_unit = records_[best].first_unit;
    records_[taken].unit_count = best_need;
    records_[best].first_unit += best_need;
    records_[best].unit_count -= best_need;
  } else {
    Unlink(free_, best);
    --free_blocks_;
    taken = best;
  }
  PushFront(used_, taken);
  ++used_blocks_;
  used_bytes_ += best_need * kArenaUnit;
  std::uintptr_t address = base_address + static_cast<std::uintptr_t>(records_[taken].first_unit) * kArenaUnit;
  if (alignment > 0) address = (address + alignment - 1) / alignment * alignment;
  return reinterpret_cast<void*>(address);
}

bool EffectArena::Holds(const void* address) const {
  const auto* p = static_cast<const std::uint8_t*>(address);
  return base_ && p >= base_ && p < base_ + static_cast<std::size_t>(units_) * kArenaUnit;
}

bool EffectArena::Free(void* address) {
  if (!address) return true;
  if (!Holds(address)) return false;
  const auto unit = static_cast<std::uint32_t>((static_cast<std::uint8_t*>(address) - base_) / kArenaUnit);
  std::uint32_t r = used_;
  bool found = false;
  for (std::uint32_t step = 0; step < used_blocks_ && r != kNoBlockRecord; ++step, r = records_[r].next) {
    const EffectBlockRecord& rec = records_[r];
    // Any address inside the block finds it, which is needed because alignment padding can put the
    // returned address some units past the block's start.
    if (unit >= rec.first_unit && unit < rec.first_unit + rec.unit_count) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  Unlink(used_, r);
  --used_blocks_;
  used_bytes_ -= records_[r].unit_count * kArenaUnit;

  // Into the free list in address order.
  const std::uint32_t first = records_[r].first_unit;
  if (free_ == kNoBlockRecord) {
    PushFront(free_, r);
    free_blocks_ = 1;
    return true;
  }
  std::uint32_t after = kNoBlockRecord;  // the first free block above the freed one
  std::uint32_t f = free_;
  for (std::uint32_t step = 0; step < free_blocks_; ++step, f = records_[f].next) {
    if (records_[f].first_unit > first) {
      after = f;
      break;
    }
  }
  if (after == kNoBlockRecord) {
    InsertBefore(free_, r);  // at the tail of the circle
  } else {
    InsertBefore(after, r);
    if (after == free_) free_ = r;
  }
  ++free_blocks_;
  // Merge with the block before, then with the one after.
  if (r != free_) {
    // Only a block that is not the head has a lower neighbour; the head's previous link wraps to
    // the tail. Freeing units 4-7 between free 0-3 and 8-11 first gives 0-7, then 0-11, and two
    // records go back to spare.
    const std::uint32_t before = records_[r].previous;
    if (records_[before].first_unit + records_[before].unit_count == records_[r].first_unit) {
      records_[before].unit_count += records_[r].unit_count;
      Unlink(free_, r);
      PushFront(spare_, r);
      --free_blocks_;
      r = before;
    }
  }
  const std::uint32_t next = records_[r].next;
  if (next != free_ && records_[r].first_unit + records_[r].unit_count == records_[next].first_unit) {
    records_[r].unit_count += records_[next].unit_count;
    Unlink(free_, next);
    PushFront(spare_, next);
    --free_blocks_;
  }
  return true;
}

// Returns the full number of free blocks even when `max` cuts the output short.
int EffectArena::FreeBlocks(std::uint32_t* firsts, std::uint32_t* counts, int max) const {
  int n = 0;
  std::uint32_t r = free_;
  for (std::uint32_t step = 0; step < free_blocks_ && r != kNoBlockRecord; ++step, r = records_[r].next) {
    if (n < max) {
      firsts[n] = records_[r].first_unit;
      counts[n] = records_[r].unit_count;
    }
    ++n;
  }
  return n;
}

std::size_t EffectNameTable::MemoryBytes(int n) {
  if (n <= 0) return 0;
  const std::size_t buckets = static_cast<std::size_t>(n) * sizeof(Entry*);
  return (buckets + 15) / 16 * 16 + static_cast<std::size_t>(n) * sizeof(Entry);
}

bool EffectNameTable::Init(int n, void* memory) {
  if (n <= 0 || !memory) return false;
  auto* bytes = static_cast<std::uint8_t*>(memory);
  buckets_ = reinterpret_cast<Entry**>(bytes);
  // Must round exactly as MemoryBytes does, or the last entries could run past the memory.
  entries_ = reinterpret_cast<Entry*>(bytes + (static_cast<std::size_t>(n) * sizeof(Entry*) + 15) / 16 * 16);
  size_ = n;
  Clear();
  return true;
}

void EffectNameTable::Clear() {
  if (!buckets_) return;
  for (int i = 0; i < size_; ++i) buckets_[i] = nullptr;
  std::memset(static_cast<void*>(entries_), 0, static_cast<std::size_t>(size_) * sizeof(Entry));
  free_ = nullptr;
  for (int i = size_; i-- > 0;) {
    entries_[i].next = free_;
    free_ = &entries_[i];
  }
  count_ = 0;
}

// Duplicates are not refused: the newest goes to the front of its bucket and is the one lookups
// meet first.
bool EffectNameTable::Insert(std::uint32_t key, const char* name, void* value, std::uint32_t word) {
  if (!buckets_ || !free_ || count_ >= size_) return false;
  if (!IsEffectNameStorable(name)) {
    LOG_ERROR("effect", "name \"%.40s\" refused: longer than %d characters", name ? name : "", kNameCapacity - 1);
    return false;
  }
  Entry* e = free_;
  free_ = e->next;
  Entry*& bucket = buckets_[key % static_cast<std::uint32_t>(size_)];
  e->key = key;
  std::memset(e->name, 0, sizeof e->name);
  std::memcpy(e->name, name, std::strlen(name));
  e->value = value;
  e->word = word;
  e->next = bucket;
  bucket = e;
  ++count_;
  return true;
}

EffectNameTable::Entry* EffectNameTable::FindEntry(std::uint32_t key, const char* name) const {
  if (!buckets_ || !name) return nullptr;
  for (Entry* e = buckets_[key % static_cast<std::uint32_t>(size_)]; e; e = e->next)
    if (e->key == key && std::strcmp(e->name, name) == 0) return e;
  return nullptr;
}

bool EffectNameTable::Remove(std::uint32_t key, const char* name) { return RemoveValue(key, name, nullptr); }

// `link` addresses whichever pointer leads to the entry, so a bucket's first entry comes out like
// the others. A null `value` matches any, which is how Remove takes the newest duplicate.
bool EffectNameTable::RemoveValue(std::uint32_t key, const char* name, const void* value) {
  if (!buckets_ || !name) return false;
  Entry** link = &buckets_[key % static_cast<std::uint32_t>(size_)];
  for (Entry* e = *link; e; link = &e->next, e = e->next) {
    if (e->key == key && std::strcmp(e->name, name) == 0 && (!value || e->value == value)) {
      *link = e->next;
      std::memset(static_cast<void*>(e), 0, sizeof *e);
      e->next = free_;
      free_ = e;
      --count_;
      return true;
    }
  }
  return false;
}

void* EffectNameTable::Find(std::uint32_t key, const char* name) const {
  const Entry* e = FindEntry(key, name);
  return e ? e->value : nullptr;
}

// 0 means either not found or a stored 0; FindEntry tells them apart.
std::uint32_t EffectNameTable::FindWord(std::uint32_t key, const char* name) const {
  const Entry* e = FindEntry(key, name);
  return e ? e->word : 0;
}

std::uint32_t EffectNameKey(const char* name) { return NameHash(name); }

bool IsEffectNameStorable(const char* name) {
  return name && std::strlen(name) < static_cast<std::size_t>(EffectNameTable::kNameCapacity);
}

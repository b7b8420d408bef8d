/*
 * Carves one large mapped block into 16-byte units and hands out pieces through MemAllocInfo
 * records. The node table sits at the front of that block, and a node is in one of three circular
 * index lists: spare, free or used. MemAlloc takes the lock, lets BlockHeap::Alloc move units from
 * the free to the used list, then zeroes the result after unlocking. MemFree and the record
 * destructor find the block again by address, and BlockHeap::Free merges it with free neighbours.
 * HeapInit has to succeed before MemAlloc can, and HeapRelease invalidates every address handed
 * out.
 */
#include "core/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/log.h"

namespace {

constexpr const char* kTag = "memory";

// The block heap is used by the load thread (area heaps of the cats it loads)
// and by the frame threads at once; every change to it holds this lock.
std::mutex g_heap_mutex;
BlockHeap g_heap;
// Start of the mapping, non-null from HeapInit to HeapRelease. HeapZero also uses it to tell heap
// memory from other memory.
void* g_block = nullptr;
bool g_fail_reserve_for_test = false;

bool IsPowerOfTwo(std::uint64_t v) { return v && !(v & (v - 1)); }

// The mask works only for powers of two, e.g. 100 to 64 gives 163 & ~63 = 128. An alignment of 0
// leaves the value as it is.
std::uintptr_t AlignUp(std::uintptr_t v, std::uintptr_t alignment) {
  return alignment ? (v + alignment - 1) & ~(alignment - 1) : v;
}

// Gives the record's block back (when it is a live block of the heap) and
// empties the record; the heap lock is held.
void ReturnBlockLocked(MemAllocInfo* info) {
  // After HeapRelease the heap part is skipped and the record is just emptied, so a record may
  // outlive the heap.
  if (g_heap.ready() && info->address) {
    HeapBlockNode* n = g_heap.FindBlock(info->address);
    // Only the block this record was given goes back, never a neighbour's.
    if (n && static_cast<std::int32_t>(n->start) == info->start_unit) g_heap.Free(n);
  }
  info->address = nullptr;
  info->start_unit = -1;
  info->length = -1;
  info->kind = 0;
  info->reserved_a = -1;
  info->reserved_b = -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// BlockHeap

void BlockHeap::Init(void* block, std::size_t bytes) {
  nodes_ = static_cast<HeapBlockNode*>(block);
  // The table takes 81,920 bytes, which is 20 x 4096, so with a page-aligned block unit 0 is
  // 4096-aligned as well.
  data_ = static_cast<std::uint8_t*>(block) + kNodeTableBytes;
  data_bytes_ = bytes - kNodeTableBytes;
  units_ = static_cast<std::uint32_t>(data_bytes_ >> 4);
  std::memset(name_, 0, sizeof name_);
  direction_ = 0;

  for (std::uint32_t i = 0; i < kNodeCount; ++i) {
    nodes_[i].start = 0;
    nodes_[i].length = 0;
    // Adding kNodeCount first keeps the unsigned index from wrapping below zero at i = 0; node 0
    // links back to node 5119.
    nodes_[i].prev = (i + kNodeCount - 1) % kNodeCount;
    nodes_[i].next = (i + 1) % kNodeCount;
  }
  spare_head_ = 0;
  free_head_ = kNone;
  used_head_ = kNone;

  // Needs the spare ring built above; it yields node 0, which becomes the single free block over
  // all units.
  const std::uint32_t first = TakeSpare();
  nodes_[first].start = 0;
  nodes_[first].length = units_;
  nodes_[first].prev = nodes_[first].next = first;
  free_head_ = first;
  free_count_ = 1;
  used_count_ = 0;
  bytes_in_use_ = 0;
}

void BlockHeap::Clear() {
  nodes_ = nullptr;
  data_ = nullptr;
  data_bytes_ = 0;
  units_ = 0;
  spare_head_ = free_head_ = used_head_ = kNone;
  free_count_ = used_count_ = 0;
  bytes_in_use_ = 0;
}

std::uint32_t BlockHeap::spare_count() const {
  if (spare_head_ == kNone) return 0;
  std::uint32_t n = 1;
  // The ring has no end marker, so the walk stops on coming back to the head.
  for (std::uint32_t i = nodes_[spare_head_].next; i != spare_head_; i = nodes_[i].next) ++n;
  return n;
}

// Takes node i out of its ring and leaves it linked to itself. The head moves on to the next node
// if it was i, or becomes kNone when i was the last one.
void BlockHeap::Unlink(std::uint32_t& head, std::uint32_t i) {
  HeapBlockNode& n = nodes_[i];
  if (n.next == i) {
    head = kNone;
  } else {
    nodes_[n.prev].next = n.next;
    nodes_[n.next].prev = n.prev;
    if (head == i) head = n.next;
  }
  n.prev = n.next = i;
}

// Links i just ahead of `at` without touching any head. Inserting before the head therefore
// appends at the tail, unless the caller then moves the head to i.
void BlockHeap::InsertBefore(std::uint32_t at, std::uint32_t i) {
  HeapBlockNode& n = nodes_[i];
  n.prev = nodes_[at].prev;
  n.next = at;
  nodes_[n.prev].next = i;
  nodes_[at].prev = i;
}

std::uint32_t BlockHeap::TakeSpare() {
  const std::uint32_t i = spare_head_;
  if (i != kNone) Unlink(spare_head_, i);
  return i;
}

void BlockHeap::GiveSpare(std::uint32_t i) {
  nodes_[i].start = 0;
  nodes_[i].length = 0;
  if (spare_head_ == kNone) {
    nodes_[i].prev = nodes_[i].next = i;
    spare_head_ = i;
  } else {
    InsertBefore(spare_head_, i);
  }
}

void* BlockHeap::Alloc(std::int64_t size, std::uint32_t alignment, std::int32_t* out_start) {
  if (size <= 0 || !nodes_) return nullptr;
  // Rounds up to whole units: 100 bytes give (99 >> 4) + 1 = 7.
  const std::uint64_t need_units = (static_cast<std::uint64_t>(size - 1) >> 4) + 1;

  std::uint32_t best = kNone;
  std::uint64_t best_need = 0, best_left = 0;
  std::uint32_t cur = free_head_;
  // Counting by free_count_ ends the circular walk and also covers the empty list, where cur is
  // kNone and must not be used as an index.
  for (std::uint32_t k = 0; k < free_count_; ++k, cur = nodes_[cur].next) {
    const HeapBlockNode& b = nodes_[cur];
    if (b.length < need_units) continue;
    std::uint64_t gap = 0;
    if (alignment) {
      const auto addr = reinterpret_cast<std::uintptr_t>(data_) + std::uintptr_t{b.start} * 16;
      const std::uint64_t gap_bytes = AlignUp(addr, alignment) - addr;
      // Units lost in front of the aligned address. With an aligned data base, a block starting at
      // unit 1 and alignment 64 has a 48-byte gap, so 3 units; a 7-unit request then needs 10.
      gap = gap_bytes ? ((gap_bytes - 1) >> 4) + 1 : 0;
    }
    const std::uint64_t need = need_units + gap;
    if (b.length < need) continue;
    const std::uint64_t left = b.length - need;
    // The strict comparison keeps the lowest block among equally good fits, since the list ascends
    // by start.
    if (best == kNone || left < best_left) {
      best = cur;
      best_need = need;
      best_left = left;
      if (left == 0) break;
    }
  }
  if (best == kNone) {
    LOG_ERROR(kTag, "block heap: no free block fits %lld bytes", static_cast<long long>(size));
    return nullptr;
  }

  std::uint32_t node;
  // The new block takes the low end and the free node keeps the rest. Its start grows but stays
  // below the next free block, so list order and head remain valid. The spare node is taken before
  // any unit moves, so running out of nodes changes nothing.
  if (best_left > 0) {
    node = TakeSpare();
    if (node == kNone) {
      LOG_ERROR(kTag, "block heap: all %u nodes in use", kNodeCount);
      return nullptr;
    }
    nodes_[node].start = nodes_[best].start;
    nodes_[node].length = static_cast<std::uint32_t>(best_need);
    nodes_[best].start += static_cast<std::uint32_t>(best_need);
    nodes_[best].length -= static_cast<std::uint32_t>(best_need);
  } else {
    node = best;
    Unlink(free_head_, node);
    --free_count_;
  }

  if (used_head_ == kNone) {
    nodes_[node].prev = nodes_[node].next = node;
  } else {
    InsertBefore(used_head_, node);
  }
  used_head_ = node;
  ++used_count_;
  // Counts the alignment gap too, matching the node length that Free subtracts.
  bytes_in_use_ += best_need * 16;

  // This is the start of the whole block, gap included, so the returned address can lie some units
  // beyond it.
  if (out_start) *out_start = static_cast<std::int32_t>(nodes_[node].start);
  const auto addr = reinterpret_cast<std::uintptr_t>(data_) + std::uintptr_t{nodes_[node].start} * 16;
  return reinterpret_cast<void*>(AlignUp(addr, alignment));
}

HeapBlockNode* BlockHeap::FindBlock(const void* address) const {
  if (!address || used_head_ == kNone || !nodes_) return nullptr;
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  const auto base = reinterpret_cast<std::uintptr_t>(data_);
  // Without this check the subtraction below would wrap to a huge unit number.
  if (a < base) return nullptr;
  const std::uint64_t unit = (a - base) >> 4;
  if (unit >= units_) return nullptr;
  std::uint32_t cur = used_head_;
  // Matches by range, because an aligned address need not be at the block's first unit. The cost
  // grows with the number of used blocks.
  for (std::uint32_t k = 0; k < used_count_; ++k, cur = nodes_[cur].next) {
    const HeapBlockNode& n = nodes_[cur];
    if (n.start <= unit && unit < std::uint64_t{n.start} + n.length) return &nodes_[cur];
  }
  return nullptr;
}

void BlockHeap::Free(HeapBlockNode* node_ptr) {
  const std::uint32_t node = Index(node_ptr);
  Unlink(used_head_, node);
  --used_count_;
  bytes_in_use_ -= std::uint64_t{nodes_[node].length} * 16;

  if (free_head_ == kNone) {
    free_head_ = node;
    free_count_ = 1;
    return;
  }

  // Ascending insert: stop at the first block that starts above the node.
  std::uint32_t cur = free_head_;
  // Runs at most free_count_ - 1 times, so cur ends on the highest block instead of wrapping to
  // the head.
  for (std::uint32_t k = 0; k + 1 < free_count_; ++k) {
    if (nodes_[node].start < nodes_[cur].start) break;
    cur = nodes_[cur].next;
  }
  if (nodes_[cur].start < nodes_[node].start) {
    InsertBefore(nodes_[cur].next, node);  // after cur
  } else {
    InsertBefore(cur, node);
  }
  ++free_count_;

  // Merging on both sides keeps free blocks from ever touching. Freeing units 4 to 9 between free
  // blocks 0 to 3 and 10 to 19 leaves one block of start 0, length 20. The start comparison also
  // rejects the ring's wrap from lowest to highest block.
  const std::uint32_t prev = nodes_[node].prev;
  if (prev != node && nodes_[prev].start + nodes_[prev].length == nodes_[node].start) {
    nodes_[node].start = nodes_[prev].start;
    nodes_[node].length += nodes_[prev].length;
    Unlink(free_head_, prev);
    GiveSpare(prev);
    --free_count_;
  }
  const std::uint32_t next = nodes_[node].next;
  if (next != node && nodes_[node].start + nodes_[node].length == nodes_[next].start) {
    nodes_[node].length += nodes_[next].length;
    Unlink(free_head_, next);
    GiveSpare(next);
    --free_count_;
  }

  // The head is the lowest block: walk back while the starts decrease.
  cur = node;
  for (std::uint32_t k = 0; k < free_count_; ++k) {
    const std::uint32_t p = nodes_[cur].prev;
    if (nodes_[p].start >= nodes_[cur].start) break;
    cur = p;
  }
  free_head_ = cur;
}

// ---------------------------------------------------------------------------
// MemAllocInfo and CMemory

MemAllocInfo::~MemAllocInfo() {
  if (!empty()) CMemory::MemFree(this);
}

BlockHeap& CMemory::Heap() { return g_heap; }

bool CMemory::HeapReady() { return g_heap.ready(); }

bool CMemory::HeapInit() {
  std::lock_guard lock(g_heap_mutex);
  if (g_block) {
    LOG_ERROR(kTag, "heap block already taken");
    return false;
  }
  // Address space only: the pages are committed when they are first written.
  void* p = g_fail_reserve_for_test ? MAP_FAILED
                                    : mmap(nullptr, kHeapBlockBytes, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    if (g_fail_reserve_for_test) errno = ENOMEM;
    LOG_ERROR(kTag, "cannot reserve the %zu-byte heap block: %s", kHeapBlockBytes, std::strerror(errno));
    return false;
  }
  static_assert(kHeapBlockAlignment <= 4096, "mmap gives page alignment");
  g_block = p;
  g_heap.Init(p, kHeapBlockBytes);
  return true;
}

void CMemory::HeapRelease() {
  std::lock_guard lock(g_heap_mutex);
  if (!g_block) return;
  munmap(g_block, kHeapBlockBytes);
  g_block = nullptr;
  g_heap.Clear();
}

bool CMemory::MemAlloc(MemAllocInfo* info, std::int32_t size, std::int32_t kind, std::uint32_t alignment,
                       std::int32_t /*unused*/, std::int32_t flag, const char* tag) {
  // The unsigned cast turns a negative kind into a large value, so one test covers both ends of
  // 0..5.
  if (!info || static_cast<std::uint32_t>(kind) > 5u || size < 0) {
    LOG_ERROR(kTag, "MemAlloc refused (%s): size %d kind %d", tag ? tag : "-", size, kind);
    return false;
  }
  if (alignment && !IsPowerOfTwo(alignment)) {
    LOG_ERROR(kTag, "MemAlloc refused (%s): alignment %u is not a power of two", tag ? tag : "-", alignment);
    return false;
  }
  const std::uint64_t length = AlignUp(static_cast<std::uint64_t>(size), alignment);
  // Rounding can push a size past the signed 32-bit length field: 0x7FFFFFF0 aligned to 1024
  // becomes 0x80000000 and is refused.
  if (length == 0 || length > 0x7FFFFFFFu) {
    LOG_ERROR(kTag, "MemAlloc refused (%s): size %d", tag ? tag : "-", size);
    return false;
  }
  std::int32_t start = -1;
  void* p = nullptr;
  {
    std::lock_guard lock(g_heap_mutex);
    if (!g_heap.ready()) {
      LOG_ERROR(kTag, "MemAlloc (%s) before the heap exists", tag ? tag : "-");
      return false;
    }
    // A record that still holds a block gives it back instead of losing it.
    if (!info->empty()) ReturnBlockLocked(info);
    p = g_heap.Alloc(static_cast<std::int64_t>(length), alignment, &start);
  }
  if (!p) {
    LOG_ERROR(kTag, "MemAlloc (%s): heap cannot give %llu bytes", tag ? tag : "-",
              static_cast<unsigned long long>(length));
    return false;
  }
  info->length = static_cast<std::int32_t>(length);
  info->start_unit = start;
  info->address = p;
  info->kind = kind;
  info->flag = flag;
  info->word_after_address = 0;
  // Runs outside the lock, so clearing a large block does not hold up other threads; the block is
  // already on the used list and cannot be handed out twice.
  HeapZero(p, length);
  return true;
}

bool CMemory::MemFree(MemAllocInfo* info) {
  // An emptied record has start_unit -1, so a second call on it returns false.
  if (!info || info->start_unit < 0) return false;
  std::lock_guard lock(g_heap_mutex);
  ReturnBlockLocked(info);
  return true;
}

void FailHeapReserveForTest(bool fail) { g_fail_reserve_for_test = fail; }

void HeapZero(void* p, std::size_t bytes) {
  if (!p || !bytes) return;
  auto* b = static_cast<std::uint8_t*>(p);
  const auto lo = reinterpret_cast<std::uintptr_t>(g_block);
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Four pages or more guarantee at least three whole ones whatever the offset, so first stays
  // below last.
  if (g_block && a >= lo && a + bytes <= lo + CMemory::kHeapBlockBytes && bytes >= 4 * page) {
    const std::uintptr_t first = AlignUp(a, page);
    const std::uintptr_t last = (a + bytes) & ~(page - 1);
    // Private anonymous pages read back as zero once the system drops them.
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
      // Only the partial pages at both ends are written. With 4096-byte pages, 20,000 bytes from
      // page offset 1024 give a 3072-byte head, four dropped pages and a 544-byte tail. If madvise
      // fails, the full memset below does the work.
      std::memset(b, 0, first - a);
      std::memset(reinterpret_cast<void*>(last), 0, a + bytes - last);
      return;
    }
  }
  std::memset(b, 0, bytes);
}

void* AlignedAlloc(std::size_t size, std::size_t alignment) {
  // posix_memalign demands a power of two that is a multiple of the pointer size; small values, 0
  // included, are raised to it.
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  if (!IsPowerOfTwo(alignment)) return nullptr;
  void* p = nullptr;
  // A size of 0 asks for one byte, so success still gives a pointer that can be passed to
  // AlignedFree.
  if (posix_memalign(&p, alignment, size ? size : 1) != 0) return nullptr;
  std::memset(p, 0, size);
  return p;
}

void AlignedFree(void* address) { std::free(address); }

void DoNothing() {}
bool ReturnFalse() { return false; }

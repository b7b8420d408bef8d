#pragma once
// The engine heap: one 512 MB block taken from the system at start-up and
// managed in 16-byte units. Long-lived memory (arenas of the memory map,
// sub-heaps of named areas, texture, model and table blocks) is handed out
// from it into MemAllocInfo records.
#include <cstddef>
#include <cstdint>

// One node of the block heap's lists. Links are node indexes rather than
// pointers so that a node stays 16 bytes and the node table keeps its size
// at the start of the heap block on a 64-bit build.
struct HeapBlockNode {
  std::uint32_t prev;
  std::uint32_t next;
  std::uint32_t start;   // in 16-byte units from the data base
  std::uint32_t length;  // in 16-byte units
};
static_assert(sizeof(HeapBlockNode) == 16);

// Best-fit block heap over a caller-given buffer. The free list is kept in
// ascending order of start with its head at the lowest start; the used list
// has the most recently allocated block at its head.
class BlockHeap {
 public:
  static constexpr std::uint32_t kNodeCount = 5120;
  static constexpr std::size_t kNodeTableBytes = kNodeCount * sizeof(HeapBlockNode);  // 81,920
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Lays out the node table at the start of `block` and makes the rest one free block.
  void Init(void* block, std::size_t bytes);
  void Clear();  // forgets the block (nothing is touched)

  // Null for a size of 0, when no free block fits (after alignment) or no spare
  // node is left; `out_start` receives the block's start unit on success.
  void* Alloc(std::int64_t size, std::uint32_t alignment, std::int32_t* out_start);
  // The used node whose block contains `address`, or null.
  HeapBlockNode* FindBlock(const void* address) const;
  void Free(HeapBlockNode* node);

  bool ready() const { return nodes_ != nullptr; }
  HeapBlockNode* nodes() const { return nodes_; }
  std::uint8_t* data_base() const { return data_; }
  std::uint32_t units() const { return units_; }
  std::uint32_t free_count() const { return free_count_; }
  std::uint32_t used_count() const { return used_count_; }
  std::uint32_t spare_count() const;
  std::uint64_t bytes_in_use() const { return bytes_in_use_; }
  std::uint32_t free_head() const { return free_head_; }
  std::uint32_t used_head() const { return used_head_; }

 private:
  std::uint32_t Index(const HeapBlockNode* n) const { return static_cast<std::uint32_t>(n - nodes_); }
  std::uint32_t TakeSpare();
  void GiveSpare(std::uint32_t i);
  // Circular-list helpers; `head` is one of the three list heads.
  void Unlink(std::uint32_t& head, std::uint32_t i);
  void InsertBefore(std::uint32_t at, std::uint32_t i);

  HeapBlockNode* nodes_ = nullptr;  // the heap-ready pointer
  std::uint8_t* data_ = nullptr;
  std::uint64_t data_bytes_ = 0;
  std::uint32_t units_ = 0;
  std::uint32_t spare_head_ = kNone;
  std::uint32_t free_head_ = kNone;
  std::uint32_t used_head_ = kNone;
  std::uint32_t free_count_ = 0;
  std::uint32_t used_count_ = 0;
  std::uint64_t bytes_in_use_ = 0;
  std::int32_t direction_ = 0;  // always 0: blocks are carved from the bottom
  char name_[16] = {};
};

// Record of one block of the engine heap. Embedded in other objects and in
// static tables; returns its block when destroyed.
class MemAllocInfo {
 public:
  MemAllocInfo() = default;
  MemAllocInfo(const MemAllocInfo&) = delete;
  MemAllocInfo& operator=(const MemAllocInfo&) = delete;
  virtual ~MemAllocInfo();

  bool empty() const { return start_unit < 0 || address == nullptr; }
  template <class T = void>
  T* as() const {
    return static_cast<T*>(address);
  }

  void* address = nullptr;
  std::int32_t word_after_address = 0;
  std::int32_t start_unit = -1;
  std::int32_t length = -1;
  std::int32_t kind = 0;  // 0..5, recorded only
  std::int32_t reserved_a = -1;
  std::int32_t flag = 0;
  std::int32_t reserved_b = -1;
};

class CMemory {
 public:
  static constexpr std::size_t kHeapBlockBytes = 0x20000000;  // 512 MB
  static constexpr std::size_t kHeapBlockAlignment = 1024;

  // Reserves the heap block (address space only; pages are committed as they
  // are touched) and initialises the block heap. False when the system refuses.
  static bool HeapInit();
  static void HeapRelease();
  static bool HeapReady();

  // Attaches a zero-filled block of `size` rounded up to `alignment` (a power
  // of two, or 0 for none) to `info`. False, with the record unchanged, for a
  // null record, a kind outside 0..5, a negative or zero size, or a full heap.
  static bool MemAlloc(MemAllocInfo* info, std::int32_t size, std::int32_t kind, std::uint32_t alignment,
                       std::int32_t unused, std::int32_t flag, const char* tag);
  // False when the record is null or holds no block; otherwise returns the block
  // (when it is a live block of the heap), empties the record and answers true.
  static bool MemFree(MemAllocInfo* info);

  static BlockHeap& Heap();
};

// Tests only: while set, HeapInit fails as if the system refused the block.
void FailHeapReserveForTest(bool fail);

// Fills `bytes` at `p` with zero. Whole pages inside the heap block are handed
// back to the system instead of written, so they read as zero and cost nothing
// until touched again.
void HeapZero(void* p, std::size_t bytes);

// Zero-filled blocks of the C run-time aligned heap, outside the engine heap;
// null when the alignment is not a power of two or memory is short.
void* AlignedAlloc(std::size_t size, std::size_t alignment);
void AlignedFree(void* address);

// Shared trivial operations.
void DoNothing();
bool ReturnFalse();

/*
 * Routes memory requests to the installed service table and provides the intrusive circular list
 * that keyed objects are linked into. A list head is itself a link: an empty ring points at
 * itself, so insertion and removal need no null checks. Sorting relinks nodes without moving them,
 * so pointers to the objects stay valid.
 */
#include "effect/fx_services.h"

#include <utility>

#include "effect/fx_comb_sort.h"

FxHostServices& FxServices() {
  static FxHostServices services{};
  return services;
}

void* FxHeapAlloc(std::uint32_t size, std::uint32_t alignment) {
  const FxHostServices& s = FxServices();
  return s.heap_alloc[0] ? s.heap_alloc[0](size, alignment, s.user) : nullptr;
}

void FxHeapFree(void* block) {
  const FxHostServices& s = FxServices();
  if (block && s.heap_free[0]) s.heap_free[0](block, s.user);
}

namespace {
// Memory kinds of the allocator and the heap each one takes from.
int HeapOfKind(std::uint32_t kind) {
  switch (kind) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    default: return -1;
  }
}
}  // namespace

void* FxAllocator::Alloc(std::uint32_t kind, std::uint32_t size, std::uint32_t alignment) {
  const int heap = HeapOfKind(kind);
  const FxHostServices& s = FxServices();
  if (heap < 0 || !s.heap_alloc[heap]) return nullptr;
  return s.heap_alloc[heap](size, alignment, s.user);
}

void FxAllocator::Free(std::uint32_t kind, void* block) {
  const int heap = HeapOfKind(kind);
  const FxHostServices& s = FxServices();
  if (heap < 0 || !block || !s.heap_free[heap]) return;
  s.heap_free[heap](block, s.user);
}

FxAllocator& FxGetAllocator() {
  static FxAllocator allocator;
  return allocator;
}

// The head must already be linked to itself or to a ring.
void FxRingPushBack(FxRingLink* head, FxRingLink* link) {
  link->prev = head->prev;
  link->next = head;
  head->prev->next = link;
  head->prev = link;
}

void FxRingUnlink(FxRingLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  // Linking the node to itself makes a second unlink harmless.
  link->prev = link->next = link;
}

std::size_t FxRingCount(const FxRingLink* head) {
  std::size_t n = 0;
  for (const FxRingLink* l = head->next; l != head; l = l->next) ++n;
  return n;
}

namespace {
// Exchanges the ring positions of a and b (a comes first, neither is the head).
void SwapPositions(FxRingLink* a, FxRingLink* b) {
  // Neighbours need their own case: the general path would set b->next to a's old next, which is b
  // itself, and break the ring.
  if (a->next == b) {
    FxRingLink* p = a->prev;
    FxRingLink* n = b->next;
    p->next = b;
    b->prev = p;
    b->next = a;
    a->prev = b;
    a->next = n;
    n->prev = a;
    return;
  }
  FxRingLink* ap = a->prev;
  FxRingLink* an = a->next;
  FxRingLink* bp = b->prev;
  FxRingLink* bn = b->next;
  ap->next = b;
  an->prev = b;
  bp->next = a;
  bn->prev = a;
  b->prev = ap;
  b->next = an;
  a->prev = bp;
  a->next = bn;
}
}  // namespace

void FxRingSort(FxRingLink* head, std::uint32_t (*key)(const FxRingLink*)) {
  const std::size_t count = FxRingCount(head);
  if (count < 2) return;
  std::size_t gap = count;
  bool swapped = false;
  do {
    gap = FxCombNextGap(gap);
    swapped = false;
    // The gap still spans the whole ring, so no pair exists; the loop condition runs next and
    // shrinks it again.
    if (gap >= count) continue;
    FxRingLink* a = head->next;
    FxRingLink* b = a;
    for (std::size_t i = 0; i < gap; ++i) b = b->next;
    for (std::size_t i = 0; i + gap < count; ++i) {
      // The strict comparison leaves equal keys in place, so duplicates cannot keep the loop
      // running.
      if (key(b) < key(a)) {
        SwapPositions(a, b);
        // After the exchange the pointers are swapped back, so a is again the earlier position and
        // both can step on.
        std::swap(a, b);
        swapped = true;
      }
      a = a->next;
      b = b->next;
    }
  } while (gap > 1 || swapped);
}

// Sorts the ring first, so a lookup can reorder it. Ascending order allows an early stop: with
// keys 2, 5, 9 and 4 wanted, the walk ends at 5 and answers null.
FxRingLink* FxRingFind(FxRingLink* head, std::uint32_t wanted, std::uint32_t (*key)(const FxRingLink*)) {
  FxRingSort(head, key);
  for (FxRingLink* l = head->next; l != head; l = l->next) {
    const std::uint32_t k = key(l);
    if (k >= wanted) return k == wanted ? l : nullptr;
  }
  return nullptr;
}

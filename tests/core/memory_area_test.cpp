/*
 * Exercises named memory areas, each a set of three heaps picked by a kind number. Five preset
 * areas lie in memory regions 13 and 19, while areas made later take their memory from the block
 * heap, so the heap's byte count shows what was taken or returned. The block heap has to be up
 * before the areas and must outlive them. Destroying an area frees its record for the next new
 * name, which is why several tests compare indexes as well as memory.
 */
#include "core/memory_area.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "core/region.h"

namespace {

// Gives each test a fresh heap and a fresh set of areas, so names and records do not carry over
// from one test to the next.
class MemoryAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CMemory::HeapInit());
    ASSERT_TRUE(MemoryAreasInit());
    // Taken after both inits, so tests measure just the memory they add themselves.
    heap_bytes_after_init_ = CMemory::Heap().bytes_in_use();
    LogResetErrorCount();
  }
  void TearDown() override {
    // The areas go first so that their blocks are back before the count is read; the heap has to
    // be alive for both steps.
    MemoryAreasRelease();
    EXPECT_EQ(CMemory::Heap().used_count(), 0u) << "area or arena memory not returned";
    CMemory::HeapRelease();
  }
  static MemoryAreaManager& mgr() { return GetMemoryAreaManager(); }
  static std::uint64_t HeapBytes() { return CMemory::Heap().bytes_in_use(); }

  std::uint64_t heap_bytes_after_init_ = 0;
};

TEST_F(MemoryAreaTest, PresetAreasFillRegions13And19Exactly) {
  struct Preset {
    const char* name;
    std::int32_t first, second, third;
  };
  // In region 13 the first and third heap of an area lie back to back; the second heaps follow one
  // another in region 19. The sizes add up to 0x3880000 and 0x1F00000.
  const Preset presets[] = {
      {"PLAYER_1", 0x800000, 0x4C0000, 0x200000},      {"PLAYER_2", 0x800000, 0x4C0000, 0x200000},
      {"PLAYER_3", 0x800000, 0x4C0000, 0x200000},      {"PLAYER_4", 0x800000, 0x4C0000, 0x200000},
      {"CHARA_RESORCE", 0xC80000, 0xC00000, 0x400000},
  };
  auto* at13 = static_cast<std::uint8_t*>(RegionBase(13));
  auto* at19 = static_cast<std::uint8_t*>(RegionBase(19));
  ASSERT_EQ(mgr().AreaCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const Preset& p = presets[i];
    EXPECT_EQ(mgr().FindAreaIndexByName(p.name), i);
    MemoryArea* a = mgr().AreaAt(i);
    // The memory belongs to the regions, so the area does not own it and the heap's block info
    // stays empty.
    EXPECT_EQ(a->owns_memory, 0) << p.name;
    EXPECT_TRUE(a->heaps[0].info.empty());
    EXPECT_EQ(a->heaps[0].allocator.base(), at13) << p.name;
    EXPECT_EQ(a->heaps[0].allocator.size(), p.first);
    EXPECT_EQ(a->heaps[2].allocator.base(), at13 + p.first) << p.name;
    EXPECT_EQ(a->heaps[2].allocator.size(), p.third);
    EXPECT_EQ(a->heaps[1].allocator.base(), at19) << p.name;
    EXPECT_EQ(a->heaps[1].allocator.size(), p.second);
    for (const AreaHeap& h : a->heaps) EXPECT_FALSE(h.allocator.table_enabled());
    // The next area must start right where this one ends, with no gap.
    at13 += p.first + p.third;
    at19 += p.second;
  }
  // Both running pointers have to land exactly on the region ends: nothing is left over and
  // nothing sticks out.
  EXPECT_EQ(at13, static_cast<std::uint8_t*>(RegionBase(13)) + RegionSize(13));
  EXPECT_EQ(at19, static_cast<std::uint8_t*>(RegionBase(19)) + RegionSize(19));
}

TEST_F(MemoryAreaTest, CreateAreaGivesThreeHeapsChosenByKind) {
  // The last size sizes the first heap, the two before it are added up for the second, and the
  // third heap gets 0x10000 without being asked for.
  MemoryArea* text = mgr().CreateArea("GAME_TEXT", 0, 0, 0x60000, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->heaps[0].size, 0x60000);
  EXPECT_EQ(text->heaps[1].size, 0);
  EXPECT_EQ(text->heaps[2].size, 0x10000);
  EXPECT_EQ(text->heaps[0].info.kind, 1);
  EXPECT_EQ(text->heaps[2].info.kind, 1);  // kind 6 is taken as general data
  // The empty second heap takes nothing, so the block heap grows by 0x70000.
  EXPECT_EQ(HeapBytes(), heap_bytes_after_init_ + 0x60000 + 0x10000);

  MemoryArea* act = mgr().CreateArea("BOOTSTRAP_ACT", 0x10000, 0x20000, 0x40000, 0);
  // 0x10000 + 0x20000 = 0x30000.
  EXPECT_EQ(act->heaps[1].size, 0x30000);
  EXPECT_EQ(act->heaps[1].info.kind, 5);
  EXPECT_TRUE(act->heaps[0].allocator.table_enabled());
  EXPECT_TRUE(act->heaps[1].allocator.table_enabled());
  // The third heap runs in the seek form even in an area that owns its memory.
  EXPECT_FALSE(act->heaps[2].allocator.table_enabled());

  struct Case {
    std::int32_t kind;
    int heap;
  };
  // Kind 1 selects the first heap and 5 the second; 6 selects the third, and so do 2 and 0, which
  // have no heap of their own.
  const Case cases[] = {{1, 0}, {5, 1}, {6, 2}, {2, 2}, {0, 2}};
  for (const Case& c : cases) {
    auto* p = static_cast<std::uint8_t*>(AreaAlloc(act, 100, c.kind));
    const AreaHeap& h = act->heaps[c.heap];
    EXPECT_TRUE(p >= h.allocator.base() && p < h.allocator.end()) << "kind " << c.kind;
    EXPECT_EQ(&AreaHeapOfKind(*act, c.kind), &h);
  }
  auto* by_name = static_cast<std::uint8_t*>(mgr().Alloc("BOOTSTRAP_ACT", 16, 5));
  // The block ends at the cursor of the second heap, so the lookup by name reached the same area
  // and heap.
  EXPECT_EQ(by_name + 16, act->heaps[1].allocator.GetCursor());

  LogResetErrorCount();
  EXPECT_EQ(AreaAlloc(text, 16, 5), nullptr);  // no second heap
  EXPECT_GE(LogErrorCount(), 1u);
}

TEST_F(MemoryAreaTest, CreatingAgainKeepsTheFirstHeaps) {
  MemoryArea* a = mgr().CreateArea("netui", 0x40000, 0x980000, 0x40000, 0);
  void* first = a->heaps[0].info.address;
  void* second = a->heaps[1].info.address;
  const std::uint64_t bytes = HeapBytes();
  // The new sizes are ignored, as both heaps already have memory. The second stays at 0x40000 +
  // 0x980000 = 0x9C0000 and does not become 0x2C0000.
  EXPECT_EQ(mgr().CreateArea("netui", 0x40000, 0x280000, 0x80000, 0), a);
  mgr().CreateAreaHeap5("netui", 0x1000, 16);
  EXPECT_EQ(a->heaps[0].info.address, first);
  EXPECT_EQ(a->heaps[1].info.address, second);
  EXPECT_EQ(a->heaps[1].size, 0x9C0000);
  EXPECT_EQ(HeapBytes(), bytes);
  AllocAreaHeaps(a, 0x1000, 0x1000);  // both heaps have memory: nothing happens
  EXPECT_EQ(HeapBytes(), bytes);
}

TEST_F(MemoryAreaTest, AllocAreaHeapsFillsOnlyEmptyHeapsWithPositiveSizes) {
  MemoryArea* a = mgr().FindOrCreateArea("CAT_AREA");
  // 0x2001 rounds up to 0x2010, and a size of 0 leaves the second heap empty, so the next call can
  // still fill it while the first keeps its size.
  AllocAreaHeaps(a, 0x2001, 0);
  EXPECT_EQ(a->heaps[0].size, 0x2010);  // aligned to 16
  EXPECT_EQ(a->heaps[1].size, 0);
  AllocAreaHeaps(a, 0x8000, 0x4000);
  EXPECT_EQ(a->heaps[0].size, 0x2010);
  EXPECT_EQ(a->heaps[1].size, 0x4000);
  EXPECT_EQ(a->heaps[0].info.flag, 1);
}

TEST_F(MemoryAreaTest, DestroyedRecordIsReusedByTheNextNewName) {
  // Through the plain-named forms of the manager's operations.
  CreateArea("A", 0, 0x1000, 0x1000, 0);
  const int index_a = FindAreaIndexByName("A");
  const std::uint64_t bytes_with_a = HeapBytes();
  DestroyArea("A");
  // The third heap's 0x10000 has to come back along with the two requested sizes.
  EXPECT_EQ(HeapBytes(), bytes_with_a - 0x1000 - 0x1000 - 0x10000);
  EXPECT_EQ(mgr().FindAreaIndexByName("A"), -1);
  // B is asked for first and so takes the record that A gave up. When A is asked for again it is a
  // new name and gets a record at the end.
  EXPECT_EQ(mgr().FindOrCreateAreaIndex("B"), index_a);
  const int index_a2 = mgr().FindOrCreateAreaIndex("A");
  EXPECT_EQ(index_a2, mgr().AreaCount() - 1);
  EXPECT_NE(index_a2, index_a);
  // The reused record starts without memory and takes new heaps normally.
  MemoryArea* b = mgr().GetArea("B");
  for (const AreaHeap& h : b->heaps) EXPECT_EQ(h.size, 0);
  // Checks that nothing left over from A stops the reused record from getting a heap.
  mgr().CreateAreaHeap("B", 1, 0x800, 16);
  EXPECT_NE(AreaAlloc(b, 16, 1), nullptr);
}

TEST_F(MemoryAreaTest, PresetRecordReusedForANewNameOwnsItsNewMemory) {
  const int player1 = mgr().FindAreaIndexByName("PLAYER_1");
  mgr().DestroyAreaHeaps("PLAYER_1");
  EXPECT_EQ(HeapBytes(), heap_bytes_after_init_);  // preset memory never came from the heap
  // Destroying the preset's heaps also frees its record, so the next new name lands on the same
  // index.
  ASSERT_EQ(mgr().FindOrCreateAreaIndex("NEW_AREA"), player1);
  MemoryArea* a = mgr().GetArea("NEW_AREA");
  // Ownership has to change with the reuse; if it stayed 0, the new heaps would be treated as
  // region memory and not be given back.
  EXPECT_EQ(a->owns_memory, 1);
  mgr().CreateArea("NEW_AREA", 0, 0x2000, 0x1000, 0);
  EXPECT_EQ(HeapBytes(), heap_bytes_after_init_ + 0x1000 + 0x2000 + 0x10000);
  mgr().ClearArea("NEW_AREA");  // must give the heaps back
  EXPECT_EQ(HeapBytes(), heap_bytes_after_init_);
  // A cleared area keeps its name and can be given heaps again.
  mgr().CreateArea("NEW_AREA", 0, 0, 0x1000, 0);
  // MemoryAreasRelease in TearDown must return this block too (checked there).
}

TEST_F(MemoryAreaTest, PresetAreasRewindButAreNeverReleased) {
  MemoryArea* p1 = mgr().GetArea("PLAYER_1");
  auto* base = p1->heaps[0].allocator.base();
  EXPECT_EQ(AreaAlloc(p1, 16, 1), base);
  // Cat data in a preset area starts on 32 bytes; a plain allocation does not.
  EXPECT_EQ(AreaAllocForCat(p1, 64, 1), base + 32);
  EXPECT_EQ(AreaAlloc(p1, 16, 1), base + 96);
  mgr().ClearArea("PLAYER_1");
  // Clearing a preset area neither releases nor rewinds it: the cursor stays at 96 + 16 = 112. It
  // takes ResetArea to go back to the start.
  EXPECT_EQ(p1->heaps[0].allocator.GetCursor(), base + 112);
  EXPECT_EQ(p1->heaps[0].size, 0x800000);
  mgr().ResetArea("PLAYER_1");
  EXPECT_EQ(AreaAlloc(p1, 16, 1), base);
  // In an area that owns its memory the cat path does not realign.
  MemoryArea* own = mgr().CreateArea("OWN", 0, 0, 0x1000, 0);
  AreaAlloc(own, 16, 1);
  // The block directly follows the first 16 bytes instead of moving up to 32.
  EXPECT_EQ(AreaAllocForCat(own, 16, 1), own->heaps[0].allocator.base() + 16);
}

TEST_F(MemoryAreaTest, ExhaustedHeapsFailCleanly) {
  MemoryArea* a = mgr().CreateArea("SMALL", 0, 0, 0x400, 0);
  // First heap: the cursor path stops at the end; a full table of 64 refuses.
  LogResetErrorCount();
  // One block takes the whole heap, so even a single byte more is refused.
  EXPECT_NE(AreaAlloc(a, 0x400, 1), nullptr);
  EXPECT_EQ(AreaAlloc(a, 1, 1), nullptr);
  EXPECT_GE(LogErrorCount(), 1u);
  mgr().ResetArea("SMALL");
  // 64 blocks of 16 bytes use up all 0x400 bytes as well as one record each.
  for (int i = 0; i < 64; ++i) ASSERT_NE(AreaAlloc(a, 16, 1), nullptr) << i;
  EXPECT_EQ(AreaAlloc(a, 16, 1), nullptr);
  // Third heap (seek form) and a preset heap stop at their ends as well.
  EXPECT_NE(AreaAlloc(a, 0x10000, 6), nullptr);
  EXPECT_EQ(AreaAlloc(a, 16, 6), nullptr);
  MemoryArea* p4 = mgr().GetArea("PLAYER_4");
  EXPECT_NE(AreaAlloc(p4, 0x200000, 6), nullptr);
  EXPECT_EQ(AreaAlloc(p4, 16, 6), nullptr);
  // A heap the block heap cannot give stays empty.
  LogResetErrorCount();
  // The area is still created under its name, but its heap keeps a size of 0 and allocations from
  // it fail.
  mgr().CreateAreaHeap("HUGE", 1, 0x20000000, 16);
  EXPECT_EQ(mgr().GetArea("HUGE")->heaps[0].size, 0);
  EXPECT_EQ(AreaAlloc(mgr().GetArea("HUGE"), 16, 1), nullptr);
  EXPECT_GE(LogErrorCount(), 2u);
}

TEST_F(MemoryAreaTest, FreedBlocksAreReusedWithinTheHeap) {
  MemoryArea* a = mgr().CreateArea("FREE", 0, 0x1000, 0x1000, 0);
  void* x = AreaAlloc(a, 0x100, 5);
  void* y = AreaAlloc(a, 0x100, 5);
  AreaAlloc(a, 0x100, 5);
  AreaFree(a, y, 5);
  // The freed 0x100 bytes lie between two used blocks, and the smaller request is served from
  // their front.
  EXPECT_EQ(AreaAlloc(a, 0x80, 5), y);
  EXPECT_NE(x, y);
  AreaFree(a, y, 1);  // wrong heap: not one of its blocks, nothing changes
  // y is still in use in the second heap; it could come back here only if the free of the wrong
  // kind had taken effect.
  EXPECT_NE(AreaAlloc(a, 0x80, 5), y);
}

TEST_F(MemoryAreaTest, UnknownAndInvalidNamesCreateNothing) {
  // Compared again further down to show that failed lookups and refused names add no record.
  const int count = mgr().AreaCount();
  EXPECT_EQ(mgr().Alloc("NEVER_MADE", 16, 1), nullptr);
  EXPECT_EQ(mgr().AreaAllocByIndex(-1, 16, 1), nullptr);
  // Valid indexes end at count - 1, so this is the first one past the end.
  EXPECT_EQ(mgr().AreaAllocByIndex(count, 16, 1), nullptr);
  mgr().DestroyAreaHeaps("NEVER_MADE");
  EXPECT_EQ(mgr().FindOrCreateAreaIndex(nullptr), -1);
  EXPECT_EQ(mgr().FindOrCreateAreaIndex(""), -1);
  EXPECT_EQ(mgr().CreateArea(nullptr, 0, 0, 16, 0), nullptr);
  EXPECT_EQ(mgr().FindAreaIndex(0), -1);
  EXPECT_EQ(AreaAlloc(nullptr, 16, 1), nullptr);
  EXPECT_EQ(mgr().AreaCount(), count);
  // A freed record (key 0) is not found by a null name either.
  mgr().CreateArea("GONE", 0, 0, 16, 0);
  mgr().DestroyArea("GONE");
  EXPECT_EQ(mgr().Alloc(nullptr, 16, 1), nullptr);
}

TEST_F(MemoryAreaTest, AddNamedMemoryAreaGivesAMissingMainHeapOnly) {
  // 1000 rounds up to 4 * 256 = 1024, and the added bytes are usable, as the allocation of 1024
  // below shows.
  AddNamedMemoryArea(mgr(), "NAMED", 1000, 256);
  MemoryArea* a = mgr().GetArea("NAMED");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->heaps[0].size, 1024);  // rounded up to the alignment
  EXPECT_EQ(a->heaps[1].size, 0);
  EXPECT_NE(AreaAlloc(a, 1024, 1), nullptr);
  // An area that has its main heap keeps it.
  AddNamedMemoryArea(mgr(), "NAMED", 4096, 16);
  EXPECT_EQ(a->heaps[0].size, 1024);
  // Sizes of 0 or less and a null name change nothing.
  const int count = mgr().AreaCount();
  AddNamedMemoryArea(mgr(), "ZERO", 0, 16);
  AddNamedMemoryArea(mgr(), "NEGATIVE", -16, 16);
  AddNamedMemoryArea(mgr(), nullptr, 64, 16);
  EXPECT_EQ(mgr().FindAreaIndexByName("ZERO"), -1);
  EXPECT_EQ(mgr().FindAreaIndexByName("NEGATIVE"), -1);
  EXPECT_EQ(mgr().AreaCount(), count);
  // An area that exists without a main heap gets one.
  mgr().CreateAreaHeap("TEXTURES_ONLY", 5, 0x1000, 16);
  AddNamedMemoryArea(mgr(), "TEXTURES_ONLY", 0x800, 16);
  EXPECT_EQ(mgr().GetArea("TEXTURES_ONLY")->heaps[0].size, 0x800);
  EXPECT_EQ(mgr().GetArea("TEXTURES_ONLY")->heaps[1].size, 0x1000);
}

TEST_F(MemoryAreaTest, StageAreasAndFieldArea) {
  MemoryArea* field = GetFieldArea();
  EXPECT_EQ(field, mgr().GetArea("FIELD_MEM"));
  // Both areas get a heap so that the release has memory to return; afterwards the names must be
  // gone as well.
  mgr().CreateAreaHeap("FIELD_MEM", 1, 0x4000, 16);
  mgr().CreateAreaHeap("SCENE_MEM", 5, 0x4000, 16);
  ReleaseStageAreas();
  EXPECT_EQ(HeapBytes(), heap_bytes_after_init_);
  EXPECT_EQ(mgr().FindAreaIndexByName("FIELD_MEM"), -1);
  EXPECT_EQ(mgr().FindAreaIndexByName("SCENE_MEM"), -1);
}

// Works without the fixture because it runs init and release itself, twice over one heap.
TEST(MemoryAreaLifecycle, ReleaseReturnsEveryBlockAndInitWorksAgain) {
  ASSERT_TRUE(CMemory::HeapInit());
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(MemoryAreasInit());
    // Five in the second round too: the presets are rebuilt and ROUND does not linger from the
    // first.
    EXPECT_EQ(GetMemoryAreaManager().AreaCount(), 5);
    GetMemoryAreaManager().CreateArea("ROUND", 0x100, 0x100, 0x100, 0);
    MemoryAreasRelease();
    EXPECT_EQ(GetMemoryAreaManager().AreaCount(), 0);
    // Checked while the heap is still up, so a block left behind by the areas is not hidden by
    // releasing the heap.
    EXPECT_EQ(CMemory::Heap().used_count(), 0u);
  }
  CMemory::HeapRelease();
  EXPECT_FALSE(MemoryAreasInit());  // no heap, no map
}

}  // namespace

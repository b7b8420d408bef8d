/*
 * Exercises two allocators that carve blocks out of a buffer supplied by the caller: one moves a
 * cursor forward, the other adds a table of records so that freed blocks can be used again.
 * Results are checked mostly as offsets into a local buffer, which makes rounding and alignment
 * visible. A buffer has to be attached before anything is served. Refused requests return null and
 * log an error, so tests that count errors reset the counter first.
 */
#include "core/memory_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "base/log.h"

namespace {

// The alignment of 64 makes an offset that is a multiple of 16 or 32 an equally aligned address.
struct alignas(64) Buffer {
  std::uint8_t bytes[4096];
};

std::ptrdiff_t Offset(const void* p, const Buffer& b) { return static_cast<const std::uint8_t*>(p) - b.bytes; }

TEST(SeekAllocator, BlocksAreRoundedTo16AndStackUp) {
  struct Case {
    std::int32_t size;
    std::int32_t taken;
  };
  // A size of 0 or less still takes one unit of 16 bytes; others round up, so 17 takes 32 and 100
  // takes 112.
  const Case cases[] = {{0, 16}, {-5, 16}, {1, 16}, {16, 16}, {17, 32}, {100, 112}};
  Buffer buf;
  SeekAllocator s;
  s.Attach(buf.bytes, 1024);
  std::ptrdiff_t at = 0;
  for (const Case& c : cases) {
    void* p = s.Alloc(c.size);
    EXPECT_EQ(Offset(p, buf), at) << c.size;
    at += c.taken;
    EXPECT_EQ(s.free_bytes(), 1024 - at);
  }
}

TEST(SeekAllocator, OnlyTheLastBlockCanBeFreedAndRewindStartsOver) {
  Buffer buf;
  SeekAllocator s;
  s.Attach(buf.bytes + 8, 512);  // an unaligned buffer: blocks still start on 16 bytes
  void* a = s.Alloc(32);
  void* b = s.Alloc(32);
  EXPECT_EQ(Offset(a, buf), 16);
  s.Free(a);  // not the last: ignored
  // a was at 16 and b at 48, so an unchanged cursor stands at 80.
  EXPECT_EQ(s.GetCursor(), static_cast<std::uint8_t*>(b) + 32);
  s.Free(b);
  EXPECT_EQ(s.GetCursor(), b);
  EXPECT_EQ(s.Alloc(16), b);
  s.Rewind();
  EXPECT_EQ(s.last_block(), nullptr);
  // The 8 bytes skipped to align the first block count as free again, and the next Alloc skips
  // them once more to reach offset 16.
  EXPECT_EQ(s.free_bytes(), 512);
  EXPECT_EQ(Offset(s.Alloc(1), buf), 16);
}

TEST(SeekAllocator, RequestsPastTheEndFailWithAnError) {
  Buffer buf;
  SeekAllocator s;
  LogResetErrorCount();
  EXPECT_EQ(s.Alloc(16), nullptr);  // nothing attached
  EXPECT_EQ(s.Advance(1), nullptr);
  s.Attach(buf.bytes, 64);
  ASSERT_NE(s.Alloc(48), nullptr);
  std::uint8_t* cursor = s.GetCursor();
  // 17 rounds up to 32 and only 16 bytes are left; the failure must not move the cursor.
  EXPECT_EQ(s.Alloc(17), nullptr);
  EXPECT_EQ(s.GetCursor(), cursor);
  EXPECT_EQ(s.free_bytes(), 16);
  // Advance does not round, so 17 is refused for being one byte too many and 16 fits.
  EXPECT_EQ(s.Advance(17), nullptr);
  EXPECT_NE(s.Advance(16), nullptr);  // exactly to the end
  // Even an empty request needs 16 bytes, and none are left.
  EXPECT_EQ(s.Alloc(0), nullptr);
  // Adding 15 to this size in 32 bits would overflow to a negative number and could pass for a
  // small request.
  EXPECT_EQ(s.Alloc(0x7FFFFFFF), nullptr);  // rounding must not wrap
  // Two errors came before Attach and four after it; the two successful calls added none.
  EXPECT_EQ(LogErrorCount(), 6u);
  s.Detach();
  EXPECT_FALSE(s.attached());
  EXPECT_EQ(s.Alloc(16), nullptr);
}

TEST(SeekAllocator, AlignCursorAndAdvanceHandOutUnalignedRuns) {
  Buffer buf;
  SeekAllocator s;
  s.Attach(buf.bytes, 256);
  // Advance returns the old cursor and takes exactly 3 bytes. Aligning to 32 then skips from 3 to
  // 32, which costs 29 free bytes, and the later Alloc moves from 37 up to 48.
  EXPECT_EQ(Offset(s.Advance(3), buf), 0);
  EXPECT_EQ(Offset(s.AlignCursor(32), buf), 32);
  EXPECT_EQ(s.free_bytes(), 256 - 32);
  EXPECT_EQ(Offset(s.Advance(5), buf), 32);
  EXPECT_EQ(Offset(s.Alloc(1), buf), 48);
  ResetSeekAllocatorRecord(&s);
  EXPECT_EQ(s.base(), nullptr);
  EXPECT_EQ(s.GetCursor(), nullptr);
}

// Table contents as {offset, size, used}.
struct Rec {
  std::ptrdiff_t offset;
  std::int32_t size;
  std::int32_t used;
  // Lets whole tables be compared as vectors in one expectation.
  bool operator==(const Rec&) const = default;
};

// Copies the first count() records in table order, so a comparison also checks their order and
// that no extra record is left.
std::vector<Rec> Records(const BlockAllocatorRA& a, const Buffer& b) {
  std::vector<Rec> out;
  for (int i = 0; i < a.count(); ++i)
    out.push_back({Offset(a.table()[i].address, b), a.table()[i].size, a.table()[i].used});
  return out;
}

// gtest finds this overload by argument type and uses it to print records when a comparison fails.
void PrintTo(const Rec& r, std::ostream* os) { *os << "{" << r.offset << "," << r.size << "," << r.used << "}"; }

TEST(BlockAllocatorRA, FreedBlockIsReusedAndSplitAndTheTailFallsBack) {
  Buffer buf;
  BlockAllocator<16> a;
  a.Attach(buf.bytes, 1024, true);
  void* b0 = a.Alloc(40);
  void* b1 = a.Alloc(40);
  void* b2 = a.Alloc(40);
  EXPECT_EQ(Records(a, buf), (std::vector<Rec>{{0, 48, 1}, {48, 48, 1}, {96, 48, 1}}));
  a.Free(b1);
  EXPECT_EQ(Records(a, buf), (std::vector<Rec>{{0, 48, 1}, {48, 48, 0}, {96, 48, 1}}));
  // The free 48 bytes at offset 48 are split: 32 are handed out and a new free record of 16 is
  // inserted at 80, ahead of the record at 96.
  EXPECT_EQ(a.Alloc(32), b1);
  EXPECT_EQ(Records(a, buf), (std::vector<Rec>{{0, 48, 1}, {48, 32, 1}, {80, 16, 0}, {96, 48, 1}}));
  a.Free(b2);
  // b2 was the last block, so its record goes away. The free 16 bytes before it then border the
  // tail and go too, which moves the cursor from 144 back to 80.
  EXPECT_EQ(Records(a, buf), (std::vector<Rec>{{0, 48, 1}, {48, 32, 1}}));
  EXPECT_EQ(Offset(a.GetCursor(), buf), 80);
  EXPECT_EQ(a.free_bytes(), 1024 - 80);
  // b0 is not at the tail and stays as a free record until b1 is freed; then both fall back and
  // the table is empty.
  a.Free(b0);
  a.Free(b1);
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.GetCursor(), buf.bytes);
  EXPECT_EQ(a.free_bytes(), 1024);
}

TEST(BlockAllocatorRA, NeighbouringFreeRecordsMergeInAnyOrder) {
  const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}};
  for (const auto& order : orders) {
    Buffer buf;
    BlockAllocator<8> a;
    a.Attach(buf.bytes, 1024, true);
    // A braced list is evaluated left to right, so the blocks start at 0, 32 and 48.
    void* blocks[3] = {a.Alloc(32), a.Alloc(16), a.Alloc(48)};
    // Without a used block behind them, the three would fall back to the cursor and leave no
    // merged record to look at.
    a.Alloc(16);  // stays in use
    for (int i : order) a.Free(blocks[i]);
    EXPECT_EQ(Records(a, buf), (std::vector<Rec>{{0, 96, 0}, {96, 16, 1}})) << order[0] << order[1] << order[2];
    EXPECT_EQ(a.Alloc(96), blocks[0]);  // the merged space serves one block again
  }
}

TEST(BlockAllocatorRA, FullTableCallsTheHookAndRefuses) {
  struct Counting : BlockAllocator<2> {
    void OnOverflow() override { ++overflows; }
    int overflows = 0;
  };
  Buffer buf;
  Counting a;
  a.Attach(buf.bytes, 1024, true);
  void* big = a.Alloc(64);
  a.Alloc(16);
  LogResetErrorCount();
  // Plenty of buffer is left, but both records are in use and a new block needs a third.
  EXPECT_EQ(a.Alloc(16), nullptr);
  EXPECT_EQ(a.overflows, 1);
  EXPECT_EQ(LogErrorCount(), 1u);
  EXPECT_EQ(a.count(), 2);
  // With no room to split, a free record is handed out whole.
  a.Free(big);
  // Splitting 64 into 16 and 48 would need another record, so the block keeps its full size of 64,
  // and freeing it later returns all 64 bytes.
  EXPECT_EQ(a.Alloc(16), big);
  EXPECT_EQ(Records(a, buf), (std::vector<Rec>{{0, 64, 1}, {64, 16, 1}}));
  a.Free(big);
  EXPECT_EQ(Records(a, buf), (std::vector<Rec>{{0, 64, 0}, {64, 16, 1}}));
}

TEST(BlockAllocatorRA, CursorPathStopsAtTheEnd) {
  Buffer buf;
  BlockAllocator<8> a;
  a.Attach(buf.bytes, 64, true);
  ASSERT_NE(a.Alloc(48), nullptr);
  LogResetErrorCount();
  // Only 16 bytes remain. The refusal must leave no record behind, and a request of exactly 16
  // must still succeed.
  EXPECT_EQ(a.Alloc(32), nullptr);
  EXPECT_EQ(a.count(), 1);
  EXPECT_EQ(LogErrorCount(), 1u);
  EXPECT_NE(a.Alloc(16), nullptr);
  EXPECT_EQ(a.Alloc(1), nullptr);
}

TEST(BlockAllocatorRA, AttachOnceAndDisabledTableActsAsSeek) {
  Buffer buf;
  BlockAllocator<4> a;
  a.Attach(buf.bytes, 256, false);
  a.Attach(buf.bytes + 1024, 512, true);  // already attached: ignored
  EXPECT_EQ(a.base(), buf.bytes);
  EXPECT_EQ(a.size(), 256);
  EXPECT_FALSE(a.table_enabled());
  void* p = a.Alloc(16);
  a.Free(p);  // no table: nothing comes back
  EXPECT_EQ(Offset(a.Alloc(16), buf), 16);
  EXPECT_EQ(a.count(), 0);
  // Reset rewinds but keeps the buffer attached, so allocation starts at its first byte again.
  a.Reset();
  EXPECT_EQ(a.Alloc(16), buf.bytes);

  BlockAllocatorRA no_table;  // asking for a table that was never given gives the seek form
  no_table.Attach(buf.bytes, 256, true);
  EXPECT_FALSE(no_table.table_enabled());
  EXPECT_NE(no_table.Alloc(16), nullptr);

  BlockAllocator<4> unattached;
  // A null buffer and a size of 0 are both ignored, which leaves the allocator unattached.
  unattached.Attach(nullptr, 256, true);
  unattached.Attach(buf.bytes, 0, true);
  EXPECT_FALSE(unattached.attached());
  EXPECT_EQ(unattached.Alloc(16), nullptr);
}

TEST(BlockAllocatorRA, ResetClearsTheTableAndRewinds) {
  Buffer buf;
  BlockAllocator<4> a;
  a.Attach(buf.bytes, 256, true);
  a.Alloc(16);
  a.Alloc(16);
  a.Reset();
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.free_bytes(), 256);
  // Runs to capacity, not count, so stale records past the end of the table are noticed.
  for (int i = 0; i < a.capacity(); ++i) EXPECT_EQ(a.table()[i].address, nullptr);
  EXPECT_EQ(a.Alloc(16), buf.bytes);
}

TEST(BlockAllocatorRA, RandomTrafficKeepsTableSortedAndBytesCounted) {
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 rng(99);
  Buffer buf;
  BlockAllocator<64> a;
  a.Attach(buf.bytes, 4096, true);
  std::map<std::uint8_t*, std::int32_t> live;  // address -> rounded size
  for (int step = 0; step < 4000; ++step) {
    if (live.empty() || rng() % 2) {
      const std::int32_t size = 1 + static_cast<std::int32_t>(rng() % 200);
      auto* p = static_cast<std::uint8_t*>(a.Alloc(size));
      if (!p) continue;  // full table or no room: refused, nothing recorded
      // Adding 15 and clearing the low four bits rounds up to 16: 17 becomes 32 and 200 becomes
      // 208.
      const std::int32_t rounded = (size + 15) & ~15;
      ASSERT_EQ(Offset(p, buf) % 16, 0);
      // next is the first live block at or above p. The new block must end before it and start
      // after the end of its predecessor, so no two live blocks overlap; a duplicate address fails
      // the first check.
      auto next = live.lower_bound(p);
      if (next != live.end()) {
        ASSERT_LE(p + rounded, next->first);
      }
      if (next != live.begin()) {
        ASSERT_LE(std::prev(next)->first + std::prev(next)->second, p);
      }
      live[p] = rounded;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      a.Free(it->first);
      live.erase(it);
    }
    std::int64_t used_bytes = 0;
    for (int i = 0; i < a.count(); ++i) {
      if (i) {
        ASSERT_LT(a.table()[i - 1].address, a.table()[i].address);
      }
      if (a.table()[i].used) used_bytes += a.table()[i].size;
    }
    std::int64_t live_bytes = 0;
    for (auto& [p, s] : live) live_bytes += s;
    // A whole record handed out from a full table may be larger than asked.
    ASSERT_GE(used_bytes, live_bytes);
    // Space in free records counts as free, just like the space beyond the cursor.
    ASSERT_EQ(a.free_bytes(), 4096 - used_bytes);
  }
  // Once all blocks are freed, the merging must have folded the whole table back into the tail.
  for (auto& [p, s] : live) a.Free(p);
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.free_bytes(), 4096);
  EXPECT_EQ(a.GetCursor(), buf.bytes);
}

}  // namespace

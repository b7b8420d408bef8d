// The common attack block: a 16-byte head and whole 136-byte attack entries,
// read only as far as the block's size goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/log.h"
#include "chara/chara_resources.h"

namespace {

TEST(CommonAttackBlock, EntriesAreBoundedByTheBlockSize) {
  const LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Off);
  std::vector<std::uint8_t> block(16 + 136 * 40, 0);
  const struct {
    int size, count;
  } cases[] = {{10, 0}, {16, 0}, {16 + 135, 0}, {16 + 136, 1}, {16 + 136 * 34, 34}, {16 + 136 * 34 + 100, 34}};
  for (const auto& c : cases) {
    ReadCommonAttackTables(block.data(), c.size);
    EXPECT_EQ(GetCommonAttackCount(), c.count) << c.size;
    EXPECT_EQ(GetCommonAttackTables(), c.size < 16 ? nullptr : block.data()) << c.size;
    EXPECT_EQ(GetCommonAttackEntry(c.count), nullptr) << c.size;
    EXPECT_EQ(GetCommonAttackEntry(-1), nullptr) << c.size;
    if (c.count > 0) {
      EXPECT_EQ(GetCommonAttackEntry(c.count - 1), block.data() + 16 + 136 * (c.count - 1)) << c.size;
    }
  }
  ReadCommonAttackTables(nullptr, 1000);
  EXPECT_EQ(GetCommonAttackCount(), 0);
  EXPECT_EQ(GetCommonAttackEntry(0), nullptr);
  LogSetLevel(level);
}

}  // namespace

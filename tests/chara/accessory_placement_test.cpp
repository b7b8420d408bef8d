// The accessory placement table read from an accessory's placement entry:
// the default placement of each joint with its values brought into the
// editor's ranges, and malformed entries read only as far as they are whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/log.h"
#include "chara/chara_data.h"
#include "chara/chara_resources.h"
#include "core/name_hash.h"
#include "lib/chara_data_writer.h"

namespace {

class AccessoryPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level_ = LogGetLevel();
    if (!std::getenv("GAME_LOG")) LogSetLevel(LogLevel::Off);
  }
  void TearDown() override {
    ClearAccessoryPosInfo();
    LogSetLevel(level_);
  }
  static NameKey Read(const Bytes& b) {
    return ReadAccessoryPosInfoData(b.data(), static_cast<std::int32_t>(b.size()), "test");
  }
  static std::vector<int> Values(const AccessoryPlacement& p) {
    return {p.joint,       p.rotation[0], p.rotation[1], p.rotation[2], p.position[0],
            p.position[1], p.position[2], p.scale[0],    p.scale[1],    p.scale[2]};
  }
  LogLevel level_{};
};

TEST_F(AccessoryPlacementTest, DefaultsOfTheNamedJointsInTheEditorsRanges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Bytes entry = tools::WriteAttachRecords({
      {"", "knee_L", {12.7f, -3.9f, 0.2f}, {12.7f, 45.5f, -90.5f}, {1.005f, 0.5f, 2.0f}},
      {"", "head", {700, -650, 599.9f}, {-400, 720, 359.9f}, {4, 0.3f, 3}},
      {"", "hand_R", {nan, 1, 2}, {3, nan, 4}, {nan, 1, 1}},
      {"", "knee_L", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
      {"", "tail", {5, 5, 5}, {5, 5, 5}, {2, 2, 2}},
  });
  EXPECT_EQ(Read(entry), NameHash("knee_L"));
  EXPECT_EQ(FindAccessoryJoint(NameHash("knee_L")), 9);
  EXPECT_EQ(FindAccessoryJoint(NameHash("tail")), 0) << "an unknown joint key gives joint 0";
  EXPECT_EQ(FindAccessoryJoint(0), 0);

  struct Case {
    int joint;
    std::vector<int> want;  // joint, rotation, position, scale
  };
  const Case cases[] = {
      // The first record of a joint counts; values are cut to whole units
      // and the scale factors become percent.
      {9, {9, 12, 45, -90, 12, -3, 0, 100, 50, 200}},
      // Position within +-600, rotation within one turn, scale 50 to 300.
      {0, {0, -40, 0, 359, 600, -600, 599, 300, 50, 300}},
      // A value that is no number takes the neutral one.
      {16, {16, 3, 0, 4, 0, 1, 2, 100, 100, 100}},
      // A joint without a record, and joints outside 0-17, are neutral.
      {5, {5, 0, 0, 0, 0, 0, 0, 100, 100, 100}},
      {-3, {0, 0, 0, 0, 0, 0, 0, 100, 100, 100}},
      {40, {17, 0, 0, 0, 0, 0, 0, 100, 100, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(Values(GetAccessoryDefaultPlacement(c.joint)), c.want) << c.joint;

  ClearAccessoryPosInfo();
  EXPECT_EQ(Values(GetAccessoryDefaultPlacement(9)), (std::vector<int>{9, 0, 0, 0, 0, 0, 0, 100, 100, 100}));
  EXPECT_EQ(ReadAccessoryPosInfo(nullptr), 0u) << "no cat, no entry";
}

TEST_F(AccessoryPlacementTest, MalformedEntriesAreReadOnlyAsFarAsTheyAreWhole) {
  // Record i names joint i (hand_L from 17 on) with position x = i + 1.
  const auto records = [](int n) {
    std::vector<tools::AttachSource> r;
    for (int i = 0; i < n; ++i)
      r.push_back({"", PosInfoBoneName(i < kPosInfoBones ? i : kPosInfoBones - 1), {float(i + 1), 0, 0}, {}, {}});
    return tools::WriteAttachRecords(r);
  };
  const auto withCount = [](Bytes b, std::int32_t count) {
    std::memcpy(b.data(), &count, sizeof count);
    return b;
  };
  const auto cut = [](Bytes b, std::size_t size) {
    b.resize(size);
    return b;
  };
  struct Case {
    const char* name;
    Bytes entry;
    int read;  // records taken into the table
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"header cut short", cut(records(2), 15), 0},
      {"no record", records(0), 0},
      {"negative count", withCount(records(3), -1), 0},
      {"count past the end", withCount(records(3), 5), 3},
      {"last record cut short", cut(records(3), 16 + 72 * 3 - 1), 2},
      {"huge count", withCount(records(4), 0x7FFFFFFF), 4},
  };
  for (const Case& c : cases) {
    // A previous read must not show through.
    Read(records(kPosInfoBones - 1));
    const NameKey first = Read(c.entry);
    EXPECT_EQ(first, c.read > 0 ? NameHash("head") : 0u) << c.name;
    int read = 0;
    for (int j = 0; j < kPosInfoBones; ++j) read += GetAccessoryDefaultPlacement(j).position[0] == j + 1;
    EXPECT_EQ(read, c.read) << c.name;
  }
  // Twenty records: the nineteenth (hand_L) is read, the twentieth is not.
  std::vector<tools::AttachSource> twenty(20, tools::AttachSource{"", "neck", {}, {}, {}});
  twenty[18] = {"", "hand_L", {7, 0, 0}, {}, {}};
  twenty[19] = {"", "ankle_L", {9, 0, 0}, {}, {}};
  EXPECT_EQ(Read(tools::WriteAttachRecords(twenty)), NameHash("neck"));
  EXPECT_EQ(GetAccessoryDefaultPlacement(17).position[0], 7);
  EXPECT_EQ(GetAccessoryDefaultPlacement(11).position[0], 0);
}

}  // namespace

// The characters' picture sheet: the HUD's portrait lays the panel base, a
// character's face and the player number over one another at one place, so a
// number cell that covered the face made every portrait look the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/chara_sheet.h"

namespace {

constexpr int kSide = 48;

// The HUD's three layers, source-over: base, face of `id`, number `slot`.
Bytes Portrait(const std::vector<std::string>& names, int id, int slot) {
  Bytes out = tools::DrawCharaSheetCell(names, 0, kSide, kSide);
  for (int cell : {tools::kCharaSheetFirstFace + id, slot}) {
    const Bytes layer = tools::DrawCharaSheetCell(names, cell, kSide, kSide);
    for (std::size_t i = 0; i < out.size(); i += 4)
      for (std::size_t k = 0; k < 3; ++k)
        out[i + k] = static_cast<std::uint8_t>((layer[i + k] * layer[i + 3] + out[i + k] * (255 - layer[i + 3])) / 255);
  }
  return out;
}

// Mean absolute difference per channel.
double Difference(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

std::vector<std::string> DemoNames() {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  if (!root) return {};
  std::ifstream in(std::string(root) + "/data_src/game/text/NAME.txt", std::ios::binary);
  return tools::CharaSheetNames({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

TEST(CharaSheet, EveryCharacterLooksItsOwnUnderThePlayerNumber) {
  const std::vector<std::string> names = DemoNames();
  ASSERT_EQ(names.size(), 35u) << "GAME_TEST_SOURCE_DIR names the checkout";
  // The partner and the leader, a character and its second form, each under
  // the same number, tell apart; so do two numbers over one face.
  const std::pair<int, int> pairs[] = {{0, 1}, {1, 2}, {0, 14}, {13, 27}, {0, 28}, {28, 29}};
  for (const auto& [a, b] : pairs)
    EXPECT_GT(Difference(Portrait(names, a, 1), Portrait(names, b, 1)), 8.0) << a << " and " << b;
  EXPECT_GT(Difference(Portrait(names, 0, 1), Portrait(names, 0, 2)), 1.0);
  // A number is clear over most of the face; the base is opaque everywhere.
  const Bytes number = tools::DrawCharaSheetCell(names, 1, kSide, kSide);
  int clear = 0;
  for (std::size_t i = 3; i < number.size(); i += 4) clear += number[i] == 0;
  EXPECT_GT(clear, kSide * kSide * 3 / 4);
  const Bytes base = tools::DrawCharaSheetCell(names, 0, kSide, kSide);
  for (std::size_t i = 3; i < base.size(); i += 4) ASSERT_EQ(base[i], 255) << i / 4;
}

TEST(CharaSheet, RefusesCellsOutsideAndNameTablesWithoutACharacter) {
  const std::vector<std::string> names(3, "A");
  EXPECT_THROW(tools::DrawCharaSheetCell(names, tools::kCharaSheetFirstFace + 3, kSide, kSide), std::runtime_error);
  EXPECT_THROW(tools::DrawCharaSheetCell(names, -1, kSide, kSide), std::runtime_error);
  EXPECT_THROW(tools::DrawCharaSheetCell(names, 0, 4, kSide), std::runtime_error);
  EXPECT_THROW(tools::CharaSheetNames("n00\tA\n# n01 is missing\n"), std::runtime_error);
}

}  // namespace

/*
 * Parses small CSV texts with CCsvTable and checks the row and column counts, the cells and the
 * row searches. A cell points into the text given to Parse, so each test keeps its string alive
 * while it queries the table. Lookups outside the table are expected to give a null text or a
 * count of 0.
 */
#include "asset/csv_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/csv_writer.h"

namespace {

// Null text becomes a marker, so a missing cell can't pass for an empty one, whose text is
// non-null with length 0.
std::string Cell(const CCsvTable& t, int column, int row) {
  const CsvCell c = t.GetCell(column, row);
  return c.text ? std::string(c.text, c.length) : std::string("<absent>");
}

TEST(CsvTable, SplitsRowsAndCells) {
  struct Case {
    const char* what;
    std::string text;
    int rows, columns;
    std::vector<std::vector<std::string>> cells;
  };
  // Columns is the widest row's count: "p\nx," has rows of one and two cells, so it reports 2 and
  // row 0 has no cell in column 1.
  const Case cases[] = {
      {"carriage return, short last row", "a,b\r\ncd", 2, 2, {{"a", "b"}, {"cd", "<absent>"}}},
      {"empty middle cell", "a,,b\n", 1, 3, {{"a", "", "b"}}},
      {"empty line is a row of one empty cell", "a\n\nb\n", 3, 1, {{"a"}, {""}, {"b"}}},
      {"trailing comma gives an empty last cell", "p\nx,", 2, 2, {{"p", "<absent>"}, {"x", ""}}},
      {"final carriage return stays in the last cell", "a,b\r", 1, 2, {{"a", "b\r"}}},
      {"last line of one character", "ab\nc", 2, 1, {{"ab"}, {"c"}}},
  };
  for (const auto& c : cases) {
    CCsvTable t;
    ASSERT_TRUE(t.Parse(c.text.data(), static_cast<int>(c.text.size()))) << c.what;
    EXPECT_EQ(t.Rows(), c.rows) << c.what;
    EXPECT_EQ(t.Columns(), c.columns) << c.what;
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < c.columns; ++col) EXPECT_EQ(Cell(t, col, r), c.cells[r][col]) << c.what;
  }
}

TEST(CsvTable, TrailingCommaCellStartsAtTheEnd) {
  const std::string text = "x,";
  CCsvTable t;
  ASSERT_TRUE(t.Parse(text.data(), 2));
  // The pointer is one past the last character, so the length has to be checked before reading.
  EXPECT_EQ(t.GetCell(1, 0).text, text.data() + 2);
  EXPECT_EQ(t.GetCell(1, 0).length, 0);
}

TEST(CsvTable, FindRowsMatchesWholeCells) {
  // "K" and "K12" would be found by a prefix match in either direction.
  const std::string text = BuildCsv({{"K1", "a"}, {"K2", "b"}, {"K", "c"}, {"K1", "d"}, {"K12", "e"}, {"K1", "f"}},
                                    true);
  CCsvTable t;
  ASSERT_TRUE(t.Parse(text.data(), static_cast<int>(text.size())));
  int rows[4] = {-1, -1, -1, -1};
  // The arguments after the output array are matches to skip, room in the array, column, key and
  // key length.
  EXPECT_EQ(t.FindRows(rows, 1, 2, 0, "K1", 2), 2);  // rows 0, 3, 5 match; skip one
  EXPECT_EQ(rows[0], 3);
  EXPECT_EQ(rows[1], 5);
  EXPECT_EQ(t.FindRowsStr(rows, 4, 0, "K1"), 3);
  EXPECT_EQ(t.FindRowsStr(rows, 4, 1, "f"), 1);  // the carriage return is not in the cell
  EXPECT_EQ(rows[0], 5);
  // A negative skip, no room and a column past the last each find nothing.
  EXPECT_EQ(t.FindRows(rows, -1, 2, 0, "K1", 2), 0);
  EXPECT_EQ(t.FindRows(rows, 0, 0, 0, "K1", 2), 0);
  EXPECT_EQ(t.FindRows(rows, 0, 2, 9, "K1", 2), 0);
  EXPECT_EQ(t.GetCell(5, 0).text, nullptr);  // outside the table
}

// A good parse comes first, so the zero rows afterwards show that the failed one cleared the
// table.
TEST(CsvTable, EmptyInputLeavesTheTableEmpty) {
  CCsvTable t;
  const std::string text = "a\n";
  ASSERT_TRUE(t.Parse(text.data(), 2));
  EXPECT_FALSE(t.Parse(text.data(), 0));  // releases the previous cells
  EXPECT_EQ(t.Rows(), 0);
  EXPECT_EQ(t.GetCell(0, 0).text, nullptr);
}

}  // namespace
